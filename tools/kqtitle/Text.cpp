#include "Text.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <strings.h>
#include <utility>

namespace {

std::atomic<unsigned long> glyphsRasterised{0};

// Code points of a UTF-8 string; false when it is not UTF-8 (overlong forms and surrogates too).
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& out) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (!length || i + length > text.size()) return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      c = c << 6 | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLowest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += length;
  }
  return true;
}

std::string PatternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  return FcPatternGetString(pattern, object, n, &value) == FcResultMatch ? reinterpret_cast<char*>(value) : "";
}

bool HasFamily(FcPattern* match, const std::string& family) {
  for (int n = 0;; ++n) {
    const std::string name = PatternString(match, FC_FAMILY, n);
    if (name.empty()) return false;
    if (strcasecmp(name.c_str(), family.c_str()) == 0) return true;
  }
}

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// fontconfig's best match for the pattern, optionally asked to cover `chars`.
Pattern Match(FcPattern* request, const std::string& lang, const std::vector<char32_t>* chars) {
  Pattern pattern(FcPatternDuplicate(request));
  if (!lang.empty()) FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
  if (chars) {
    FcCharSet* set = FcCharSetCreate();
    for (char32_t c : *chars)
      if (c > 0x20) FcCharSetAddChar(set, c);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, set);
    FcCharSetDestroy(set);
  }
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  return Pattern(FcFontMatch(nullptr, pattern.get(), &result));
}

// fontconfig's configuration, loaded once and released at exit (which frees what FcInit keeps).
bool FontconfigStarted() {
  static const struct Started {
    bool ok = FcInit();
    ~Started() {
      if (ok) FcFini();
    }
  } started;
  return started.ok;
}

// A face opened once and kept for the program's life, with its HarfBuzz font.
struct Face {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
};

class Faces {
 public:
  ~Faces() {
    for (auto& entry : faces_) {
      hb_font_destroy(entry.second.hb);
      FT_Done_Face(entry.second.ft);
    }
    if (library_) FT_Done_FreeType(library_);
  }
  const Face* Open(const FaceChoice& choice, std::string& error) {
    const auto key = std::make_pair(choice.file, choice.index);
    if (auto found = faces_.find(key); found != faces_.end()) return &found->second;
    if (!library_ && FT_Init_FreeType(&library_)) {
      error = "FreeType cannot start";
      return nullptr;
    }
    Face face;
    if (FT_New_Face(library_, choice.file.c_str(), choice.index, &face.ft) || !FT_IS_SCALABLE(face.ft)) {
      if (face.ft) FT_Done_Face(face.ft);
      error = choice.file + ": not a scalable font FreeType can read";
      return nullptr;
    }
    face.hb = hb_ft_font_create_referenced(face.ft);
    // Unhinted outlines and advances: title sizes are large and the glyphs are placed to 1/64 pixel.
    hb_ft_font_set_load_flags(face.hb, FT_LOAD_NO_HINTING);
    return &faces_.emplace(key, face).first->second;
  }

 private:
  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, int>, Face> faces_;
};

Faces& OpenFaces() {
  static Faces faces;
  return faces;
}

// Coverage 0-255 over a rectangle given from the layer's origin, y downwards.
struct Plane {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> a;
  bool Empty() const { return width <= 0 || height <= 0; }
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
};

Plane Covering(const std::vector<Plane>& parts) {
  Plane p;
  bool any = false;
  int right = 0, bottom = 0;
  for (const Plane& part : parts) {
    if (part.Empty()) continue;
    p.left = any ? std::min(p.left, part.left) : part.left;
    p.top = any ? std::min(p.top, part.top) : part.top;
    right = any ? std::max(right, part.Right()) : part.Right();
    bottom = any ? std::max(bottom, part.Bottom()) : part.Bottom();
    any = true;
  }
  p.width = right - p.left;
  p.height = bottom - p.top;
  return p;
}

// Lays the coverage of `part` into `plane` as a union (a + b - ab).
void Unite(Plane& plane, const Plane& part) {
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x) {
      const int b = part.a[static_cast<size_t>(y) * part.width + x];
      if (!b) continue;
      uint8_t& a = plane.a[static_cast<size_t>(part.top + y - plane.top) * plane.width + part.left + x - plane.left];
      a = static_cast<uint8_t>(a + b - (a * b + 127) / 255);
    }
}

Plane United(const std::vector<Plane>& parts) {
  Plane plane = Covering(parts);
  plane.a.assign(static_cast<size_t>(std::max(plane.width, 0)) * std::max(plane.height, 0), 0);
  for (const Plane& part : parts) Unite(plane, part);
  return plane;
}

