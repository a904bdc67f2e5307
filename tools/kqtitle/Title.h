// The layers of the demonstration title and how one frame of it is composed.
#pragma once

#include <KQCommon/KQCommon.h>

#include <string>

struct TitleLayers {
  CKQBuffer background;  // full frame: colour bars or the user's picture
  CKQBuffer lowerThird;  // full frame, transparent but for the translucent box, accents and text
  CKQBuffer logo;        // small square, stretched onto the frame
  CKQBuffer tag;         // corner tag, built up in the background buffer
  CKQBuffer tagDot;      // the tag's "live" dot, laid onto the tag's composite
};

// Frame geometry of the layers (1920 x 1080).
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr RECT kLowerThirdBox{160, 800, 1760, 980};
constexpr RECT kLogoRect{1580, 70, 1840, 330};  // the logo is stretched to this rectangle
constexpr int kTagX = 80, kTagY = 70;
constexpr int kTagDotX = kTagX + 24, kTagDotY = kTagY + 22;
constexpr int kLowerThirdFade = 235;  // final global fade of the lower third

// What the user chose in place of the built-in layers.
struct TitleSources {
  std::string backgroundPng;  // a picture instead of the colour bars
  std::string lowerThirdPng;  // a picture instead of the built-in lower third
  bool transparent = false;   // a fully transparent background, so the alpha carries the graphics
};

// Builds the layers; false, with the reason, when a picture cannot be read.
bool BuildLayers(const TitleSources& sources, TitleLayers& layers, std::string& error);

// Fades of the two fields of frame `index` of a fade-in over `count` frames: the even field is
// the earlier one, the last frame is fully in.
struct FieldFades {
  int even;
  int odd;
  int logo;
};
FieldFades FadesOfFrame(int index, int count);

// Composes one frame: background, lower third field by field, stretched logo, then the tag built
// up in `frame` as the background buffer of BitBltWithBk with write-back. `program` receives the
// composite too.
void ComposeFrame(TitleLayers& layers, const FieldFades& fades, CKQBuffer& frame, CKQBuffer& program);
