// Text set in real type: a face found by fontconfig (or named by its file), the string put in
// display order by FriBiDi and shaped by HarfBuzz (kerning, ligatures, any script, either
// direction), the glyphs rasterised anti-aliased by FreeType. Each style (shadow, outline, face
// fill) is built into a layer of its own and the three are laid together with the library's
// blend, so a text layer is composed like any other title layer.
#pragma once

#include <KQCommon/KQCommon.h>

#include <string>
#include <vector>

// Lengths are in pixels of the frame.
struct TextStyle {
  std::string font = "DejaVu Sans";  // a fontconfig name ("DejaVu Sans:bold") or a font file's path
  std::string lang;                  // BCP 47 language ("en", "zh-cn"): shaping and face choice
  double size = 64;                  // pixels per em
  DWORD fillTop = 0xFFFFFFFF;        // face fill at the ascender and at the descender: a vertical
  DWORD fillBottom = 0xFFFFFFFF;     // gradient between them, flat when they are equal
  double outlineWidth = 0;           // 0: no outline
  DWORD outlineColour = 0xFF000000;
  double shadowX = 0, shadowY = 0;   // offset of the drop shadow
  double shadowSoftness = 0;         // standard deviation of the shadow's blur; 0: a hard shadow
  DWORD shadowColour = 0;            // alpha 0: no shadow
};

// The face a style's font name came to.
struct FaceChoice {
  std::string file;
  int index = 0;         // face within a collection (.ttc)
  std::string family;
  std::string note;      // why another face than the one named was taken; empty when none
};

// Finds the face for `font` that covers `text` in `lang`. A face other than the one named is
// taken with a note saying so; false, with the reason, only when no face at all can be had.
bool FindFace(const std::string& font, const std::string& lang, const std::string& text, FaceChoice& face,
              std::string& error);

struct PlacedGlyph {
  unsigned index;  // glyph index in the face
  double x, y;     // pen position from the layer's origin, y downwards
};

struct TextLayer {
  CKQBuffer pixels;  // the styled text, transparent around it
  int originX = 0;   // start of the baseline in `pixels`
  int originY = 0;
  double size = 0;   // pixels per em as set, after any shrinking to fit
  double ascender = 0, descender = 0;  // of the face at that size, descender negative
  std::vector<PlacedGlyph> glyphs;
  FaceChoice face;
};

// Sets `text` (UTF-8) in `style`, shrunk until the whole layer, outline and shadow included,
// fits `maxWidth` x `maxHeight` (0: no limit); never cut. False, with the reason, for text that
// is not UTF-8 or a face that cannot be read.
bool SetText(const std::string& text, const TextStyle& style, int maxWidth, int maxHeight, TextLayer& layer,
             std::string& error);

// Glyphs rasterised since the program started: composition renders none.
unsigned long GlyphsRasterised();
