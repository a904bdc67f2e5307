// kqlowerthird: what a lower-third plug-in does with the library. It composes one PAL frame:
// colour bars, a translucent band faded in field by field (the even field one step ahead of the
// odd one, as an interlaced fade-in shows it), and a small logo stretched into the corner; then
// it writes the frame as PNG with libpng.
//
//   kqlowerthird [--out FRAME.png] [--fade 0..256] [--pictures DIR] [--check]
//
// --pictures also writes the small close-ups the guide shows (fields, fades, rectangles).
// --check verifies the results and exits non-zero when one is wrong.
#include <KQCommon/KQCommon.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  std::printf("%-60s %s\n", what, ok ? "ok" : "WRONG");
  if (!ok) ++failures;
}

// The buffer's pixels are 0xAARRGGBB words: in memory blue, green, red, alpha, which is
// libpng's BGRA layout. The stride is the pitch (in pixels) times four bytes.
bool WritePng(const CKQBuffer& picture, const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.m_nWidth);
  image.height = static_cast<png_uint_32>(picture.m_nHeight);
  image.format = PNG_FORMAT_BGRA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.m_pBits, picture.m_nPitch * 4, nullptr)) {
    std::fprintf(stderr, "kqlowerthird: %s: %s\n", path.c_str(), image.message);
    return false;
  }
  return true;
}

DWORD Pixel(const CKQBuffer& b, int x, int y) { return b.m_pBits[y * b.m_nPitch + x]; }

// A close-up for the guide: every pixel as a zoom x zoom square, opaque as the screen shows it,
// with a one-pixel grey grid between the squares.
CKQBuffer Enlarged(const CKQBuffer& small, int zoom) {
  CKQBuffer big(small.m_nWidth * zoom + 1, small.m_nHeight * zoom + 1);
  big.ClearAll(0xFF808080, nullptr, FIELD_BOTH);
  for (int y = 0; y < small.m_nHeight; ++y) {
    for (int x = 0; x < small.m_nWidth; ++x) {
      const RECT cell{x * zoom + 1, y * zoom + 1, (x + 1) * zoom, (y + 1) * zoom};
      big.ClearAll(Pixel(small, x, y) | 0xFF000000u, &cell, FIELD_BOTH);
    }
  }
  return big;
}

// The lower third: a transparent layer with a translucent navy band and an opaque amber edge.
CKQBuffer MakeLowerThird(int width) {
  CKQBuffer layer(width, 96);
  layer.ClearAll(0x00000000, nullptr, FIELD_BOTH);  // transparent: BLT_MIX leaves the frame there
  const RECT band{0, 16, width * 3 / 4, 80};        // right and bottom are not part of it
  layer.ClearAll(0xC0182850, &band, FIELD_BOTH);
  const RECT edge{0, 16, 12, 80};
  layer.ClearAll(0xFFFFB000, &edge, FIELD_BOTH);
  return layer;
}

// The logo, drawn small and stretched up: a white square with a red centre.
CKQBuffer MakeLogo() {
  CKQBuffer logo(16, 16);
  logo.ClearAll(0xFFFFFFFF, nullptr, FIELD_BOTH);
  const RECT centre{4, 4, 12, 12};
  logo.ClearAll(0xFFE02020, &centre, FIELD_BOTH);
  return logo;
}

