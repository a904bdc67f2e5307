// Private-profile (INI) reading with the Windows results. The file is read whole on each call.
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/Profile.h>
#include <KQCommon/platform/WinError.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string key;
  std::string value;
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool ReadWhole(const char* fileName, std::string& text) {
  if (!fileName) return false;
  FILE* f = std::fopen(KQHostPath(fileName).GetString(), "rb");
  if (!f) return false;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  std::fclose(f);
  return true;
}

std::vector<Section> Parse(const std::string& text) {
  std::vector<Section> sections;
  size_t from = 0;
  while (from < text.size()) {
    size_t eol = text.find('\n', from);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = Trimmed(text.substr(from, eol - from));
    from = eol + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      sections.push_back(Section{Trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) continue;
    std::string value = Trimmed(line.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
      value = value.substr(1, value.size() - 2);
    }
    sections.back().entries.push_back(Entry{Trimmed(line.substr(0, eq)), value});
  }
  return sections;
}

DWORD CopyValue(const std::string& value, char* out, DWORD size) {
  const DWORD n = value.size() < size ? static_cast<DWORD>(value.size()) : size - 1;
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

// Names each followed by a zero, and one more zero; a list that does not fit is cut inside its
// last name and still ends in two zeros.
DWORD CopyList(const std::vector<std::string>& names, char* out, DWORD size) {
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::string list;
  for (const std::string& name : names) list += name + '\0';
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = out[size - 1] = '\0';
  return size - 2;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out,
                               DWORD size, const char* fileName) {
  if (!out || size == 0) return 0;
  std::string text;
  const bool haveFile = ReadWhole(fileName, text);
  const std::vector<Section> sections = haveFile ? Parse(text) : std::vector<Section>();

  if (!section) {
    std::vector<std::string> names;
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
    std::vector<std::string> names;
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
  std::string fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(fallback, out, size);
}
