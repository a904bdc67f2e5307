// Archive operators and defaults of KQFontAttr.

#include <KQCommon/attributes/KQFontAttr.h>

#include "attributes/ArchiveFields.h"

#include <cstring>

namespace {

// The default first face: 宋体 in code page 936, kept as these bytes whatever the thread's
// code page.
constexpr char kDefaultFaceA[] = "\xCB\xCE\xCC\xE5";
constexpr char kDefaultFaceB[] = "Arial";

void SetDefaults(KQFontAttr& font) {
  font.nVersion = 1;
  std::memcpy(font.szFaceA, kDefaultFaceA, sizeof kDefaultFaceA);
  std::memcpy(font.szFaceB, kDefaultFaceB, sizeof kDefaultFaceB);
  font.nValueA = 48;
  font.nValueB = 48;
  font.nValueC = 0;
  font.nValueD = 0;
  font.nValueE = -1;
  font.nValueF = 0;
  font.nValueG = 0;
}

// nValueD goes before nValueC; nValueG is not part of the archive form.
template <class Font, class Io>
void FontFields(Font& font, Io io) {
  io(font.nVersion);
  io.Text(font.szFaceA, KQ_FACE_BYTES, KQ_FACE_BYTES);
  io.Text(font.szFaceB, KQ_FACE_BYTES, KQ_FACE_BYTES);
  io(font.nValueA);
  io(font.nValueB);
  io(font.nValueD);
  io(font.nValueC);
  io(font.nValueE);
  io(font.nValueF);
}

}  // namespace

CArchive& operator<<(CArchive& ar, const KQFontAttr& font) {
  FontFields(font, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQFontAttr& font) {
  SetDefaults(font);
  FontFields(font, ArchiveLoader{ar});
  font.nVersion = 1;  // the stored version selects nothing
  return ar;
}