bool WriteGuidePictures(const std::string& dir) {
  bool ok = true;
  // Fields: a white layer laid over black, the even rows at full strength, the odd rows at 128.
  CKQBuffer fields(12, 8);
  fields.ClearAll(0xFF000000, nullptr, FIELD_BOTH);
  CKQBuffer white(8, 6);
  white.ClearAll(0xFFFFFFFF, nullptr, FIELD_BOTH);
  fields.BitBlt(2, 1, &white, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_EVEN);
  fields.BitBlt(2, 1, &white, 0, 0, -1, -1, BLT_MIX, 128, nullptr, FIELD_ODD);
  ok &= WritePng(Enlarged(fields, 16), dir + "/fields.png");

  // Fades: one column per fade value, white over black.
  const int fades[] = {0, 1, 32, 64, 128, 192, 254, 255, 256, -1};
  const int n = static_cast<int>(sizeof fades / sizeof fades[0]);
  CKQBuffer strip(n, 3);
  strip.ClearAll(0xFF000000, nullptr, FIELD_BOTH);
  CKQBuffer column(1, 3);
  column.ClearAll(0xFFFFFFFF, nullptr, FIELD_BOTH);
  for (int i = 0; i < n; ++i) strip.BitBlt(i, 0, &column, 0, 0, -1, -1, BLT_MIX, fades[i], nullptr, FIELD_BOTH);
  ok &= WritePng(Enlarged(strip, 16), dir + "/fades.png");

  // Rectangles: {2, 1, 6, 4} fills columns 2 to 5 and rows 1 to 3.
  CKQBuffer grid(8, 6);
  grid.ClearAll(0xFF202020, nullptr, FIELD_BOTH);
  const RECT r{2, 1, 6, 4};
  grid.ClearAll(0xFF40A0FF, &r, FIELD_BOTH);
  ok &= WritePng(Enlarged(grid, 16), dir + "/rectangles.png");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "lower-third.png", pictures;
  int fade = 192;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--check")) {
      check = true;
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else if (!std::strcmp(argv[i], "--pictures") && i + 1 < argc) {
      pictures = argv[++i];
    } else if (!std::strcmp(argv[i], "--fade") && i + 1 < argc) {
      fade = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: kqlowerthird [--out FRAME.png] [--fade 0..256] [--pictures DIR] [--check]\n");
      return 2;
    }
  }

  // Start-up, once per process: the video standard and the colour-mix table every blend reads.
  InitSystemDatas();  // 720 x 576
  InitColorMixTable();
  const int width = KQGetSystemWidth(), height = KQGetSystemHeight();

  CKQBuffer frame(width, height);
  frame.ColorBar(nullptr);
  CKQBuffer bars(width, height);  // the frame before the layers, to compare with
  bars.ColorBar(nullptr);

  // The band, faded in by fields: the even field (the earlier one) one step ahead.
  CKQBuffer layer = MakeLowerThird(width * 5 / 6);
  const int x = width / 12, y = height - 150;
  const int earlier = fade, later = fade > 32 ? fade - 32 : 0;
  const int even = frame.BitBlt(x, y, &layer, 0, 0, -1, -1, BLT_MIX, earlier, nullptr, FIELD_EVEN);
  const int odd = frame.BitBlt(x, y, &layer, 0, 0, -1, -1, BLT_MIX, later, nullptr, FIELD_ODD);

  // The logo, 16 x 16 stretched to 96 x 96 in the top right corner (right and bottom exclusive).
  CKQBuffer logo = MakeLogo();
  const RECT logoRect{width - 136, 40, width - 40, 136};
  const int stretched = frame.StretchBlt(logoRect.left, logoRect.top, logoRect.right, logoRect.bottom, &logo, 0, 0,
                                         -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);

  bool written = WritePng(frame, out);
  if (written) std::printf("wrote %s (%d x %d)\n", out.c_str(), width, height);
  if (!pictures.empty()) written &= WriteGuidePictures(pictures);

  if (check) {
    Expect(written, "PNG files written");
    Expect(even == 1 && odd == 1 && stretched == 1, "both field blits and the stretch drew");
    // A transparent layer pixel leaves the frame as it was; the band changes the frame.
    Expect(Pixel(frame, x + 5, y + 2) == Pixel(bars, x + 5, y + 2), "transparent layer pixels keep the bars");
    const int bandRow = y + 40;  // an even row; bandRow + 1 is odd
    const int bandX = x + 100;
    Expect(Pixel(frame, bandX, bandRow) != Pixel(bars, bandX, bandRow), "the band covers the bars");
    Expect(fade <= 0 || fade >= 255 || Pixel(frame, bandX, bandRow) != Pixel(frame, bandX, bandRow + 1),
           "the two fields carry different fades");
    // The bilinear stretch's weights add up to 255 of 256 on each pass, so every channel,
    // alpha included, comes out a little low: opaque white is 0xFCFCFCFC, red 0xFFE02020 is
    // 0xFCDD1E1E inside the logo's squares.
    Expect(Pixel(frame, logoRect.left + 6, logoRect.top + 6) == 0xFCFCFCFCu, "stretched opaque white is 0xFCFCFCFC");
    Expect(Pixel(frame, logoRect.left + 30, logoRect.top + 30) == 0xFCDD1E1Eu, "stretched red is 0xFCDD1E1E");
    // Outside the logo rectangle nothing was written: its right column is not part of it.
    Expect(Pixel(frame, logoRect.right, logoRect.top + 48) == Pixel(bars, logoRect.right, logoRect.top + 48),
           "the stretch leaves the right edge column alone");
  }

  // Shut-down: after the last blend.
  ReleaseColorMixTable();
  return check && failures ? 1 : 0;
}
