// The font description of a styled text: two face names and integers the application fills.
#pragma once

#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/WinTypes.h>

#include <cstddef>

// In-memory size of a face name, terminator included, and the UTF-16 units of its archive field.
constexpr int KQ_FACE_BYTES = 32;

struct KQFontAttr {
  LONG nVersion;  // 1 after every load
  char szFaceA[KQ_FACE_BYTES];  // zero-terminated ANSI text, at most 31 bytes
  char szFaceB[KQ_FACE_BYTES];
  LONG nValueA;
  LONG nValueB;
  LONG nValueC;
  LONG nValueD;
  LONG nValueE;
  LONG nValueF;
  LONG nValueG;  // never stored; 0 after every load
};

static_assert(offsetof(KQFontAttr, szFaceB) == 36 && offsetof(KQFontAttr, nValueA) == 68 &&
                  sizeof(KQFontAttr) == 96,
              "KQFontAttr layout");

// 156 bytes: nVersion, the two faces as 32-unit fields, nValueA, nValueB, then nValueD before
// nValueC, nValueE, nValueF.
KQ_API CArchive& operator<<(CArchive& ar, const KQFontAttr& font);
// Puts the defaults in place first (nVersion 1; szFaceA the bytes CB CE CC E5, which are the
// face 宋体 in code page 936, whatever the thread's code page; szFaceB "Arial"; 48, 48, 0, 0,
// -1, 0, 0), reads in archive order, and sets nVersion to 1 once the whole record is read.
KQ_API CArchive& operator>>(CArchive& ar, KQFontAttr& font);
