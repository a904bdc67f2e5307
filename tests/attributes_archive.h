// Helpers of the attribute-record tests: records stored into and loaded from memory archives,
// and expected archive images built field by field, independently of the operators under test.
#pragma once

#include <KQCommon/attributes/KQColor.h>
#include <KQCommon/attributes/KQEffectAttr.h>
#include <KQCommon/attributes/KQFontAttr.h>
#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/CodePage.h>
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/File.h>

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<BYTE>;

template <class R>
Bytes Store(const R& record) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar << record;
  ar.Close();
  return Bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// Loads one record from bytes; returns the bytes the load left unread.
template <class R>
size_t Load(const Bytes& bytes, R& record) {
  Bytes copy(bytes);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()), 0);
  CArchive ar(&file, CArchive::load);
  ar >> record;
  BYTE rest[4096];
  size_t left = 0;
  for (UINT n; (n = ar.Read(rest, sizeof rest)) > 0;) left += n;
  return left;
}

// The archive error cause of loading record from bytes, or -1 when the load succeeds.
template <class R>
int LoadCause(const Bytes& bytes, R& record) {
  try {
    Load(bytes, record);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

// The causes of storing record into a loading archive and of loading it from a storing one
// (-1 where no error came). The record loaded from the storing archive is left in *loaded.
template <class R>
std::pair<int, int> DirectionCauses(const R& record, R* loaded = nullptr) {
  std::pair<int, int> causes{-1, -1};
  CMemFile file;
  try {
    CArchive loading(&file, CArchive::load);
    loading << record;
  } catch (const CArchiveException& e) {
    causes.first = e.m_cause;
  }
  R target = record;
  try {
    CArchive storing(&file, CArchive::store);
    storing >> target;
  } catch (const CArchiveException& e) {
    causes.second = e.m_cause;
  }
  if (loaded) *loaded = target;
  return causes;
}

// An expected archive image, written in the little-endian layout of the record tables.
class Image {
 public:
  Image& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
  Image& U32(uint32_t v) { return Le(v, 4); }
  Image& U16(uint16_t v) { return Le(v, 2); }
  Image& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return Le(bits, 4);
  }
  Image& F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Le(bits, 8);
  }
  // A fixed text field of n units holding the given units, then zero units.
  Image& Units(std::initializer_list<uint16_t> units, size_t n) { return Units(std::vector<uint16_t>(units), n); }
  Image& Units(const std::vector<uint16_t>& units, size_t n) {
    for (size_t i = 0; i < n; ++i) U16(i < units.size() ? units[i] : 0);
    return *this;
  }
  // A fixed text field of n units holding an ASCII text.
  Image& Ascii(const std::string& text, size_t n) { return Units(std::vector<uint16_t>(text.begin(), text.end()), n); }
  Image& Append(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Bytes bytes;

 private:
  Image& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    return *this;
  }
};

inline uint32_t U32At(const Bytes& b, size_t offset) {
  return b[offset] | b[offset + 1] << 8 | b[offset + 2] << 16 | static_cast<uint32_t>(b[offset + 3]) << 24;
}

inline Bytes Prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + n); }

// Sets the thread's ANSI code page for one scope.
class CodePageScope {
 public:
  explicit CodePageScope(UINT codePage) : m_previous(KQSetThreadCodePage(codePage)) {
    EXPECT_NE(m_previous, 0u) << "code page " << codePage << " is not supported";
  }
  ~CodePageScope() { KQSetThreadCodePage(m_previous); }

 private:
  UINT m_previous;
};

// Records of every field filled with distinct values, so that a misplaced field shows.
inline KQChannel SampleChannel(LONG base, const char* name) {
  KQChannel c{};
  c.nValueA = base + 1;
  c.nValueB = base + 2;
  std::strcpy(c.szName, name);
  c.nValueC = base + 3;
  return c;
}

inline KQColor SingleColor(LONG head, DWORD colour) {
  KQColor c{};
  c.nHead = head;
  c.nKind = 1;
  c.dwColor = colour;
  return c;
}

inline Image& ChannelImage(Image& image, const KQChannel& c) {
  return image.I32(c.nValueA).I32(c.nValueB).Ascii(c.szName, 260).I32(c.nValueC);
}
