/**
 * @file
 * KQFontAttr: the font description of a styled text, two face names and integers the
 * application fills. Archive conventions, text fields and failures as in KQColor.h.
 */
#pragma once

#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/WinTypes.h>

#include <cstddef>

/// In-memory size of a face name, terminator included, and the UTF-16 units of its archive field.
constexpr int KQ_FACE_BYTES = 32;

/// The font of a styled text (96 bytes in memory, 156 in an archive).
struct KQFontAttr {
  LONG nVersion;  ///< Stored as it is; 1 after every load, whatever was stored.
  char szFaceA[KQ_FACE_BYTES];  ///< First face name: zero-terminated ANSI text, at most 31 bytes.
  char szFaceB[KQ_FACE_BYTES];  ///< Second face name, likewise; load default "Arial".
  LONG nValueA;  ///< The application's; load default 48.
  LONG nValueB;  ///< The application's; load default 48.
  LONG nValueC;  ///< The application's; load default 0. Archived after nValueD.
  LONG nValueD;  ///< The application's; load default 0. Archived before nValueC.
  LONG nValueE;  ///< The application's; load default -1.
  LONG nValueF;  ///< The application's; load default 0.
  LONG nValueG;  ///< Never stored; 0 after every load.
};

static_assert(offsetof(KQFontAttr, szFaceB) == 36 && offsetof(KQFontAttr, nValueA) == 68 &&
                  sizeof(KQFontAttr) == 96,
              "KQFontAttr layout");

/// Stores 156 bytes: nVersion, the two faces as 32-unit fields, nValueA, nValueB, then nValueD
/// before nValueC, nValueE, nValueF.
KQ_API CArchive& operator<<(CArchive& ar, const KQFontAttr& font);
/// Puts the defaults in place first (nVersion 1; szFaceA the bytes CB CE CC E5, which are the
/// face 宋体 in code page 936, whatever the thread's code page; szFaceB "Arial"; 48, 48, 0, 0,
/// -1, 0, 0), reads in archive order, and sets nVersion to 1 once the whole record is read.
KQ_API CArchive& operator>>(CArchive& ar, KQFontAttr& font);
