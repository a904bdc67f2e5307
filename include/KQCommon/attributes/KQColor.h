/**
 * @file
 * The two building blocks of the styled-text attribute records: a named channel entry and a
 * fill description whose payload depends on its kind. Both go into archives as little-endian
 * scalars without gaps; their names take fixed fields of 260 UTF-16 units.
 *
 * An archive holds records back to back with no type tags, sizes or padding: read them in the
 * order they were stored. Every operator runs on the calling thread, takes no lock and returns
 * the archive so calls can be chained. Storing into a loading archive raises
 * CArchiveException::readOnly, loading from a storing one CArchiveException::writeOnly; data
 * that ends inside a record raises CArchiveException::endOfFile, with the fields read before it
 * already loaded. A failed write of the file raises CFileException.
 *
 * Fixed text fields, here and in KQFontAttr: storing converts the text with the calling thread's
 * ANSI code page and writes it, a zero unit and zero units to the end of the field; a text
 * without its terminator in memory is stored as its first N - 1 bytes, and bytes the code page
 * cannot decode become U+FFFD. Loading takes the units up to the first zero unit (all N when
 * there is none), converts them, and cuts the result at a character boundary to fit the field,
 * always terminated; a character the code page cannot hold becomes its replacement character
 * ("?", or U+FFFD under UTF-8). A field the data ends inside raises CArchiveException::endOfFile
 * and leaves the text as it was.
 */
#pragma once

#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/WinTypes.h>

#include <cstddef>

/// In-memory size of the names of KQChannel and KQColor, terminator included, and the number of
/// UTF-16 units their archive fields take.
constexpr int KQ_NAME_BYTES = 260;

/// A named entry with three integers whose meaning belongs to the application (272 bytes in
/// memory, 532 in an archive).
struct KQChannel {
  LONG nValueA;  ///< The application's; 1 where KQColorAttr is reset.
  LONG nValueB;  ///< The application's; 65535 where KQColorAttr is reset.
  char szName[KQ_NAME_BYTES];  ///< Zero-terminated ANSI text, at most 259 bytes.
  LONG nValueC;  ///< The application's; 5 where KQColorAttr is reset.
};

/// A point of a colour ramp, in the application's units.
struct KQFloatPoint {
  float x;  ///< Horizontal coordinate.
  float y;  ///< Vertical coordinate.
};

// The payload members are direct members of the record, through anonymous structures in an
// anonymous union, which strict ISO C++ does not name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
/// A fill: a leading word, a kind, and the payload of that kind (288 bytes in memory). The
/// payload variants share storage, so loading one kind leaves the bytes beyond that variant as
/// they were; a kind outside 1, 2, 4, 8, 16, 32 has no payload.
struct KQColor {
  LONG nHead;  ///< The application's leading word, stored as it is.
  LONG nKind;  ///< Which payload follows: 1, 2, 4, 8, 16 or 32 (any other: none).
  union {
    DWORD dwColor;  ///< Kind 1: one colour value.
    struct {        // kinds 2, 4 and 8: a colour ramp
      DWORD dwStopColor[8];     ///< Kinds 2, 4, 8 (a ramp): the stop colours.
      double dStopPos[8];       ///< Ramp: the stop positions.
      double dMidPos[7];        ///< Ramp: the mid-points between stops.
      LONG nRampParam[5];       ///< Ramp: the application's parameters.
      KQFloatPoint fPoint[4];   ///< Ramp: the application's points.
    };
    struct {  // kind 16
      LONG nValueA;        ///< Kind 16: the application's.
      LONG nValueB;        ///< Kind 16: the application's.
      KQChannel channel;   ///< Kind 16: a channel entry.
    };
    struct {  // kind 32
      WORD wNumber;                ///< Kind 32: the application's number.
      char szName[KQ_NAME_BYTES];  ///< Kind 32: zero-terminated ANSI text, at most 259 bytes.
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

/// Stores a channel: nValueA, nValueB, the name as a 260-unit field, nValueC (532 bytes).
KQ_API CArchive& operator<<(CArchive& ar, const KQChannel& channel);
/// Loads the four fields of a channel in place, in archive order; sets no defaults first.
KQ_API CArchive& operator>>(CArchive& ar, KQChannel& channel);
/// Stores a colour: nHead, nKind, then the payload of its kind (8 bytes plus 4 for kind 1, 204
/// for kinds 2, 4, 8, 540 for kind 16, 522 for kind 32, nothing for any other kind).
KQ_API CArchive& operator<<(CArchive& ar, const KQColor& color);
/// Loads nHead and nKind, then the payload of the loaded kind; sets no defaults first.
KQ_API CArchive& operator>>(CArchive& ar, KQColor& color);
