// Loads every attribute record from arbitrary bytes. The first byte picks the thread's code page
// and the record type. A load must end with a complete record or with the end-of-data error;
// every text field must stay terminated; a complete record must store and load back to itself.
#include <KQCommon/attributes/KQColor.h>
#include <KQCommon/attributes/KQEffectAttr.h>
#include <KQCommon/attributes/KQFontAttr.h>
#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/CodePage.h>
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/File.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <class R>
bool LoadFrom(const uint8_t* data, size_t size, R& record) {
  std::vector<BYTE> copy(data, data + size);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()), 0);
  CArchive ar(&file, CArchive::load);
  try {
    ar >> record;
  } catch (const CArchiveException& e) {
    if (e.m_cause != CArchiveException::endOfFile) std::abort();
    return false;
  }
  return true;
}

template <class R>
std::vector<BYTE> StoreOf(const R& record) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar << record;
  ar.Close();
  return std::vector<BYTE>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

void CheckText(const char* text, size_t bytes) {
  if (!std::memchr(text, 0, bytes)) std::abort();
}

void CheckTexts(const KQChannel& c) { CheckText(c.szName, sizeof c.szName); }
void CheckTexts(const KQColor& c) {
  if (c.nKind == 32) CheckText(c.szName, sizeof c.szName);
  if (c.nKind == 16) CheckTexts(c.channel);
}
void CheckTexts(const KQArtProc&) {}
template <class Layer>
void CheckTexts(const Layer& layer) {
  CheckTexts(layer.color);
}
void CheckTexts(const KQColorAttr& a) {
  CheckTexts(a.face);
  CheckTexts(a.around);
  CheckTexts(a.cube);
  CheckTexts(a.shadow);
  CheckTexts(a.channelA);
  CheckTexts(a.channelB);
}
void CheckTexts(const KQFontAttr& f) {
  CheckText(f.szFaceA, sizeof f.szFaceA);
  CheckText(f.szFaceB, sizeof f.szFaceB);
}

template <class R>
void Check(const uint8_t* data, size_t size) {
  // Zeroed records: every byte a load does not write is the same in both loads below.
  R first;
  std::memset(&first, 0, sizeof first);
  const bool complete = LoadFrom(data, size, first);
  CheckTexts(first);
  if (!complete) return;
  const std::vector<BYTE> stored = StoreOf(first);
  R second;
  std::memset(&second, 0, sizeof second);
  if (!LoadFrom(stored.data(), stored.size(), second)) std::abort();
  if (std::memcmp(&first, &second, sizeof first) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const UINT kCodePages[] = {1252, 936, 65001};
  KQSetThreadCodePage(kCodePages[data[0] % 3]);
  const uint8_t* body = data + 1;
  const size_t bodySize = size - 1;
  switch (data[0] / 3 % 9) {
    case 0: Check<KQChannel>(body, bodySize); break;
    case 1: Check<KQColor>(body, bodySize); break;
    case 2: Check<KQArtProc>(body, bodySize); break;
    case 3: Check<KQFaceAttr>(body, bodySize); break;
    case 4: Check<KQAroundAttr>(body, bodySize); break;
    case 5: Check<KQCubeAttr>(body, bodySize); break;
    case 6: Check<KQShadowAttr>(body, bodySize); break;
    case 7: Check<KQColorAttr>(body, bodySize); break;
    default: Check<KQFontAttr>(body, bodySize); break;
  }
  return 0;
}
