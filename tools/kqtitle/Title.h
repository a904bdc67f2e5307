// The layers of a title, built once from its description, and how one frame of it is composed.
#pragma once

#include "TitleFile.h"

#include <KQCommon/KQCommon.h>

#include <list>
#include <string>
#include <vector>

// Frame geometry (1920 x 1080, 16:9).
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
// The graphics-safe area of EBU R 95 (rev. 1, "Safe areas for 16:9 television production"; the
// same figures as ITU-R BT.1848-1): 90 % of the width and of the height, centred, so 5 % in from
// every edge. Its action-safe area is 93 % x 93 %. Every layer of a title lies inside it.
constexpr RECT kGraphicsSafe{96, 54, 1824, 1026};

// One layer as it is composed: boxes and text are blended at `place`, the logo is stretched to
// it, the tag is built up in the frame as the background buffer of a composite.
struct BuiltLayer {
  LayerKind kind;
  std::string name;
  CKQBuffer pixels;
  RECT place;      // where `pixels` goes in the frame (for the logo: the rectangle it is stretched to)
  FadeIn fade;
  CKQBuffer dot;   // the tag's "live" dot, laid over the tag's composite
  POINT dotAt{};
};

struct TitleLayers {
  CKQBuffer background;          // full frame: colour bars or the user's picture
  std::list<BuiltLayer> layers;  // in the order they are laid (a list: the buffers never move)
  std::vector<std::string> notes;  // fonts taken in place of those named, for the user
};

// What the user chose in place of the built-in title.
struct TitleSources {
  std::string backgroundPng;  // a picture instead of the colour bars
  std::string lowerThirdPng;  // a picture at the safe area's bottom left instead of the boxes and text
  bool transparent = false;   // a fully transparent background, so the alpha carries the graphics
  std::string titleFile;      // a title description instead of the built-in default
  std::string title, subtitle;  // texts of the layers named "title" and "subtitle"
  std::string font, lang;       // the font and language of every text
};

// The built-in title description (tools/kqtitle/titles/default.toml).
extern const char kDefaultTitle[];

// Builds the layers, setting every text once; false, with the reason, when a picture or the title
// file cannot be read.
bool BuildLayers(const TitleSources& sources, TitleLayers& layers, std::string& error);

// How far the fade-in has come at each field of frame `index` of `count`, 0 to 1: the even field
// is the earlier one, the last frame is fully in.
struct FieldFades {
  double even;
  double odd;
};
FieldFades FadesOfFrame(int index, int count);

// A layer's global fade (0-255) when the fade-in has come to `progress`.
int LayerFade(const FadeIn& fade, double progress);

// Composes one frame: the background, then every layer field by field with its own fade: boxes
// and text blended with BitBlt, the logo stretched with StretchBlt, the tag and its dot built up
// in `frame` as the background buffer of BitBltWithBk with write-back. `program` receives the
// composite.
void ComposeFrame(TitleLayers& layers, const FieldFades& fades, CKQBuffer& frame, CKQBuffer& program);
