#include "Title.h"

#include "Png.h"
#include "Shapes.h"

namespace {

void DrawLowerThird(CKQBuffer& layer) {
  layer.Create(kFrameWidth, kFrameHeight, BUFFER_FLAG_MMX);
  const RECT box = kLowerThirdBox;
  FillRoundRect(layer, box, 28, 0xB40A1A3C);                      // translucent navy box
  FillRoundRect(layer, RECT{box.left, box.top, box.left + 18, box.bottom}, 9, 0xFFFFB000);  // accent bar
  FillCircle(layer, box.right - 90, (box.top + box.bottom) / 2, 52, 0xE0FFB000);
  FillCircle(layer, box.right - 90, (box.top + box.bottom) / 2, 36, 0xFF0A1A3C);
  DrawBlockText(layer, box.left + 60, box.top + 28, 9, "KQCOMMON ON AIR", 0xFFFFFFFF);
  DrawBlockText(layer, box.left + 62, box.top + 112, 5, "LIVE TITLING - 1920 X 1080 INTERLACED", 0xE0C8D8FF);
}

void DrawLogo(CKQBuffer& logo) {
  logo.Create(96, 96, BUFFER_FLAG_MMX);
  FillCircle(logo, 48, 48, 46, 0xFFFFFFFF);
  FillCircle(logo, 48, 48, 40, 0xFFD0202A);
  DrawBlockText(logo, 48 - BlockTextWidth(4, "KQ") / 2, 48 - 14, 4, "KQ", 0xFFFFFFFF);
}

void DrawTag(CKQBuffer& tag, CKQBuffer& dot) {
  tag.Create(260, 64, BUFFER_FLAG_MMX);
  FillRoundRect(tag, RECT{0, 0, 260, 64}, 14, 0xC8000000);
  DrawBlockText(tag, 56, 18, 4, "LIVE", 0xFFFFFFFF);
  DrawBlockText(tag, 56 + BlockTextWidth(4, "LIVE ") + 4, 18, 4, "HD", 0xFFFFB000);
  dot.Create(20, 20, BUFFER_FLAG_MMX);
  FillCircle(dot, 10, 10, 9, 0xFFFF2020);
}

}  // namespace

bool BuildLayers(const TitleSources& sources, TitleLayers& layers, std::string& error) {
  const std::string& backgroundPng = sources.backgroundPng;
  const std::string& lowerThirdPng = sources.lowerThirdPng;
  layers.background.Create(kFrameWidth, kFrameHeight, BUFFER_FLAG_MMX);
  if (sources.transparent) {
    // Every layer is then mixed onto alpha 0 and the table mix leaves the layers' own coverage.
    layers.background.ClearAll(0x00000000, nullptr, FIELD_BOTH);
  } else if (backgroundPng.empty()) {
    layers.background.ColorBar(nullptr);
  } else {
    CKQBuffer picture;
    if (!LoadPng(backgroundPng, picture, error)) {
      error = backgroundPng + ": " + error;
      return false;
    }
    layers.background.ClearAll(0xFF000000, nullptr, FIELD_BOTH);
    layers.background.StretchBlt(0, 0, kFrameWidth, kFrameHeight, &picture, 0, 0, -1, -1, BLT_COPY, 255, nullptr,
                                 FIELD_BOTH);
  }
  if (lowerThirdPng.empty()) {
    DrawLowerThird(layers.lowerThird);
  } else {
    CKQBuffer picture;
    if (!LoadPng(lowerThirdPng, picture, error)) {
      error = lowerThirdPng + ": " + error;
      return false;
    }
    layers.lowerThird.Create(kFrameWidth, kFrameHeight, BUFFER_FLAG_MMX);
    layers.lowerThird.BitBlt(0, kFrameHeight - picture.m_nHeight, &picture, 0, 0, -1, -1, BLT_COPY, 255, nullptr,
                             FIELD_BOTH);
  }
  DrawLogo(layers.logo);
  DrawTag(layers.tag, layers.tagDot);
  return true;
}

FieldFades FadesOfFrame(int index, int count) {
  const int fields = 2 * count - 1;  // the last two fields are both fully in
  auto at = [&](int field, int full) { return field >= fields ? full : full * (field + 1) / fields; };
  return FieldFades{at(2 * index, kLowerThirdFade), at(2 * index + 1, kLowerThirdFade), at(2 * index + 1, 255)};
}

void ComposeFrame(TitleLayers& layers, const FieldFades& fades, CKQBuffer& frame, CKQBuffer& program) {
  frame.BitBlt(0, 0, &layers.background, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
  frame.BitBlt(0, 0, &layers.lowerThird, 0, 0, -1, -1, BLT_MIX, fades.even, nullptr, FIELD_EVEN);
  frame.BitBlt(0, 0, &layers.lowerThird, 0, 0, -1, -1, BLT_MIX, fades.odd, nullptr, FIELD_ODD);
  frame.StretchBlt(kLogoRect.left, kLogoRect.top, kLogoRect.right, kLogoRect.bottom, &layers.logo, 0, 0, -1, -1,
                   BLT_MIX, fades.logo, nullptr, FIELD_BOTH);
  // The tag and its dot are built up in the frame, which serves as the background buffer; the
  // program output receives each intermediate composite.
  program.BitBlt(0, 0, &frame, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
  program.BitBltWithBk(kTagX, kTagY, &layers.tag, &frame, 0, 0, -1, -1, BLT_MIX, fades.logo, nullptr, FIELD_BOTH, 1);
  program.BitBltWithBk(kTagDotX, kTagDotY, &layers.tagDot, &frame, 0, 0, -1, -1, BLT_MIX, fades.logo, nullptr,
                       FIELD_BOTH, 1);
}
