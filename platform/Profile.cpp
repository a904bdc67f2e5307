// Private-profile (INI) reading with the Windows results. The file is read whole on each call.
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/Profile.h>
#include <KQCommon/platform/WinError.h>

#include "platform/Containers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Private-profile files are small; a larger file (above 1 MiB) is not read at all.
constexpr size_t kMaxProfileBytes = 1 << 20;

struct Entry {
  KQText key;
  KQText value;
};

struct Section {
  KQText name;
  KQVector<Entry> entries;
};

KQText Trimmed(const KQText& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool SameName(const KQText& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Reads the whole file when it is a regular file of at most kMaxProfileBytes; anything else
// (missing, a folder, a device, a pipe, a larger file) counts as no file. The file is opened
// without waiting, so a pipe without a writer cannot block the call.
bool ReadWhole(const char* fileName, KQText& text) {
  if (!fileName) return false;
  const int fd = open(KQHostPath(fileName).GetString(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<uint64_t>(st.st_size) > kMaxProfileBytes) return false;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (text.size() + static_cast<size_t>(n) > kMaxProfileBytes) return false;  // grew while read
    text.append(chunk, static_cast<size_t>(n));
  }
}

// The next line from `from`: CR, LF and CR LF each end a line.
KQText NextLine(const KQText& text, size_t& from) {
  size_t eol = text.find_first_of("\r\n", from);
  if (eol == KQText::npos) eol = text.size();
  KQText line = text.substr(from, eol - from);
  from = eol + (eol + 1 < text.size() && text[eol] == '\r' && text[eol + 1] == '\n' ? 2 : 1);
  return line;
}

KQVector<Section> Parse(const KQText& text) {
  KQVector<Section> sections;
  size_t from = 0;
  while (from < text.size()) {
    const KQText line = Trimmed(NextLine(text, from));
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      sections.push_back(Section{Trimmed(line.substr(1, close == KQText::npos ? KQText::npos : close - 1)), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == KQText::npos || sections.empty()) continue;
    KQText value = Trimmed(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    sections.back().entries.push_back(Entry{Trimmed(line.substr(0, eq)), value});
  }
  return sections;
}

DWORD CopyValue(const KQText& value, char* out, DWORD size) {
  const DWORD n = value.size() < size ? static_cast<DWORD>(value.size()) : size - 1;
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

// Names each followed by a zero, and one more zero; a list that does not fit is cut inside its
// last name and still ends in two zeros.
DWORD CopyList(const KQVector<KQText>& names, char* out, DWORD size) {
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  KQText list;
  for (const KQText& name : names) {
    list += name;
    list += '\0';
  }
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = out[size - 1] = '\0';
  return size - 2;
}

DWORD ProfileStringOrRaise(const char* section, const char* key, const char* defaultValue, char* out, DWORD size,
                           const char* fileName) {
  KQText text;
  const bool haveFile = ReadWhole(fileName, text);
  const KQVector<Section> sections = haveFile ? Parse(text) : KQVector<Section>();

  if (!section) {
    KQVector<KQText> names;
    for (const Section& s : sections) names.push_back(s.name);
    return CopyList(names, out, size);
  }
  const Section* found = nullptr;
  for (const Section& s : sections) {
    if (SameName(s.name, section)) {
      found = &s;
      break;
    }
  }
  if (!key) {
    KQVector<KQText> names;
    if (found) {
      for (const Entry& e : found->entries) names.push_back(e.key);
    }
    return CopyList(names, out, size);
  }
  if (found) {
    for (const Entry& e : found->entries) {
      if (SameName(e.key, key)) return CopyValue(e.value, out, size);
    }
  }
  KQText fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(fallback, out, size);
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out,
                               DWORD size, const char* fileName) {
  if (!out || size == 0) return 0;
  try {
    return ProfileStringOrRaise(section, key, defaultValue, out, size, fileName);
  } catch (const CMemoryException&) {
    out[0] = '\0';  // an empty value or an empty list
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}