// One glyph's coverage with its pen at (x, y) in 26.6 pixels, y downwards; stroked when a stroker
// is given.
Plane RasteriseGlyph(FT_Face face, unsigned index, FT_Pos x, FT_Pos y, FT_Stroker stroker) {
  Plane plane;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return plane;
  FT_Glyph glyph;
  if (FT_Get_Glyph(face->glyph, &glyph)) return plane;
  const FT_Pos up = -y;  // FreeType's outlines run upwards
  const FT_Pos whole[2] = {x >> 6, up >> 6};
  FT_Vector fraction{x & 63, up & 63};
  bool ok = !stroker || !FT_Glyph_Stroke(&glyph, stroker, 1);
  ok = ok && !FT_Glyph_Transform(glyph, nullptr, &fraction);
  ok = ok && !FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
  if (ok) {
    ++glyphsRasterised;
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    plane.left = static_cast<int>(whole[0]) + bitmapGlyph->left;
    plane.top = -static_cast<int>(whole[1]) - bitmapGlyph->top;
    plane.width = static_cast<int>(bitmap.width);
    plane.height = static_cast<int>(bitmap.rows);
    plane.a.resize(static_cast<size_t>(plane.width) * plane.height);
    for (int row = 0; row < plane.height; ++row)
      std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, plane.width,
                  plane.a.begin() + static_cast<ptrdiff_t>(row) * plane.width);
  }
  FT_Done_Glyph(glyph);
  return plane;
}

// Gaussian blur of standard deviation `sigma`, the plane widened by three deviations a side.
Plane Blurred(const Plane& in, double sigma) {
  const int r = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(2 * r + 1);
  float total = 0;
  for (int i = -r; i <= r; ++i) total += kernel[i + r] = static_cast<float>(std::exp(-i * i / (2 * sigma * sigma)));
  for (float& k : kernel) k /= total;
  Plane out;
  out.left = in.left - r;
  out.top = in.top - r;
  out.width = in.width + 2 * r;
  out.height = in.height + 2 * r;
  // Rows first into a float plane as wide as the result, then columns.
  std::vector<float> rows(static_cast<size_t>(out.width) * in.height, 0.f);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const float v = in.a[static_cast<size_t>(y) * in.width + x];
      if (v == 0) continue;
      float* row = &rows[static_cast<size_t>(y) * out.width + x];
      for (int k = 0; k <= 2 * r; ++k) row[k] += v * kernel[k];
    }
  std::vector<float> columns(static_cast<size_t>(out.width) * out.height, 0.f);
  for (int y = 0; y < in.height; ++y)
    for (int k = 0; k <= 2 * r; ++k) {
      const float w = kernel[k];
      const float* src = &rows[static_cast<size_t>(y) * out.width];
      float* dst = &columns[static_cast<size_t>(y + k) * out.width];
      for (int x = 0; x < out.width; ++x) dst[x] += src[x] * w;
    }
  out.a.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i)
    out.a[i] = static_cast<uint8_t>(std::clamp(std::lround(columns[i]), 0L, 255L));
  return out;
}

DWORD Mix(DWORD from, DWORD to, double t) {
  DWORD out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    out |= static_cast<DWORD>(std::lround(a + (b - a) * t)) << shift;
  }
  return out;
}

// Lays the coverage in `colour` (per row: `colourOfRow(y)`, y from the origin) over `layer`
// with the library's blend; (layerLeft, layerTop) is the layer's own position from the origin.
template <typename ColourOfRow>
void Paint(CKQBuffer& layer, int layerLeft, int layerTop, const Plane& coverage, ColourOfRow colourOfRow) {
  if (coverage.Empty()) return;
  CKQBuffer style(coverage.width, coverage.height);
  for (int y = 0; y < coverage.height; ++y) {
    const DWORD colour = colourOfRow(coverage.top + y);
    const DWORD alpha = colour >> 24, rgb = colour & 0x00FFFFFF;
    for (int x = 0; x < coverage.width; ++x) {
      const DWORD a = (alpha * coverage.a[static_cast<size_t>(y) * coverage.width + x] + 127) / 255;
      style.m_pBits[static_cast<size_t>(y) * style.m_nPitch + x] = a ? a << 24 | rgb : 0;
    }
  }
  layer.BitBlt(coverage.left - layerLeft, coverage.top - layerTop, &style, 0, 0, -1, -1, BLT_MIX, 255, nullptr,
               FIELD_BOTH);
}

Plane Shifted(Plane p, int dx, int dy) {
  p.left += dx;
  p.top += dy;
  return p;
}

// A stretch of text of one direction and one script.
struct Run {
  int start, length;
  bool rtl;
  hb_script_t script;
};

