// Code-page conversion on the host's iconv. Conversion runs into a scratch vector first, so the
// caller's buffer is written only when the whole result fits.
#include <KQCommon/platform/CodePage.h>
#include <KQCommon/platform/WinError.h>

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT CP_THREAD_ACP = 3;
constexpr WCHAR kReplacement = 0xFFFD;

UINT CodePageOfLocale() {
  std::string name;
  for (const char* c = nl_langinfo(CODESET); c && *c; ++c) {
    if (*c != '-' && *c != '_') name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
  }
  if (name == "UTF8") return CP_UTF8;
  if (name == "GBK" || name == "GB2312" || name == "GB18030" || name == "CP936") return 936;
  return 1252;
}

UINT ProcessCodePage() {
  static const UINT codePage = CodePageOfLocale();
  return codePage;
}

thread_local UINT t_codePage = CP_ACP;  // CP_ACP: the process default

UINT Resolve(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP) {
    return t_codePage != CP_ACP ? t_codePage : ProcessCodePage();
  }
  return codePage;
}

std::string IconvName(UINT codePage) {
  return codePage == CP_UTF8 ? std::string("UTF-8") : "CP" + std::to_string(codePage);
}

// One conversion descriptor, closed on scope exit; invalid when the code page is unknown.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (Valid()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as it can into out; returns false with errno at an input it cannot take
  // (EILSEQ, or EINVAL for an incomplete sequence at the end). in/left advance.
  bool Run(const char*& in, size_t& left, std::vector<char>& out) {
    char chunk[1024];
    for (;;) {
      char* dst = chunk;
      size_t room = sizeof chunk;
      char* src = const_cast<char*>(in);
      const size_t rc = iconv(m_cd, &src, &left, &dst, &room);
      const int err = errno;
      in = src;
      out.insert(out.end(), chunk, dst);
      if (rc != static_cast<size_t>(-1)) return true;
      if (err != E2BIG) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        errno = err;
        return false;
      }
    }
  }

 private:
  iconv_t m_cd;
};

bool Supported(UINT codePage) { return Converter("UTF-16LE", IconvName(codePage)).Valid(); }

// The bytes of an invalid UTF-8 sequence taken as one replacement: the lead byte and the
// continuation bytes that could still have begun a valid sequence with it.
size_t InvalidUtf8Length(const unsigned char* p, size_t left) {
  const unsigned char lead = p[0];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t n = 1;
  while (n <= need && n < left && p[n] >= lo && p[n] <= hi) {
    ++n;
    lo = 0x80;
    hi = 0xBF;
  }
  return n;
}

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in code page 1252; Windows maps them
// to the control characters of the same value, both ways, so every byte survives a round trip.
bool Is1252Gap(unsigned v) { return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D; }

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

template <class T>
int Deliver(const std::vector<T>& result, T* dst, int dstSize) {
  if (result.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const int n = static_cast<int>(result.size());
  if (dstSize == 0) return n;
  if (n > dstSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (n > 0) std::memcpy(dst, result.data(), result.size() * sizeof(T));
  return n;
}

}  // namespace

UINT KQGetThreadCodePage() { return Resolve(CP_ACP); }

UINT KQSetThreadCodePage(UINT codePage) {
  const UINT previous = KQGetThreadCodePage();
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP) {
    t_codePage = CP_ACP;
  } else if (Supported(codePage)) {
    t_codePage = codePage;
  } else {
    return 0;
  }
  return previous;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, WCHAR* dst,
                        int dstUnits) {
  if (!src || srcBytes == 0 || srcBytes < -1 || dstUnits < 0 || (!dst && dstUnits > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  codePage = Resolve(codePage);
  Converter cv("UTF-16LE", IconvName(codePage));
  if (!cv.Valid()) return Fail(ERROR_INVALID_PARAMETER);

  size_t left = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
  const char* in = src;
  std::vector<char> bytes;  // UTF-16LE
  while (left > 0 && !cv.Run(in, left, bytes)) {
    const unsigned char b = static_cast<unsigned char>(*in);
    WCHAR unit = kReplacement;
    size_t skip = 1;
    if (codePage == 1252 && Is1252Gap(b)) {
      unit = b;  // a mapped byte, also under MB_ERR_INVALID_CHARS
    } else if (flags & MB_ERR_INVALID_CHARS) {
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
    } else if (codePage == CP_UTF8) {
      skip = InvalidUtf8Length(reinterpret_cast<const unsigned char*>(in), left);
    }
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
    in += skip;
    left -= skip;
  }
  std::vector<WCHAR> units(bytes.size() / 2);
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return Deliver(units, dst, dstUnits);
}

// No flag changes the result: a character the code page lacks is never replaced by a best fit,
// which is what WC_NO_BEST_FIT_CHARS asks for, and the other flags are not offered.
int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const WCHAR* src, int srcUnits, char* dst,
                        int dstBytes, const char* defaultChar, BOOL* usedDefault) {
  if (!src || srcUnits == 0 || srcUnits < -1 || dstBytes < 0 || (!dst && dstBytes > 0)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  codePage = Resolve(codePage);
  if (codePage == CP_UTF8 && (defaultChar || usedDefault)) return Fail(ERROR_INVALID_PARAMETER);
  Converter cv(IconvName(codePage), "UTF-16LE");
  if (!cv.Valid()) return Fail(ERROR_INVALID_PARAMETER);
  if (usedDefault) *usedDefault = FALSE;

  size_t units = 0;
  if (srcUnits == -1) {
    while (src[units] != 0) ++units;
    ++units;
  } else {
    units = static_cast<size_t>(srcUnits);
  }
  std::vector<char> input(units * 2);
  for (size_t i = 0; i < units; ++i) {
    input[2 * i] = static_cast<char>(src[i] & 0xFF);
    input[2 * i + 1] = static_cast<char>(src[i] >> 8);
  }
  const char* in = input.data();
  size_t left = input.size();
  std::vector<char> out;
  while (left > 0 && !cv.Run(in, left, out)) {
    const size_t at = static_cast<size_t>(in - input.data()) / 2;
    const WCHAR unit = src[at];
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units && src[at + 1] >= 0xDC00 &&
                      src[at + 1] <= 0xDFFF;
    if (codePage == 1252 && Is1252Gap(unit)) {
      out.push_back(static_cast<char>(unit));
    } else if (codePage == CP_UTF8) {
      out.insert(out.end(), {'\xEF', '\xBF', '\xBD'});
    } else {
      out.push_back(defaultChar ? defaultChar[0] : '?');
      if (usedDefault) *usedDefault = TRUE;
    }
    const size_t skip = pair ? 4 : 2;
    in += skip;
    left -= skip;
  }
  return Deliver(out, dst, dstBytes);
}
