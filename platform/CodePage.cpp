// Code-page conversion on the host's iconv. Conversion runs into a scratch vector first, so the
// caller's buffer is written only when the whole result fits. The Windows-shaped functions report
// every failure by their result, running out of memory included (ERROR_NOT_ENOUGH_MEMORY).
#include <KQCommon/platform/CodePage.h>
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/WinError.h>

#include "platform/Containers.h"
#include "platform/Conversion.h"

#include <iconv.h>
#include <langinfo.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr UINT CP_THREAD_ACP = 3;
constexpr WCHAR kReplacement = 0xFFFD;

UINT CodePageOfLocale() {
  char name[32];
  size_t n = 0;
  for (const char* c = nl_langinfo(CODESET); c && *c && n + 1 < sizeof name; ++c) {
    if (*c != '-' && *c != '_') name[n++] = static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 32 : *c);
  }
  name[n] = '\0';
  if (std::strcmp(name, "UTF8") == 0) return CP_UTF8;
  for (const char* gbk : {"GBK", "GB2312", "GB18030", "CP936"}) {
    if (std::strcmp(name, gbk) == 0) return 936;
  }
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

// ---- Converters kept per thread
//
// Opening an iconv descriptor loads a conversion module of the C library each time, so each
// thread keeps the descriptors it opened, one per code page and direction, until it ends. The
// sets are reached through a thread-specific key (a thread_local object with a destructor would
// register it with an allocation that cannot fail cleanly) and are also linked into one list, so
// that the set of a thread still running at exit stays reachable.

constexpr int kKeptConverters = 8;

struct ThreadConverters {
  struct Kept {
    UINT codePage;
    bool toWide;
    iconv_t cd;
  } kept[kKeptConverters];
  int count = 0;
  ThreadConverters* prev = nullptr;
  ThreadConverters* next = nullptr;
};

// Guards the list of sets and every opening and closing of a descriptor.
std::mutex g_convertersMutex;
ThreadConverters* g_allConverters = nullptr;
pthread_key_t g_convertersKey;
std::atomic<bool> g_haveConvertersKey{false};

void ReleaseThreadConverters(void* data) {
  auto* set = static_cast<ThreadConverters*>(data);
  {
    std::lock_guard<std::mutex> lock(g_convertersMutex);
    (set->prev ? set->prev->next : g_allConverters) = set->next;
    if (set->next) set->next->prev = set->prev;
    for (int i = 0; i < set->count; ++i) iconv_close(set->kept[i].cd);
  }
  KQDelete(set);
}

// Ends the key when the library is unloaded, so that no thread calls into unmapped code.
struct ConvertersKeyOwner {
  ~ConvertersKeyOwner() {
    if (g_haveConvertersKey.exchange(false)) pthread_key_delete(g_convertersKey);
  }
} g_convertersKeyOwner;

// The calling thread's set, made on first use; null when no key could be made.
ThreadConverters* CurrentThreadConverters() {
  static pthread_once_t once = PTHREAD_ONCE_INIT;
  pthread_once(&once, [] {
    g_haveConvertersKey = pthread_key_create(&g_convertersKey, ReleaseThreadConverters) == 0;
  });
  if (!g_haveConvertersKey) return nullptr;
  if (void* set = pthread_getspecific(g_convertersKey)) return static_cast<ThreadConverters*>(set);
  auto* set = KQNew<ThreadConverters>();
  if (pthread_setspecific(g_convertersKey, set) != 0) {
    KQDelete(set);
    throw CMemoryException();
  }
  std::lock_guard<std::mutex> lock(g_convertersMutex);
  set->next = g_allConverters;
  if (g_allConverters) g_allConverters->prev = set;
  g_allConverters = set;
  return set;
}

void IconvName(UINT codePage, char (&name)[16]) {
  if (codePage == CP_UTF8) {
    std::snprintf(name, sizeof name, "UTF-8");
  } else {
    std::snprintf(name, sizeof name, "CP%u", codePage);
  }
}

// A conversion descriptor between a code page and UTF-16LE, in its initial state; invalid when
// the code page is unknown. Raises CMemoryException when memory runs out.
class Converter {
 public:
  Converter(UINT codePage, bool toWide) {
    ThreadConverters* set = CurrentThreadConverters();
    if (set) {
      for (int i = 0; i < set->count; ++i) {
        if (set->kept[i].codePage == codePage && set->kept[i].toWide == toWide) {
          m_cd = set->kept[i].cd;
          iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
          return;
        }
      }
    }
    m_cd = Open(codePage, toWide);
    if (!Valid()) return;
    if (set && set->count < kKeptConverters) {
      set->kept[set->count++] = {codePage, toWide, m_cd};
    } else {
      m_owned = true;
    }
  }
  ~Converter() {
    if (!m_owned) return;
    std::lock_guard<std::mutex> lock(g_convertersMutex);
    iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return m_cd != Invalid(); }