// The text's runs in the order they are shown, by the Unicode bidirectional algorithm: the levels
// from FriBiDi, then rule L2 (from the highest level down to the lowest odd one, every sequence of
// runs at that level or above is reversed). Within a level the text is cut where its script
// changes; characters of no script of their own (spaces, digits, marks) stay with their neighbours.
std::vector<Run> VisualRuns(const std::vector<char32_t>& chars) {
  const int n = static_cast<int>(chars.size());
  if (n == 0) return {};
  const std::vector<FriBidiChar> text(chars.begin(), chars.end());
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> levels(n, 0);
  fribidi_get_bidi_types(text.data(), n, types.data());
  fribidi_get_bracket_types(text.data(), n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_ON;  // the paragraph's direction from its first strong letter
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
    std::fill(levels.begin(), levels.end(), 0);
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::vector<Run> runs;
  std::vector<int> runLevels;
  for (int i = 0; i < n;) {
    const int level = levels[i];
    hb_script_t script = HB_SCRIPT_COMMON;
    int start = i;
    for (; i < n && levels[i] == level; ++i) {
      const hb_script_t s = hb_unicode_script(unicode, chars[i]);
      if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN || s == script) continue;
      if (script != HB_SCRIPT_COMMON) {
        runs.push_back({start, i - start, (level & 1) != 0, script});
        runLevels.push_back(level);
        start = i;
      }
      script = s;
    }
    runs.push_back({start, i - start, (level & 1) != 0, script});
    runLevels.push_back(level);
  }
  const int highest = *std::max_element(runLevels.begin(), runLevels.end());
  int lowestOdd = highest + 1;
  for (int level : runLevels)
    if (level & 1) lowestOdd = std::min(lowestOdd, level);
  for (int level = highest; level >= lowestOdd; --level)
    for (size_t i = 0; i < runs.size();) {
      if (runLevels[i] < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runLevels[j] >= level) ++j;
      std::reverse(runs.begin() + i, runs.begin() + j);
      std::reverse(runLevels.begin() + i, runLevels.begin() + j);
      i = j;
    }
  return runs;
}

// Sets the text once at `size` pixels per em, the effects scaled with it from the style's size.
bool SetAtSize(const std::vector<char32_t>& chars, const std::vector<Run>& runs, const TextStyle& style,
               const Face& face, double size, TextLayer& layer, std::string& error) {
  FT_Face ft = face.ft;
  if (FT_Set_Char_Size(ft, 0, std::max<FT_F26Dot6>(1, std::lround(size * 64)), 72, 72)) {
    error = layer.face.file + ": cannot be set at " + std::to_string(size) + " pixels";
    return false;
  }
  hb_ft_font_changed(face.hb);
  const double scale = size / style.size;
  layer.size = size;
  layer.ascender = ft->ascender * size / ft->units_per_EM;
  layer.descender = ft->descender * size / ft->units_per_EM;

  layer.glyphs.clear();
  std::vector<std::pair<FT_Pos, FT_Pos>> pens;  // 26.6, y downwards
  FT_Pos penX = 0, penY = 0;
  for (const Run& run : runs) {
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole text goes in as context, so that letters join across the ends of a run.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(chars.data()), static_cast<int>(chars.size()),
                        run.start, run.length);
    hb_buffer_set_direction(buffer, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, run.script);
    if (!style.lang.empty()) hb_buffer_set_language(buffer, hb_language_from_string(style.lang.c_str(), -1));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hb, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned i = 0; i < count; ++i) {
      const FT_Pos x = penX + positions[i].x_offset, y = penY - positions[i].y_offset;
      pens.emplace_back(x, y);
      layer.glyphs.push_back({infos[i].codepoint, x / 64.0, y / 64.0});
      penX += positions[i].x_advance;
      penY -= positions[i].y_advance;
    }
    hb_buffer_destroy(buffer);
  }

  std::vector<Plane> fills, strokes;
  FT_Stroker stroker = nullptr;
  const double outline = style.outlineWidth * scale;
  if (outline > 0 && !FT_Stroker_New(ft->glyph->library, &stroker))
    FT_Stroker_Set(stroker, std::lround(outline * 64), FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  for (size_t i = 0; i < pens.size(); ++i) {
    fills.push_back(RasteriseGlyph(ft, layer.glyphs[i].index, pens[i].first, pens[i].second, nullptr));
    if (stroker) strokes.push_back(RasteriseGlyph(ft, layer.glyphs[i].index, pens[i].first, pens[i].second, stroker));
  }
  if (stroker) FT_Stroker_Done(stroker);

  const Plane fill = United(fills);
  // The outline is the stroke with the face inside it: under a translucent fill it shows whole.
  if (stroker) strokes.push_back(fill);
  const Plane edge = stroker ? United(strokes) : Plane{};
  const bool shadowed = style.shadowColour >> 24;
  const double softness = style.shadowSoftness * scale;
  const Plane& body = stroker ? edge : fill;
  Plane shadow = shadowed && softness > 0 ? Blurred(body, softness) : shadowed ? body : Plane{};
  shadow = Shifted(std::move(shadow), static_cast<int>(std::lround(style.shadowX * scale)),
                   static_cast<int>(std::lround(style.shadowY * scale)));

  Plane bounds = Covering({fill, edge, shadow});
  if (bounds.Empty()) bounds = Plane{0, 0, 1, 1, {}};  // no ink: a transparent pixel
  layer.pixels.Create(bounds.width, bounds.height, BUFFER_FLAG_MMX);
  layer.originX = -bounds.left;
  layer.originY = -bounds.top;
  const auto flat = [](DWORD colour) { return [colour](int) { return colour; }; };
  Paint(layer.pixels, bounds.left, bounds.top, shadow, flat(style.shadowColour));
  Paint(layer.pixels, bounds.left, bounds.top, edge, flat(style.outlineColour));
  const double top = -layer.ascender, height = layer.ascender - layer.descender;
  Paint(layer.pixels, bounds.left, bounds.top, fill, [&](int y) {
    return Mix(style.fillTop, style.fillBottom, std::clamp((y + 0.5 - top) / height, 0.0, 1.0));
  });
  return true;
}

}  // namespace

