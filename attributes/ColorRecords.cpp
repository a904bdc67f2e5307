// Archive operators of KQChannel and KQColor.

#include <KQCommon/attributes/KQColor.h>

#include "attributes/ArchiveFields.h"

namespace {

template <class Channel, class Io>
void ChannelFields(Channel& channel, Io io) {
  io(channel.nValueA);
  io(channel.nValueB);
  io.Text(channel.szName, KQ_NAME_BYTES, KQ_NAME_BYTES);
  io(channel.nValueC);
}

// The header, then the payload of nKind. When loading, nKind has just been read, so the loaded
// kind decides how many bytes follow.
template <class Color, class Io>
void ColorFields(Color& color, Io io) {
  io(color.nHead);
  io(color.nKind);
  switch (color.nKind) {
    case 1:
      io(color.dwColor);
      break;
    case 2:
    case 4:
    case 8:
      for (auto& stop : color.dwStopColor) io(stop);
      for (auto& pos : color.dStopPos) io(pos);
      for (auto& mid : color.dMidPos) io(mid);
      for (auto& param : color.nRampParam) io(param);
      for (auto& point : color.fPoint) {
        io(point.x);
        io(point.y);
      }
      break;
    case 16:
      io(color.nValueA);
      io(color.nValueB);
      io(color.channel);
      break;
    case 32:
      io(color.wNumber);
      io.Text(color.szName, KQ_NAME_BYTES, KQ_NAME_BYTES);
      break;
    default:  // no payload
      break;
  }
}

}  // namespace

CArchive& operator<<(CArchive& ar, const KQChannel& channel) {
  ChannelFields(channel, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQChannel& channel) {
  ChannelFields(channel, ArchiveLoader{ar});
  return ar;
}

CArchive& operator<<(CArchive& ar, const KQColor& color) {
  ColorFields(color, ArchiveStorer{ar});
  return ar;
}

CArchive& operator>>(CArchive& ar, KQColor& color) {
  ColorFields(color, ArchiveLoader{ar});
  return ar;
}
