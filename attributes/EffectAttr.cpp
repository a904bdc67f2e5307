// Archive operators, defaults and reset of the paint-layer records and KQColorAttr.

#include <KQCommon/attributes/KQEffectAttr.h>

#include "attributes/ArchiveFields.h"

namespace {

// The defaults a loader puts in place before reading: each record's own integers only. The
// nested colour keeps what it held; the art process gets its defaults from its own loader.
void SetDefaults(KQArtProc& a) { a = KQArtProc{1, 0, 1, 0, 2, -1}; }

// Leaves color and artProc as they are, so Reset alone does not bring a whole face to known
// values; FaceFields fills both in the load that follows.
void SetDefaults(KQFaceAttr& face) {
  face.nHead = 1;
  face.nFlag = 1;
}

void SetDefaults(KQAroundAttr& around) {
  around.nHead = 1;
  around.nFlag = 0;
  around.nValueA = 2;
  around.nValueB = 0;
}

void SetDefaults(KQCubeAttr& cube) {
  cube.nHead = 1;
  cube.nFlag = 0;
  cube.nValueA = 4;
  cube.nValueB = 0;
}

void SetDefaults(KQShadowAttr& shadow) {
  shadow.nHead = 1;
  shadow.nFlag = 0;
  shadow.nValueA = 4;
  shadow.nValueB = 0;
  shadow.nValueC = 5;
}

// KQChannel's own loader sets no defaults, so these are the values a channel holds until its
// fields are read. Clearing the first byte empties the name, since StoreTextField stops at the
// first zero byte.
void ResetChannel(KQChannel& channel) {
  channel.nValueA = 1;
  channel.nValueB = 65535;
  channel.szName[0] = '\0';
  channel.nValueC = 5;
}

void Reset(KQColorAttr& attr) {
  attr.nVersion = 1;
  SetDefaults(attr.face);
  SetDefaults(attr.around);
  SetDefaults(attr.cube);
  SetDefaults(attr.shadow);
  ResetChannel(attr.channelA);
  ResetChannel(attr.channelB);
  attr.nValueA = -1;
  attr.nValueB = 0;
  // The load cannot supply this one, because ColorAttrFields skips it: after operator>> it is 0
  // whatever the record held before.
  attr.nValueC = 0;
}

// The record type is a template parameter so that one list binds a const record for ArchiveStorer
// and a writable one for ArchiveLoader. The order of the calls is the archive layout; moving a
// line would misread data already stored.
template <class ArtProc, class Io>
void ArtProcFields(ArtProc& a, Io io) {
  io(a.nValueA);
  io(a.nValueB);
  io(a.nValueC);
  io(a.nValueD);
  io(a.nValueE);
  io(a.nValueF);
}

template <class Face, class Io>
void FaceFields(Face& face, Io io) {
  io(face.nHead);
  // Goes through KQColor's own operator, whose length depends on nKind: kind 0 stores just nHead
  // and nKind, kind 1 adds dwColor. The fields after it therefore have no fixed offset.
  io(face.color);
  io(face.nFlag);
  io(face.artProc);
}

template <class Around, class Io>
void AroundFields(Around& around, Io io) {
  io(around.nHead);
  io(around.color);
  io(around.nFlag);
  io(around.nValueA);
  io(around.artProc);
  io(around.nValueB);
}

template <class Cube, class Io>
void CubeFields(Cube& cube, Io io) {
  io(cube.nHead);
  io(cube.color);
  io(cube.nFlag);
  io(cube.nValueA);
  io(cube.nValueB);
}

template <class Shadow, class Io>
void ShadowFields(Shadow& shadow, Io io) {
  io(shadow.nHead);
  io(shadow.color);
  io(shadow.nFlag);
  io(shadow.nValueA);
  io(shadow.nValueB);
  io(shadow.nValueC);
}

// nValueC is not part of the archive form.
template <class Attr, class Io>
void ColorAttrFields(Attr& attr, Io io) {
  io(attr.nVersion);
  io(attr.face);
  io(attr.around);
  io(attr.cube);
  io(attr.shadow);
  io(attr.channelA);
  io(attr.channelB);
  io(attr.nValueA);
  io(attr.nValueB);
}

}  // namespace

CArchive& operator<<(CArchive& ar, const KQArtProc& artProc) {
  ArtProcFields(artProc, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQArtProc& artProc) {
  // Runs first so that fields not yet reached hold their defaults if reading ends in an exception.
  SetDefaults(artProc);
  ArtProcFields(artProc, ArchiveLoader{ar});
  return ar;
}

CArchive& operator<<(CArchive& ar, const KQFaceAttr& face) {
  FaceFields(face, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQFaceAttr& face) {
  SetDefaults(face);
  FaceFields(face, ArchiveLoader{ar});
  return ar;
}

CArchive& operator<<(CArchive& ar, const KQAroundAttr& around) {
  AroundFields(around, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQAroundAttr& around) {
  SetDefaults(around);
  AroundFields(around, ArchiveLoader{ar});
  return ar;
}

CArchive& operator<<(CArchive& ar, const KQCubeAttr& cube) {
  CubeFields(cube, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQCubeAttr& cube) {
  SetDefaults(cube);
  CubeFields(cube, ArchiveLoader{ar});
  return ar;
}

CArchive& operator<<(CArchive& ar, const KQShadowAttr& shadow) {
  ShadowFields(shadow, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQShadowAttr& shadow) {
  SetDefaults(shadow);
  ShadowFields(shadow, ArchiveLoader{ar});
  return ar;
}

CArchive& operator<<(CArchive& ar, const KQColorAttr& attr) {
  ColorAttrFields(attr, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQColorAttr& attr) {
  // Needed for nValueC and the channels, which their loaders do not reset; the face, around, cube
  // and shadow loaders apply their integer defaults again themselves.
  Reset(attr);
  ColorAttrFields(attr, ArchiveLoader{ar});
  // Storing a loaded record again writes 2, even if its archive said 1.
  attr.nVersion = 2;  // the stored version selects nothing: every archive has this one layout
  return ar;
}
