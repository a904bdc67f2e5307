// The paint layers of a styled text (face, outline, extrusion, shadow), the art-process record
// of the face and the outline, and KQColorAttr, which gathers the complete paint description.
// Every integer is 32-bit signed; the application gives them their meaning.
#pragma once

#include <KQCommon/attributes/KQColor.h>

struct KQArtProc {
  LONG nValueA;
  LONG nValueB;
  LONG nValueC;
  LONG nValueD;
  LONG nValueE;
  LONG nValueF;
};

struct KQFaceAttr {
  LONG nHead;
  KQColor color;
  LONG nFlag;
  KQArtProc artProc;
};

struct KQAroundAttr {
  LONG nHead;
  KQColor color;
  LONG nFlag;
  LONG nValueA;
  KQArtProc artProc;
  LONG nValueB;
};

struct KQCubeAttr {
  LONG nHead;
  KQColor color;
  LONG nFlag;
  LONG nValueA;
  LONG nValueB;
};

struct KQShadowAttr {
  LONG nHead;
  KQColor color;
  LONG nFlag;
  LONG nValueA;
  LONG nValueB;
  LONG nValueC;
};

struct KQColorAttr {
  LONG nVersion;  // 2 once the record came from an archive
  KQFaceAttr face;
  KQAroundAttr around;
  KQCubeAttr cube;
  KQShadowAttr shadow;
  KQChannel channelA;
  KQChannel channelB;
  LONG nValueA;
  LONG nValueB;
  LONG nValueC;  // never stored; 0 after every load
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
KQ_API CArchive& operator<<(CArchive& ar, const KQArtProc& artProc);
KQ_API CArchive& operator>>(CArchive& ar, KQArtProc& artProc);
KQ_API CArchive& operator<<(CArchive& ar, const KQFaceAttr& face);
KQ_API CArchive& operator>>(CArchive& ar, KQFaceAttr& face);
KQ_API CArchive& operator<<(CArchive& ar, const KQAroundAttr& around);
KQ_API CArchive& operator>>(CArchive& ar, KQAroundAttr& around);
KQ_API CArchive& operator<<(CArchive& ar, const KQCubeAttr& cube);
KQ_API CArchive& operator>>(CArchive& ar, KQCubeAttr& cube);
KQ_API CArchive& operator<<(CArchive& ar, const KQShadowAttr& shadow);
KQ_API CArchive& operator>>(CArchive& ar, KQShadowAttr& shadow);

// Stores nVersion as the record holds it, then the layers, the channels, nValueA and nValueB.
KQ_API CArchive& operator<<(CArchive& ar, const KQColorAttr& attr);
// Resets the record (nVersion 1, the layers' own integers to their defaults, both channels to
// 1, 65535, "", 5, then -1, 0, 0; the layers' colours and art processes stay until their loaders
// reach them), reads every stored field with this one layout whatever the stored nVersion, and
// sets nVersion to 2 once the whole record is read.
KQ_API CArchive& operator>>(CArchive& ar, KQColorAttr& attr);
