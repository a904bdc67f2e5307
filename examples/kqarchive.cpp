// kqarchive: the styled-text attribute records stored in a project file and read back, the way
// an application keeps them. The records go into the archive as little-endian fields without
// gaps, in a fixed layout, so a file written on one machine reads on every other.
//
//   kqarchive [--out FILE] [--check]
//
// --check verifies the round trip and the record sizes and exits non-zero when one is wrong.
#include <KQCommon/KQCommon.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  std::printf("%-60s %s\n", what, ok ? "ok" : "WRONG");
  if (!ok) ++failures;
}

// A paint description: a yellow face, a two-stop ramp as the outline, a black shadow.
KQColorAttr MakePaint() {
  KQColorAttr paint;
  std::memset(&paint, 0, sizeof paint);
  paint.nVersion = 2;
  paint.face.nHead = 1;
  paint.face.color.nKind = 1;  // one colour value
  paint.face.color.dwColor = 0xFFFFD000;
  paint.face.nFlag = 1;
  paint.around.color.nKind = 2;  // a colour ramp
  paint.around.color.dwStopColor[0] = 0xFF0040A0;
  paint.around.color.dwStopColor[1] = 0xFF80C0FF;
  paint.around.color.dStopPos[1] = 1.0;
  paint.around.color.dMidPos[0] = 0.5;
  paint.around.nValueA = 3;
  paint.shadow.color.nKind = 1;
  paint.shadow.color.dwColor = 0x80000000;
  paint.shadow.nValueA = 4;
  paint.shadow.nValueB = 4;
  std::strcpy(paint.channelA.szName, "Fill");
  std::strcpy(paint.channelB.szName, "Key");
  paint.nValueC = 7;  // not part of the archive: 0 after loading
  return paint;
}

KQFontAttr MakeFont() {
  KQFontAttr font;
  std::memset(&font, 0, sizeof font);
  font.nVersion = 1;
  std::strcpy(font.szFaceA, "DejaVu Sans");
  std::strcpy(font.szFaceB, "DejaVu Sans Mono");
  font.nValueA = 64;
  font.nValueB = 64;
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "attributes.kqa";
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--check")) {
      check = true;
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: kqarchive [--out FILE] [--check]\n");
      return 2;
    }
  }
  // The file services take library texts: backslashes, optionally a drive.
  const CString path = KQLibraryPath(out.c_str());
  const KQColorAttr paint = MakePaint();
  const KQFontAttr font = MakeFont();

  // File and archive failures arrive as the class library's exceptions, thrown by value.
  try {
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    ar << paint << font;
    ar.Close();
    std::printf("wrote %s: %llu bytes\n", out.c_str(), static_cast<unsigned long long>(file.GetLength()));
    // 1076 bytes of the record itself, its four layers with their colours (a colour is 8 bytes
    // and its payload: kind 1 4 bytes, kind 2 204, the extrusion's kind 0 none), the font's 156.
    const ULONGLONG expected = 1076 + (32 + 12) + (40 + 212) + (16 + 8) + (20 + 12) + 156;
    if (check) Expect(file.GetLength() == expected, "archive size as the layout gives it");
  } catch (const CException& e) {
    std::fprintf(stderr, "kqarchive: cannot write %s: %s\n", out.c_str(), e.what());
    return 1;
  }

  KQColorAttr paintIn;
  KQFontAttr fontIn;
  try {
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    ar >> paintIn >> fontIn;
  } catch (const CException& e) {
    std::fprintf(stderr, "kqarchive: cannot read %s: %s\n", out.c_str(), e.what());
    return 1;
  }
  std::printf("read back: face 0x%08X, outline ramp 0x%08X to 0x%08X, font \"%s\"\n", paintIn.face.color.dwColor,
              paintIn.around.color.dwStopColor[0], paintIn.around.color.dwStopColor[1], fontIn.szFaceA);

  if (check) {
    Expect(paintIn.nVersion == 2 && fontIn.nVersion == 1, "loaded records carry their versions");
    Expect(paintIn.face.color.dwColor == paint.face.color.dwColor &&
               paintIn.around.color.dwStopColor[1] == paint.around.color.dwStopColor[1] &&
               paintIn.around.color.dStopPos[1] == 1.0 && paintIn.shadow.nValueB == 4,
           "paint read back as stored");
    Expect(paintIn.nValueC == 0, "the field outside the archive is 0 after loading");
    Expect(!std::strcmp(paintIn.channelB.szName, "Key") && !std::strcmp(fontIn.szFaceB, "DejaVu Sans Mono") &&
               fontIn.nValueA == 64,
           "names and font read back as stored");
  }
  return check && failures ? 1 : 0;
}