  // Converts as much as it can into out; returns false with errno at an input it cannot take
  // (EILSEQ, or EINVAL for an incomplete sequence at the end). in/left advance.
  bool Run(const char*& in, size_t& left, KQVector<char>& out) {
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
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

  static iconv_t Open(UINT codePage, bool toWide) {
    char name[16];
    IconvName(codePage, name);
    // Opening and closing load and unload the C library's conversion modules, whose shared
    // state is locked in ways a race detector cannot see: one thread at a time, on our lock.
    // A module that fails to load for want of memory is reported as an unknown conversion;
    // one more try tells the two apart for a passing shortage.
    std::lock_guard<std::mutex> lock(g_convertersMutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const iconv_t cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
      if (cd != Invalid()) return cd;
      if (errno == ENOMEM) throw CMemoryException();
    }
    return Invalid();
  }

  iconv_t m_cd = Invalid();
  bool m_owned = false;
};

bool Supported(UINT codePage) { return Converter(codePage, true).Valid(); }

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
int Deliver(const KQVector<T>& result, T* dst, int dstSize) {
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
    return previous;
  }
  try {
    if (!Supported(codePage)) return 0;
  } catch (const CMemoryException&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  t_codePage = codePage;
  return previous;
}

int KQMultiByteToWideCharOrRaise(UINT codePage, DWORD flags, const char* src, int srcBytes, WCHAR* dst,
                                 int dstUnits) {
  if (!src || srcBytes == 0 || dstUnits < 0 || (!dst && dstUnits > 0)) return Fail(ERROR_INVALID_PARAMETER);
  codePage = Resolve(codePage);
  Converter cv(codePage, true);
  if (!cv.Valid()) return Fail(ERROR_INVALID_PARAMETER);

  size_t left = srcBytes < 0 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
  const char* in = src;
  KQVector<char> bytes;  // UTF-16LE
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
  KQVector<WCHAR> units(bytes.size() / 2);
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return Deliver(units, dst, dstUnits);
}

int KQWideCharToMultiByteOrRaise(UINT codePage, const WCHAR* src, int srcUnits, char* dst, int dstBytes,
                                 const char* defaultChar, BOOL* usedDefault) {
  if (!src || srcUnits == 0 || dstBytes < 0 || (!dst && dstBytes > 0)) return Fail(ERROR_INVALID_PARAMETER);
  codePage = Resolve(codePage);
  if (codePage == CP_UTF8 && (defaultChar || usedDefault)) return Fail(ERROR_INVALID_PARAMETER);
  Converter cv(codePage, false);
  if (!cv.Valid()) return Fail(ERROR_INVALID_PARAMETER);

  size_t units = 0;
  if (srcUnits < 0) {
    while (src[units] != 0) ++units;
    ++units;
  } else {
    units = static_cast<size_t>(srcUnits);
  }
  KQVector<char> input(units * 2);
  for (size_t i = 0; i < units; ++i) {
    input[2 * i] = static_cast<char>(src[i] & 0xFF);
    input[2 * i + 1] = static_cast<char>(src[i] >> 8);
  }
  const char* in = input.data();
  size_t left = input.size();
  KQVector<char> out;
  bool replaced = false;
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
      replaced = true;
    }
    const size_t skip = pair ? 4 : 2;
    in += skip;
    left -= skip;
  }
  const int result = Deliver(out, dst, dstBytes);
  if (usedDefault) *usedDefault = replaced ? TRUE : FALSE;
  return result;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, WCHAR* dst,
                        int dstUnits) {
  try {
    return KQMultiByteToWideCharOrRaise(codePage, flags, src, srcBytes, dst, dstUnits);
  } catch (const CMemoryException&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// No flag changes the result: a character the code page lacks is never replaced by a best fit,
// which is what WC_NO_BEST_FIT_CHARS asks for, and the other flags are not offered.
int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const WCHAR* src, int srcUnits, char* dst,
                        int dstBytes, const char* defaultChar, BOOL* usedDefault) {
  try {
    return KQWideCharToMultiByteOrRaise(codePage, src, srcUnits, dst, dstBytes, defaultChar, usedDefault);
  } catch (const CMemoryException&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}
