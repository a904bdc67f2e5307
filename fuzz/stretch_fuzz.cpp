// Stretches and background composites with arbitrary rectangles, modes, fades, fields and clip
// rectangles on small buffers whose memory ends at their last pixel: nothing may be read or
// written outside them, and no arithmetic may overflow.
#include <KQCommon/KQCommon.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Consumes the input front to back without copying it. Once the bytes run out each value reads as
// zero, so even an empty input describes a complete call.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  template <class T>
  T Take() {
    T value{};
    // A short tail fills only the first bytes of the value; the rest keep the zeros set above.
    const size_t n = m_size < sizeof(T) ? m_size : sizeof(T);
    std::memcpy(&value, m_data, n);
    m_data += n;
    m_size -= n;
    return value;
  }
  // Mostly small values near the buffers, sometimes the whole 32-bit range.
  LONG Coordinate() {
    const uint8_t kind = Take<uint8_t>();
    // 200 of the 256 kinds give -128..127, enough to cross every edge of buffers at most 16 pixels
    // wide.
    if (kind < 200) return static_cast<LONG>(static_cast<int8_t>(Take<uint8_t>()));
    return Take<LONG>();
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// The record borrows the vector's storage, so it is valid only while this object keeps its pixels.
struct Buffer {
  std::vector<DWORD> pixels;
  KQBuffer record;
  Buffer(int width, int height, DWORD seed) : pixels(static_cast<size_t>(width) * height) {
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = seed * 2654435761u + static_cast<DWORD>(i) * 40503u;
    // Pitch equals width, leaving no padding that could hide an access past a row's end.
    record.m_nWidth = record.m_nPitch = width;
    record.m_nHeight = height;
    record.m_pBits = pixels.data();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs once per process, before any blend reads the table.
  static const bool tableReady = (InitColorMixTable(), true);
  (void)tableReady;
  Reader in(data, size);
  const uint8_t sizes = in.Take<uint8_t>();
  // Sizes are 1..8: a byte of 10 gives width 3 and height 2.
  const int srcW = 1 + (sizes & 7), srcH = 1 + ((sizes >> 3) & 7);
  const uint8_t dstSizes = in.Take<uint8_t>();
  const int dstW = 1 + (dstSizes & 15), dstH = 1 + (dstSizes >> 4);
  Buffer src(srcW, srcH, 1), dst(dstW, dstH, 2), bk(dstW, dstH, 3);
  dst.record.m_dwFlags = in.Take<uint8_t>() & 1;
  CKQBuffer buffer(&dst.record);

  // Separate declarators fix the reading order, which function arguments would not.
  const LONG l = in.Coordinate(), t = in.Coordinate(), r = in.Coordinate(), b = in.Coordinate();
  const LONG sl = in.Coordinate(), st = in.Coordinate(), sr = in.Coordinate(), sb = in.Coordinate();
  // 0 and 4 lie outside the named blend modes.
  const DWORD mode = in.Take<uint8_t>() % 5;
  const int fade = static_cast<int>(in.Take<int16_t>());
  // The remainder is -3..3, so values outside the enumeration occur too.
  const FIELD field = static_cast<FIELD>(in.Take<int8_t>() % 4);
  // Bit 0 enables the clip, bit 1 write-back, bits 2-3 pick the operation: 11 means both, with
  // StretchBltWithBk.
  const uint8_t flags = in.Take<uint8_t>();
  RECT clip{in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()};
  const RECT* clipRect = (flags & 1) ? &clip : nullptr;
  const int writeBack = (flags >> 1) & 1;

  switch ((flags >> 2) % 4) {
    case 0:
      buffer.StretchBlt(l, t, r, b, &src.record, sl, st, sr, sb, mode, fade, clipRect, field);
      break;
    case 1:
      buffer.StretchBltForField(l, t, r, b, &src.record, sl, st, sr, sb, mode, fade, clipRect,
                                field);
      break;
    case 2:
      buffer.StretchBltWithBk(l, t, r, b, &src.record, &bk.record, sl, st, sr, sb, mode, fade,
                              clipRect, field, writeBack);
      break;
    default:
      // Unscaled, so r and b go unused.
      buffer.BitBltWithBk(l, t, &src.record, &bk.record, sl, st, sr, sb, mode, fade, clipRect,
                          field, writeBack);
      break;
  }
  return 0;
}