bool FindFace(const std::string& font, const std::string& lang, const std::string& text, FaceChoice& face,
              std::string& error) {
  std::vector<char32_t> chars;
  if (!DecodeUtf8(text, chars)) {
    error = "the text is not UTF-8";
    return false;
  }
  face = FaceChoice{};
  std::string note;
  const bool isFile = font.find('/') != std::string::npos;
  if (isFile) {
    if (std::filesystem::is_regular_file(font)) {
      face.file = font;
      face.family = std::filesystem::path(font).stem().string();
      return true;
    }
    note = "font file '" + font + "' not found";
  }
  if (!FontconfigStarted()) {
    error = "fontconfig cannot start";
    return false;
  }
  Pattern request(FcNameParse(reinterpret_cast<const FcChar8*>(isFile ? "" : font.c_str())));
  if (!request) {
    error = "'" + font + "' is not a font name";
    return false;
  }
  const std::string family = PatternString(request.get(), FC_FAMILY);
  const Pattern match = Match(request.get(), lang, &chars);
  if (!match) {
    error = "fontconfig finds no font at all";
    return false;
  }
  face.file = PatternString(match.get(), FC_FILE);
  int index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
  face.family = PatternString(match.get(), FC_FAMILY);
  if (note.empty() && !family.empty() && !HasFamily(match.get(), family)) {
    // Installed but without the text's characters, or not installed at all.
    const Pattern named = Match(request.get(), lang, nullptr);
    note = named && HasFamily(named.get(), family) ? "font '" + family + "' has no glyphs for this text"
                                                   : "font '" + family + "' not found";
  }
  if (!note.empty()) note += "; using '" + face.family + "'";
  FcCharSet* covered = nullptr;
  if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &covered) == FcResultMatch) {
    const auto missing = std::find_if(chars.begin(), chars.end(),
                                      [&](char32_t c) { return c > 0x20 && !FcCharSetHasChar(covered, c); });
    if (missing != chars.end()) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*missing));
      note += std::string(note.empty() ? "" : "; ") + "'" + face.family + "' has no glyph for " + code;
    }
  }
  face.note = note;
  return true;
}

bool SetText(const std::string& text, const TextStyle& style, int maxWidth, int maxHeight, TextLayer& layer,
             std::string& error) {
  if (!FindFace(style.font, style.lang, text, layer.face, error)) return false;
  const Face* face = OpenFaces().Open(layer.face, error);
  if (!face) return false;
  std::vector<char32_t> chars;
  DecodeUtf8(text, chars);  // known to be UTF-8 once a face was found for it
  const std::vector<Run> runs = VisualRuns(chars);
  double size = style.size;
  // The layer's size is close to proportional to the type size: a round or two settle it.
  for (;;) {
    if (!SetAtSize(chars, runs, style, *face, size, layer, error)) return false;
    const double w = layer.pixels.m_nWidth, h = layer.pixels.m_nHeight;
    const double fit = std::min(maxWidth > 0 ? maxWidth / w : 1.0, maxHeight > 0 ? maxHeight / h : 1.0);
    if (fit >= 1 || size <= 1) return true;
    size *= std::min(fit, 0.995);  // smaller every round, so the rounds end
  }
}

unsigned long GlyphsRasterised() { return glyphsRasterised; }
