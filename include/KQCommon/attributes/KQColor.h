// The two building blocks of the styled-text attribute records: a named channel entry and a
// fill description whose payload depends on its kind. Both go into archives as little-endian
// scalars without gaps; their names take fixed fields of 260 UTF-16 units.
//
// Fixed text fields, here and in KQFontAttr: storing converts the text with the calling thread's
// ANSI code page and writes it, a zero unit and zero units to the end of the field; a text
// without its terminator in memory is stored as its first N - 1 bytes, and bytes the code page
// cannot decode become U+FFFD. Loading takes the units up to the first zero unit (all N when
// there is none), converts them, and cuts the result at a character boundary to fit the field,
// always terminated; a character the code page cannot hold becomes its replacement character
// ("?", or U+FFFD under UTF-8). A field the data ends inside raises CArchiveException::endOfFile
// and leaves the text as it was.
#pragma once

#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/WinTypes.h>

#include <cstddef>

// In-memory size of the names of KQChannel and KQColor, terminator included, and the number of
// UTF-16 units their archive fields take.
constexpr int KQ_NAME_BYTES = 260;

// A named entry with three integers whose meaning belongs to the application.
struct KQChannel {
  LONG nValueA;
  LONG nValueB;
  char szName[KQ_NAME_BYTES];  // zero-terminated ANSI text, at most 259 bytes
  LONG nValueC;
};

struct KQFloatPoint {
  float x;
  float y;
};

// The payload members are direct members of the record, through anonymous structures in an
// anonymous union, which strict ISO C++ does not name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
// A fill: a leading word, a kind, and the payload of that kind. The payload variants share
// storage, so loading one kind leaves the bytes beyond that variant as they were.
struct KQColor {
  LONG nHead;
  LONG nKind;
  union {
    DWORD dwColor;  // kind 1: one colour value
    struct {        // kinds 2, 4 and 8: a colour ramp
      DWORD dwStopColor[8];
      double dStopPos[8];
      double dMidPos[7];
      LONG nRampParam[5];
      KQFloatPoint fPoint[4];
    };
    struct {  // kind 16
      LONG nValueA;
      LONG nValueB;
      KQChannel channel;
    };
    struct {  // kind 32
      WORD wNumber;
      char szName[KQ_NAME_BYTES];  // zero-terminated ANSI text, at most 259 bytes
    };
  };
};
#pragma GCC diagnostic pop

static_assert(sizeof(KQChannel) == 272 && offsetof(KQChannel, nValueC) == 268, "KQChannel layout");
static_assert(offsetof(KQColor, dwColor) == 8 && offsetof(KQColor, dStopPos) == 40 &&
                  offsetof(KQColor, dMidPos) == 104 && offsetof(KQColor, nRampParam) == 160 &&
                  offsetof(KQColor, fPoint) == 180 && offsetof(KQColor, channel) == 16 &&
                  offsetof(KQColor, szName) == 10 && sizeof(KQColor) == 288,
              "KQColor layout");

// Archive sizes: 532 bytes for a channel; 8 for a colour's header plus 4 (kind 1), 204 (kinds 2,
// 4, 8), 540 (kind 16), 522 (kind 32) or nothing (any other kind).
KQ_API CArchive& operator<<(CArchive& ar, const KQChannel& channel);
// Loads the four fields in place; sets no defaults first.
KQ_API CArchive& operator>>(CArchive& ar, KQChannel& channel);
KQ_API CArchive& operator<<(CArchive& ar, const KQColor& color);
// Loads nHead and nKind, then the payload of the loaded kind; sets no defaults first.
KQ_API CArchive& operator>>(CArchive& ar, KQColor& color);
