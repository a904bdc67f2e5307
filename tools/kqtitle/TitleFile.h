// A title described in a TOML file: its layers in the order they are laid, each placed in units
// of the graphics-safe area and fading in over its own part of the sequence.
#pragma once

#include "Text.h"

#include <KQCommon/KQCommon.h>

#include <string>
#include <vector>

enum class LayerKind { kBox, kText, kLogo, kTag };
enum class Align { kLeft, kCentre, kRight };

// The part of the fade-in sequence (0: its first field, 1: its last) over which a layer comes in.
struct FadeIn {
  double from = 0;
  double to = 1;
};

struct DescribedLayer {
  LayerKind kind = LayerKind::kBox;
  std::string name;   // --title and --subtitle replace the text of the layers named so
  int line = 0;       // where the layer starts in its file
  RECT place{};       // frame pixels, inside the graphics-safe area
  FadeIn fade;
  DWORD colour = 0;   // the box, the tag's box or the logo's disc
  DWORD accent = 0;   // the logo's ring or the tag's dot
  int radius = 0;     // corner radius of a box or tag, pixels
  std::string image;  // a logo from an RGBA PNG instead of the drawn one
  std::string text;   // text, and the words of a logo or tag, with their style
  TextStyle style;
  Align align = Align::kLeft;
};

struct TitleDescription {
  std::vector<DescribedLayer> layers;
};

// Reads a description from `content`; `name` is the file it came from (relative pictures are
// found beside it). False, with "name:line: reason", for anything malformed.
bool ParseTitle(const std::string& content, const std::string& name, TitleDescription& title, std::string& error);
bool ReadTitleFile(const std::string& path, TitleDescription& title, std::string& error);
