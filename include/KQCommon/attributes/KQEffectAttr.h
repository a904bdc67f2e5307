/**
 * @file
 * The paint layers of a styled text (face, outline, extrusion, shadow), the art-process record
 * of the face and the outline, and KQColorAttr, which gathers the complete paint description.
 * Every integer is 32-bit signed; the application gives them their meaning. Archive
 * conventions and failures as in KQColor.h.
 */
#pragma once

#include <KQCommon/attributes/KQColor.h>

/// The art-process settings of the face and the outline: six of the application's integers
/// (defaults on load 1, 0, 1, 0, 2, -1; 24 bytes in an archive).
struct KQArtProc {
  LONG nValueA;  ///< The application's; load default 1.
  LONG nValueB;  ///< The application's; load default 0.
  LONG nValueC;  ///< The application's; load default 1.
  LONG nValueD;  ///< The application's; load default 0.
  LONG nValueE;  ///< The application's; load default 2.
  LONG nValueF;  ///< The application's; load default -1.
};

/// The face layer: the fill of the glyphs themselves (32 bytes plus its colour in an archive).
struct KQFaceAttr {
  LONG nHead;         ///< The application's leading word; load default 1.
  KQColor color;      ///< The fill.
  LONG nFlag;         ///< The application's flag; load default 1.
  KQArtProc artProc;  ///< The face's art process.
};

/// The outline layer (40 bytes plus its colour in an archive).
struct KQAroundAttr {
  LONG nHead;         ///< The application's leading word; load default 1.
  KQColor color;      ///< The fill.
  LONG nFlag;         ///< The application's flag; load default 0.
  LONG nValueA;       ///< The application's; load default 2.
  KQArtProc artProc;  ///< The outline's art process.
  LONG nValueB;       ///< The application's; load default 0.
};

/// The extrusion layer (16 bytes plus its colour in an archive).
struct KQCubeAttr {
  LONG nHead;     ///< The application's leading word; load default 1.
  KQColor color;  ///< The fill.
  LONG nFlag;     ///< The application's flag; load default 0.
  LONG nValueA;   ///< The application's; load default 4.
  LONG nValueB;   ///< The application's; load default 0.
};

/// The shadow layer (20 bytes plus its colour in an archive).
struct KQShadowAttr {
  LONG nHead;     ///< The application's leading word; load default 1.
  KQColor color;  ///< The fill.
  LONG nFlag;     ///< The application's flag; load default 0.
  LONG nValueA;   ///< The application's; load default 4.
  LONG nValueB;   ///< The application's; load default 0.
  LONG nValueC;   ///< The application's; load default 5.
};

/// The complete paint description of a styled text: the four layers, two channel entries and
/// three of the application's integers (1856 bytes in memory).
struct KQColorAttr {
  LONG nVersion;  ///< Stored as it is; 2 once the whole record was read from an archive.
  KQFaceAttr face;       ///< The face layer.
  KQAroundAttr around;   ///< The outline layer.
  KQCubeAttr cube;       ///< The extrusion layer.
  KQShadowAttr shadow;   ///< The shadow layer.
  KQChannel channelA;    ///< The application's first channel; reset to 1, 65535, "", 5 on load.
  KQChannel channelB;    ///< The application's second channel; reset as channelA on load.
  LONG nValueA;  ///< The application's; reset to -1 on load.
  LONG nValueB;  ///< The application's; reset to 0 on load.
  LONG nValueC;  ///< Never stored; 0 after every load.
};

static_assert(sizeof(KQArtProc) == 24, "KQArtProc layout");
static_assert(offsetof(KQFaceAttr, color) == 8 && offsetof(KQFaceAttr, nFlag) == 296 &&
                  sizeof(KQFaceAttr) == 328,
              "KQFaceAttr layout");
static_assert(offsetof(KQAroundAttr, artProc) == 304 && sizeof(KQAroundAttr) == 336,
              "KQAroundAttr layout");
static_assert(sizeof(KQCubeAttr) == 312 && sizeof(KQShadowAttr) == 312, "layer layouts");
static_assert(offsetof(KQColorAttr, face) == 8 && offsetof(KQColorAttr, channelA) == 1296 &&
                  offsetof(KQColorAttr, nValueC) == 1848 && sizeof(KQColorAttr) == 1856,
              "KQColorAttr layout");

// Archive sizes, with k the size of the embedded colour (8 to 548): art process 24, face 32 + k,
// outline 40 + k, extrusion 16 + k, shadow 20 + k, KQColorAttr 1076 + its four layers.
//
// The loaders put the record's own defaults in place first, then read in archive order, so a
// load that fails part-way leaves the defaults in every field not yet read:
//   KQArtProc 1, 0, 1, 0, 2, -1;  face nHead 1, nFlag 1;  outline 1, 0, nValueA 2, nValueB 0;
//   extrusion 1, 0, 4, 0;  shadow 1, 0, 4, 0, 5.
// A layer's colour is loaded by the colour loader, which sets no defaults; its art process by the
// art-process loader, which sets its own when it is reached.
/// Stores the six integers of an art process in order (24 bytes).
KQ_API CArchive& operator<<(CArchive& ar, const KQArtProc& artProc);
/// Puts the defaults 1, 0, 1, 0, 2, -1 in place, then loads the six integers.
KQ_API CArchive& operator>>(CArchive& ar, KQArtProc& artProc);
/// Stores a face layer: nHead, the colour, nFlag, the art process.
KQ_API CArchive& operator<<(CArchive& ar, const KQFaceAttr& face);
/// Sets nHead 1 and nFlag 1, then loads nHead, the colour (no defaults), nFlag and the art process.
KQ_API CArchive& operator>>(CArchive& ar, KQFaceAttr& face);
/// Stores an outline layer in member order.
KQ_API CArchive& operator<<(CArchive& ar, const KQAroundAttr& around);
/// Sets nHead 1, nFlag 0, nValueA 2, nValueB 0, then loads in member order.
KQ_API CArchive& operator>>(CArchive& ar, KQAroundAttr& around);
/// Stores an extrusion layer in member order.
KQ_API CArchive& operator<<(CArchive& ar, const KQCubeAttr& cube);
/// Sets nHead 1, nFlag 0, nValueA 4, nValueB 0, then loads in member order.
KQ_API CArchive& operator>>(CArchive& ar, KQCubeAttr& cube);
/// Stores a shadow layer in member order.
KQ_API CArchive& operator<<(CArchive& ar, const KQShadowAttr& shadow);
/// Sets nHead 1, nFlag 0, nValueA 4, nValueB 0, nValueC 5, then loads in member order.
KQ_API CArchive& operator>>(CArchive& ar, KQShadowAttr& shadow);

/// Stores nVersion as the record holds it, then the layers, the channels, nValueA and nValueB
/// (1076 bytes plus the four layers' own sizes); nValueC is not stored.
KQ_API CArchive& operator<<(CArchive& ar, const KQColorAttr& attr);
/// Resets the record (nVersion 1, the layers' own integers to their defaults, both channels to
/// 1, 65535, "", 5, then -1, 0, 0; the layers' colours and art processes stay until their
/// loaders reach them), reads every stored field with this one layout whatever the stored
/// nVersion, and sets nVersion to 2 once the whole record is read (a load that fails part-way
/// leaves the stored nVersion, or 1 when not even that was read).
KQ_API CArchive& operator>>(CArchive& ar, KQColorAttr& attr);
