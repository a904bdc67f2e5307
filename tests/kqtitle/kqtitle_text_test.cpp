// Text setting checked against FreeType's and HarfBuzz's own answers for the same string, the
// outline and shadow geometry on a square glyph of a font the test writes, face choice through
// fontconfig, shrinking to fit, and the title file's refusals.
#include "Png.h"
#include "Text.h"
#include "Title.h"
#include "TitleFile.h"
#include "kqtitle_run.h"

#include <KQCommon/KQCommon.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- A TrueType font with one glyph: a square 800 units a side at x 100, on the baseline, in
// an em of 1000 units, mapped from U+25A0 (BLACK SQUARE). At 100 pixels an em the square covers
// pixels 10 to 89 across and the 80 rows above the baseline exactly.

void Put16(std::string& s, int v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, static_cast<int>(v >> 16));
  Put16(s, static_cast<int>(v & 0xFFFF));
}

std::string SquareFont() {
  std::string head;
  Put32(head, 0x00010000);
  Put32(head, 0x00010000);
  Put32(head, 0);           // checksum adjustment: not checked by FreeType
  Put32(head, 0x5F0F3CF5);  // magic
  Put16(head, 0x000B);
  Put16(head, 1000);        // units per em
  head.append(16, '\0');    // created, modified
  for (int v : {100, 0, 900, 800, 0, 8, 2, 0, 0}) Put16(head, v);  // box, style, ppem, direction, short loca
  std::string hhea;
  Put32(hhea, 0x00010000);
  for (int v : {800, -200, 0, 1000, 0, 100, 900, 1, 0, 0, 0, 0, 0, 0, 0, 2}) Put16(hhea, v);
  std::string maxp;
  Put32(maxp, 0x00010000);
  for (int v : {2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}) Put16(maxp, v);
  std::string hmtx;
  for (int v : {1000, 0, 1000, 100}) Put16(hmtx, v);
  std::string glyf;
  for (int v : {1, 100, 0, 900, 800, 3, 0}) Put16(glyf, v);  // one contour of four points, no instructions
  glyf.append(4, '\x01');                                     // on-curve, 16-bit deltas
  for (int v : {100, 0, 800, 0}) Put16(glyf, v);              // x: 100, 100, 900, 900 (clockwise)
  for (int v : {0, 800, 0, -800}) Put16(glyf, v);             // y: 0, 800, 800, 0
  std::string loca;
  for (int v : {0, 0, static_cast<int>(glyf.size() / 2)}) Put16(loca, v);
  std::string cmap;
  for (int v : {0, 1, 3, 1}) Put16(cmap, v);
  Put32(cmap, 12);
  // Format 4, two segments: U+25A0 to glyph 1 and the closing 0xFFFF.
  for (int v : {4, 32, 0, 4, 4, 1, 0, 0x25A0, 0xFFFF, 0, 0x25A0, 0xFFFF, (1 - 0x25A0) & 0xFFFF, 1, 0, 0})
    Put16(cmap, v);
  std::string name;
  const std::string family = std::string("\0K\0Q\0 \0S\0q\0u\0a\0r\0e", 18);
  for (int v : {0, 1, 18, 3, 1, 0x409, 1, static_cast<int>(family.size()), 0}) Put16(name, v);
  name += family;
  std::string post;
  Put32(post, 0x00030000);
  post.append(28, '\0');

  const std::vector<std::pair<const char*, std::string*>> tables = {
      {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
      {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  std::string font;
  Put32(font, 0x00010000);
  for (int v : {static_cast<int>(tables.size()), 128, 3, static_cast<int>(tables.size()) * 16 - 128}) Put16(font, v);
  size_t offset = 12 + 16 * tables.size();
  std::string body;
  for (const auto& [tag, data] : tables) {
    font += tag;
    Put32(font, 0);  // checksum: not checked
    Put32(font, static_cast<uint32_t>(offset + body.size()));
    Put32(font, static_cast<uint32_t>(data->size()));
    body += *data;
    body.append((4 - data->size() % 4) % 4, '\0');
  }
  return font + body;
}

const std::string kSquare = "\u25A0";

// ---- FreeType and HarfBuzz on their own, as the oracle.

struct Oracle {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  Oracle(const FaceChoice& choice, double size) {
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, choice.file.c_str(), choice.index, &face), 0) << choice.file;
    FT_Set_Char_Size(face, 0, std::lround(size * 64), 72, 72);
    font = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(font, FT_LOAD_NO_HINTING);
  }
  ~Oracle() {
    hb_font_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // HarfBuzz's glyphs and pen positions (pixels, y down) for the text, with optional features.
  std::vector<PlacedGlyph> Shape(const std::string& text, const char* features = "") const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.c_str(), -1, 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    std::vector<hb_feature_t> parsed(1);
    const bool feature = *features && hb_feature_from_string(features, -1, parsed.data());
    hb_shape(font, buffer, feature ? parsed.data() : nullptr, feature ? 1 : 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
    std::vector<PlacedGlyph> glyphs;
    double x = 0;
    for (unsigned i = 0; i < n; ++i) {
      glyphs.push_back({info[i].codepoint, x + pos[i].x_offset / 64.0, -pos[i].y_offset / 64.0});
      x += pos[i].x_advance / 64.0;
    }
    hb_buffer_destroy(buffer);
    return glyphs;
  }
  // FreeType's coverage of the glyphs, stroked when `radius` > 0, on a canvas whose pixel
  // (originX, originY) is the pen's start. Overlaps unite as a + b - ab.
  std::vector<int> Coverage(const std::vector<PlacedGlyph>& glyphs, int width, int height, int originX, int originY,
                            double radius = 0) const {
    std::vector<int> canvas(static_cast<size_t>(width) * height, 0);
    FT_Stroker stroker = nullptr;
    if (radius > 0) {
      FT_Stroker_New(library, &stroker);
      FT_Stroker_Set(stroker, std::lround(radius * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }
    for (const PlacedGlyph& g : glyphs) {
      EXPECT_EQ(FT_Load_Glyph(face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      FT_Glyph glyph;
      FT_Get_Glyph(face->glyph, &glyph);
      if (stroker) FT_Glyph_Stroke(&glyph, stroker, 1);
      const long x = std::lround(g.x * 64), up = std::lround(-g.y * 64);
      FT_Vector fraction{x & 63, up & 63};
      FT_Glyph_Transform(glyph, nullptr, &fraction);
      FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
      const auto* b = reinterpret_cast<FT_BitmapGlyph>(glyph);
      for (unsigned row = 0; row < b->bitmap.rows; ++row)
        for (unsigned col = 0; col < b->bitmap.width; ++col) {
          const int cx = originX + static_cast<int>(x >> 6) + b->left + static_cast<int>(col);
          const int cy = originY - static_cast<int>(up >> 6) - b->top + static_cast<int>(row);
          const int v = b->bitmap.buffer[row * b->bitmap.pitch + col];
          if (!v) continue;
          EXPECT_TRUE(cx >= 0 && cy >= 0 && cx < width && cy < height) << "ink outside the layer: " << cx << "," << cy;
          if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
          int& a = canvas[static_cast<size_t>(cy) * width + cx];
          a = a + v - (a * v + 127) / 255;
        }
      FT_Done_Glyph(glyph);
    }
    if (stroker) FT_Stroker_Done(stroker);
    return canvas;
  }
};

int Alpha(const KQBuffer& b, int x, int y) { return static_cast<int>(Pixel(b, x, y) >> 24); }

TextLayer Set(const std::string& text, const TextStyle& style, int maxWidth = 0, int maxHeight = 0) {
  TextLayer layer;
  std::string error;
  EXPECT_TRUE(SetText(text, style, maxWidth, maxHeight, layer, error)) << error;
  return layer;
}

}  // namespace

TEST_F(KqTitle, EachStyleMatchesFreeTypesRenderingOfTheString) {
  const std::string text = "Wavy fjord, AVATAR!";
  struct Case {
    const char* name;
    DWORD top, bottom;
    double outline;
    int shadowX, shadowY;
  };
  const Case cases[] = {
      {"flat fill", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0},
      {"vertical gradient", 0xFFFF0000, 0xFF0000FF, 0, 0, 0},
      {"outline", 0xFFFFFFFF, 0xFFFFFFFF, 3.5, 0, 0},
      {"hard drop shadow", 0xFFFFFFFF, 0xFFFFFFFF, 0, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextStyle style;
    style.size = 57.3;  // glyphs fall on fractional pixels
    style.fillTop = c.top;
    style.fillBottom = c.bottom;
    style.outlineWidth = c.outline;
    style.outlineColour = 0xFF102030;
    style.shadowX = c.shadowX;
    style.shadowY = c.shadowY;
    style.shadowColour = c.shadowX ? 0xC0000000 : 0;
    const TextLayer layer = Set(text, style);
    const KQBuffer& p = layer.pixels;
    ASSERT_NE(layer.face.file.find("DejaVuSans"), std::string::npos) << layer.face.file;

    // Glyphs and positions are HarfBuzz's.
    const Oracle oracle(layer.face, style.size);
    const std::vector<PlacedGlyph> shaped = oracle.Shape(text);
    ASSERT_EQ(layer.glyphs.size(), shaped.size());
    for (size_t i = 0; i < shaped.size(); ++i) {
      EXPECT_EQ(layer.glyphs[i].index, shaped[i].index) << i;
      EXPECT_NEAR(layer.glyphs[i].x, shaped[i].x, 1e-9) << i;
      EXPECT_NEAR(layer.glyphs[i].y, shaped[i].y, 1e-9) << i;
    }
    // Coverage is FreeType's, within one step; the colour is the style's where one style shows.
    const std::vector<int> fill = oracle.Coverage(shaped, p.m_nWidth, p.m_nHeight, layer.originX, layer.originY);
    std::vector<int> body = fill;
    if (c.outline > 0) {
      const std::vector<int> stroke =
          oracle.Coverage(shaped, p.m_nWidth, p.m_nHeight, layer.originX, layer.originY, c.outline);
      for (size_t i = 0; i < body.size(); ++i) body[i] = body[i] + stroke[i] - (body[i] * stroke[i] + 127) / 255;
    }
    int worst = 0, inked = 0;
    for (int y = 0; y < p.m_nHeight; ++y)
      for (int x = 0; x < p.m_nWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * p.m_nWidth + x;
        int expected = body[i];
        if (c.shadowX) {
          const int sx = x - c.shadowX, sy = y - c.shadowY;
          const int cast = sx >= 0 && sy >= 0 ? fill[static_cast<size_t>(sy) * p.m_nWidth + sx] : 0;
          const int under = (0xC0 * cast + 127) / 255;
          expected = expected + under - (expected * under + 127) / 255;
          if (fill[i] == 0 && under) {
            EXPECT_EQ(Pixel(p, x, y) & 0xFFFFFF, 0u) << x << "," << y;
          }
        }
        worst = std::max(worst, std::abs(Alpha(p, x, y) - expected));
        inked += expected > 0;
        if (fill[i] == 255 && c.top == c.bottom) {
          EXPECT_EQ(Pixel(p, x, y), c.top) << x << "," << y;
        }
        if (c.outline > 0 && fill[i] == 0 && body[i] == 255) {
          EXPECT_EQ(Pixel(p, x, y), style.outlineColour);
        }
      }
    EXPECT_LE(worst, 1);
    EXPECT_GT(inked, 2000);
    if (c.top != c.bottom) {
      // Red at the ascender down to blue at the descender, each row between them a step on.
      int lastRed = 256;
      for (int y = 0; y < p.m_nHeight; ++y) {
        const size_t row = static_cast<size_t>(y) * p.m_nWidth;
        const size_t solid = std::find(fill.begin() + row, fill.begin() + row + p.m_nWidth, 255) - fill.begin() - row;
        if (solid == static_cast<size_t>(p.m_nWidth)) continue;
        const DWORD colour = Pixel(p, static_cast<int>(solid), y);
        const int red = (colour >> 16) & 0xFF, blue = colour & 0xFF;
        EXPECT_NEAR(red + blue, 255, 1) << "row " << y;
        EXPECT_LT(red, lastRed) << "row " << y;
        const double t = (y - layer.originY + 0.5 + layer.ascender) / (layer.ascender - layer.descender);
        EXPECT_NEAR(blue, 255 * t, 1.0) << "row " << y;
        lastRed = red;
      }
    }
  }
}

TEST_F(KqTitle, OutlineAndShadowFollowASquareGlyph) {
  const std::string font = Path("square.ttf");
  std::ofstream(font, std::ios::binary) << SquareFont();
  TextStyle style;
  style.font = font;
  style.size = 100;  // the square: 80 x 80 pixels, on whole pixels
  style.fillTop = style.fillBottom = 0xFFFFFFFF;

  // The face alone: exactly the square, opaque.
  TextLayer plain = Set(kSquare, style);
  EXPECT_EQ(plain.face.note, "");
  ASSERT_EQ(plain.pixels.m_nWidth, 80);
  ASSERT_EQ(plain.pixels.m_nHeight, 80);
  EXPECT_EQ(plain.originX, -10);
  EXPECT_EQ(plain.originY, 80);
  for (int y = 0; y < 80; y += 79)
    for (int x = 0; x < 80; x += 79) EXPECT_EQ(Pixel(plain.pixels, x, y), 0xFFFFFFFFu) << x << "," << y;

  // An outline 6 pixels wide: 6 pixels of outline colour around the face, round at the corners.
  style.outlineWidth = 6;
  style.outlineColour = 0xFF0000FF;
  TextLayer outlined = Set(kSquare, style);
  ASSERT_EQ(outlined.pixels.m_nWidth, 92);
  ASSERT_EQ(outlined.pixels.m_nHeight, 92);
  for (int x = 0; x < 92; ++x) {
    const DWORD want = x < 6 || x >= 86 ? 0xFF0000FF : 0xFFFFFFFF;
    EXPECT_EQ(Pixel(outlined.pixels, x, 46), want) << "across, " << x;
    EXPECT_EQ(Pixel(outlined.pixels, 46, x), want) << "down, " << x;
  }
  EXPECT_EQ(Alpha(outlined.pixels, 0, 0), 0);     // the corner is rounded off: 7.8 pixels from the corner point
  EXPECT_EQ(Alpha(outlined.pixels, 91, 91), 0);
  EXPECT_EQ(Alpha(outlined.pixels, 3, 3), 255);   // 4.2 pixels from it
  style.outlineWidth = 0;

  // A hard shadow: the square again, offset, beneath the face.
  style.shadowX = 8;
  style.shadowY = 12;
  style.shadowColour = 0x80000000;
  TextLayer hard = Set(kSquare, style);
  ASSERT_EQ(hard.pixels.m_nWidth, 88);
  ASSERT_EQ(hard.pixels.m_nHeight, 92);
  EXPECT_EQ(Pixel(hard.pixels, 84, 50), 0x80000000u);
  EXPECT_EQ(Pixel(hard.pixels, 50, 88), 0x80000000u);
  EXPECT_EQ(Pixel(hard.pixels, 4, 86), 0u);
  EXPECT_EQ(Pixel(hard.pixels, 86, 4), 0u);
  EXPECT_EQ(Pixel(hard.pixels, 40, 40), 0xFFFFFFFFu);

  // A soft shadow far below the face: a Gaussian of the given deviation across its edge, the
  // edge itself at half coverage, and no coverage lost.
  constexpr double kSigma = 4;
  style.shadowX = 0;
  style.shadowY = 150;
  style.shadowSoftness = kSigma;
  style.shadowColour = 0xFF000000;
  TextLayer soft = Set(kSquare, style);
  const KQBuffer& p = soft.pixels;
  const int squareLeft = soft.originX + 10, shadowTop = soft.originY - 80 + 150;
  ASSERT_GE(squareLeft, 12);  // room for three deviations of blur
  double mass = 0;
  for (int y = shadowTop - 20; y < p.m_nHeight; ++y)
    for (int x = 0; x < p.m_nWidth; ++x) mass += Alpha(p, x, y);
  EXPECT_NEAR(mass, 80.0 * 80 * 255, 80.0 * 80 * 255 * 0.005);
  const int middle = shadowTop + 40;
  EXPECT_NEAR(Alpha(p, squareLeft - 1, middle) + Alpha(p, squareLeft, middle), 255, 2);
  double spread = 0, total = 0;
  for (int x = squareLeft - 11; x <= squareLeft + 12; ++x) {
    const int step = Alpha(p, x, middle) - Alpha(p, x - 1, middle);
    EXPECT_GE(step, 0) << x;
    const double d = x - squareLeft;  // the step lies on the boundary before column x
    spread += step * d * d;
    total += step;
  }
  EXPECT_NEAR(std::sqrt(spread / total), kSigma, 0.3);
  EXPECT_EQ(Alpha(p, squareLeft - 12, middle), 0);  // three deviations out and in
  EXPECT_EQ(Alpha(p, squareLeft + 12, middle), 255);
}

TEST_F(KqTitle, ShapingKernsLigatesAndShowsEachDirection) {
  TextStyle style;
  style.size = 100;
  const TextLayer av = Set("AV", style);
  const Oracle oracle(av.face, style.size);
  const std::vector<PlacedGlyph> unkerned = oracle.Shape("AV", "-kern");
  ASSERT_EQ(av.glyphs.size(), 2u);
  EXPECT_LT(av.glyphs[1].x, unkerned[1].x - 3) << "V drawn closer to A than their advances";
  EXPECT_NEAR(av.glyphs[1].x, oracle.Shape("AV")[1].x, 1e-9);
  // The layer holds the kerned pair: narrower than the pair set apart.
  const TextLayer spaced = Set("A V", style);
  EXPECT_LT(av.pixels.m_nWidth, spaced.pixels.m_nWidth - 30);

  const TextLayer fi = Set("fi", style);
  EXPECT_EQ(fi.glyphs.size(), 1u) << "f and i set as their ligature";

  // Right-to-left words inside a left-to-right line, and the other way round, each shaped as
  // HarfBuzz shapes the word alone (Arabic joined) and shown in its own direction.
  struct Mixed {
    std::string line, first, second;  // the line; its two words in the order they are shown
  };
  const Mixed mixed[] = {
      {"Shalom \u05E2\u05D1\u05E8\u05D9\u05EA", "Shalom ", "\u05E2\u05D1\u05E8\u05D9\u05EA"},
      {"\u0645\u0631\u062D\u0628\u0627 2027", "2027", "\u0645\u0631\u062D\u0628\u0627"},
  };
  for (const Mixed& m : mixed) {
    SCOPED_TRACE(m.line);
    const TextLayer line = Set(m.line, style);
    std::vector<unsigned> shown, expected;
    for (const PlacedGlyph& g : line.glyphs) shown.push_back(g.index);
    for (const std::string& word : {m.first, m.second})
      for (const PlacedGlyph& g : oracle.Shape(word)) expected.push_back(g.index);
    const unsigned space = oracle.Shape(" ")[0].index;
    shown.erase(std::remove(shown.begin(), shown.end(), space), shown.end());
    expected.erase(std::remove(expected.begin(), expected.end(), space), expected.end());
    EXPECT_EQ(shown, expected);
    for (size_t i = 1; i < line.glyphs.size(); ++i) EXPECT_GT(line.glyphs[i].x, line.glyphs[i - 1].x);
  }
}

TEST_F(KqTitle, ChineseTextIsSetInACjkFaceFoundByFontconfig) {
  struct Case {
    const char* font;
    const char* note;  // part of the note expected; empty: none
  };
  const Case cases[] = {
      {"Noto Sans CJK SC:bold", ""},
      {"DejaVu Sans", "font 'DejaVu Sans' has no glyphs for this text; using 'Noto Sans CJK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    TextStyle style;
    style.font = c.font;
    style.lang = "zh-cn";
    style.size = 80;
    const TextLayer layer = Set("新闻直播", style);
    EXPECT_NE(layer.face.family.find("Noto Sans CJK"), std::string::npos) << layer.face.family;
    if (*c.note)
      EXPECT_NE(layer.face.note.find(c.note), std::string::npos) << layer.face.note;
    else
      EXPECT_EQ(layer.face.note, "");
    ASSERT_EQ(layer.glyphs.size(), 4u);
    for (const PlacedGlyph& g : layer.glyphs) EXPECT_NE(g.index, 0u);
    // Four ideographs, each a full em wide and most of it high.
    EXPECT_GT(layer.pixels.m_nWidth, 4 * 80 * 9 / 10);
    EXPECT_GT(layer.pixels.m_nHeight, 80 * 8 / 10);
  }
  // The Chinese lower third, with --lang zh.
  const ProgramRun run = RunProgram("--no-sound --lang zh --title-file " + std::string(KQTITLE_TITLES) +
                                    "/chinese.toml --out " + Path("zh"));
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("font"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::exists(Path("zh/title.png")));
}

TEST_F(KqTitle, TextTooLongForItsBoxIsShrunkWholeToFit) {
  TextStyle style;
  style.size = 80;
  style.outlineWidth = 4;
  style.shadowX = style.shadowY = 6;
  style.shadowSoftness = 3;
  style.shadowColour = 0x80000000;
  const std::string text = "A title far too long for the box it has been given";
  const TextLayer full = Set(text, style);
  const TextLayer fitted = Set(text, style, 700, 120);
  EXPECT_LE(fitted.pixels.m_nWidth, 700);
  EXPECT_GT(fitted.pixels.m_nWidth, 700 * 95 / 100);  // shrunk no more than it needs
  EXPECT_LE(fitted.pixels.m_nHeight, 120);
  EXPECT_LT(fitted.size, 80 * 700.0 / full.pixels.m_nWidth * 1.02);
  ASSERT_EQ(fitted.glyphs.size(), full.glyphs.size());  // every glyph still there
  // The last glyph's ink reaches the layer's right part: nothing cut.
  const double lastX = fitted.originX + fitted.glyphs.back().x;
  EXPECT_LT(lastX, fitted.pixels.m_nWidth);
  int inkRight = 0;
  for (int y = 0; y < fitted.pixels.m_nHeight; ++y)
    for (int x = 0; x < fitted.pixels.m_nWidth; ++x)
      if (Alpha(fitted.pixels, x, y) == 255) inkRight = std::max(inkRight, x);
  EXPECT_GT(inkRight, lastX);

  // In the title: the long title stays inside the band it is set on.
  TitleSources sources;
  sources.title = text + ", and longer still";
  TitleLayers layers;
  std::string error;
  ASSERT_TRUE(BuildLayers(sources, layers, error)) << error;
  const BuiltLayer* band = nullptr;
  const BuiltLayer* title = nullptr;
  for (const BuiltLayer& layer : layers.layers) {
    if (layer.name == "band") band = &layer;
    if (layer.name == "title") title = &layer;
  }
  ASSERT_TRUE(band && title);
  EXPECT_GE(title->place.left, band->place.left);
  EXPECT_LE(title->place.right, band->place.right);
  EXPECT_GE(title->place.top, band->place.top);
  EXPECT_LE(title->place.bottom, band->place.bottom);
}

TEST_F(KqTitle, MissingFontFallsBackWithAMessage) {
  struct Case {
    std::string font, message;
  };
  const Case cases[] = {
      {"'No Such Face'", "kqtitle: font 'No Such Face' not found; using 'DejaVu Sans'"},
      {Path("missing.ttf"), "kqtitle: font file '" + Path("missing.ttf") + "' not found; using 'DejaVu Sans'"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram("--no-sound --font " + c.font + " --out " + Path("out"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.message + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("kqtitle: font", run.output.find(c.message) + 1), std::string::npos)
        << "said once: " << run.output;
    EXPECT_TRUE(fs::exists(Path("out/title.png")));
  }
}

TEST_F(KqTitle, MalformedTitleFileIsRefusedWithTheLineAndTheReason) {
  const std::string box = "[[layer]]\nkind = \"box\"\nplace = { x = 0.1, y = 0.1, width = 0.2, height = 0.2 }\n";
  struct Case {
    std::string content, message;
  };
  const Case cases[] = {
      {"[[layer]]\nkind = \"box\n", ":2: "},  // the parser's own reason follows
      {box + "colour = \"#FF0000\"\ncolor = \"#00FF00\"\n", ":5: unknown key 'color' in a box"},
      {box + "colour = \"red\"\n", ":4: colour must be a colour \"#RRGGBB\" or \"#AARRGGBB\""},
      {box, ":1: a box has no colour"},
      {"[[layer]]\nkind = \"box\"\ncolour = \"#FFFFFF\"\nplace = { x = 0.9, y = 0.1, width = 0.2, height = 0.2 }\n",
       ":4: place reaches outside the graphics-safe area"},
      {box + "colour = \"#FFFFFF\"\nfade_in = [0.8, 0.2]\n", ":5: fade_in ends before it starts"},
      {"[[layer]]\nkind = \"circle\"\n", ":2: kind must be \"box\", \"text\", \"logo\" or \"tag\""},
      {"[[layer]]\nkind = \"text\"\nplace = { x = 0, y = 0, width = 1, height = 1 }\n", ":1: text layer has no text"},
      {"[[layer]]\nkind = \"text\"\ntext = \"x\"\nsize = 3\nplace = { x = 0, y = 0, width = 1, height = 1 }\n",
       ":4: size must be a number from 0.005 to 1"},
      {"title = \"x\"\n", ":1: unknown key 'title' in the title"},
      {"", ":1: the title has no [[layer]]"},
  };
  for (const Case& c : cases) {
    TitleDescription title;
    std::string error;
    EXPECT_FALSE(ParseTitle(c.content, "t.toml", title, error)) << c.content;
    EXPECT_EQ(error.rfind("t.toml" + c.message, 0), 0u) << c.content << "\n" << error;
  }
  // The program says so on one line and writes nothing.
  std::ofstream(Path("bad.toml")) << cases[1].content;
  const ProgramRun run = RunProgram("--no-sound --title-file " + Path("bad.toml") + " --out " + Path("out"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "kqtitle: " + Path("bad.toml") + ":5: unknown key 'color' in a box\n");
  EXPECT_FALSE(fs::exists(Path("out")));
}

TEST_F(KqTitle, TextIsSetOnceForTheWholeFadeIn) {
  const unsigned long before = GlyphsRasterised();
  TitleLayers layers;
  std::string error;
  ASSERT_TRUE(BuildLayers({}, layers, error)) << error;
  const unsigned long built = GlyphsRasterised();
  EXPECT_GT(built, before);
  CKQBuffer frame(kFrameWidth, kFrameHeight), program(kFrameWidth, kFrameHeight);
  for (int i = 0; i < 50; ++i) ComposeFrame(layers, FadesOfFrame(i, 50), frame, program);
  EXPECT_EQ(GlyphsRasterised(), built);
}

TEST_F(KqTitle, TheTitleFilesShippedAreRead) {
  for (const char* name : {"default.toml", "chinese.toml"}) {
    TitleDescription title;
    std::string error;
    EXPECT_TRUE(ReadTitleFile(std::string(KQTITLE_TITLES) + "/" + name, title, error)) << error;
    EXPECT_GE(title.layers.size(), 4u) << name;
  }
  // The built-in description is the default file.
  std::ifstream in(std::string(KQTITLE_TITLES) + "/default.toml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), kDefaultTitle);
}
