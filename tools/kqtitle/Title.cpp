#include "Title.h"

#include "Png.h"
#include "Shapes.h"

#include <algorithm>
#include <cmath>

namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

TextStyle Scaled(TextStyle style, double k) {
  style.size *= k;
  style.outlineWidth *= k;
  style.shadowX *= k;
  style.shadowY *= k;
  style.shadowSoftness *= k;
  return style;
}

// Sets a layer's text, passing on a note about the face taken.
bool SetLayerText(const DescribedLayer& described, const TextStyle& style, int maxWidth, int maxHeight, TextLayer& text,
                  TitleLayers& layers, std::string& error) {
  if (!SetText(described.text, style, maxWidth, maxHeight, text, error)) {
    const std::string& name = described.name;
    error = "layer '" + (name.empty() ? "line " + std::to_string(described.line) : name) + "': " + error;
    return false;
  }
  std::vector<std::string>& notes = layers.notes;
  if (!text.face.note.empty() && std::find(notes.begin(), notes.end(), text.face.note) == notes.end())
    notes.push_back(text.face.note);
  return true;
}

bool BuildText(const DescribedLayer& described, BuiltLayer& out, TitleLayers& layers, std::string& error) {
  TextLayer text;
  const RECT& place = described.place;
  if (!SetLayerText(described, described.style, Width(place), Height(place), text, layers, error)) return false;
  const int w = text.pixels.m_nWidth, h = text.pixels.m_nHeight;
  // Across: the ink aligned in the place; down: the line (ascender to descender) centred in it.
  const int left = described.align == Align::kLeft     ? place.left
                   : described.align == Align::kRight  ? place.right - w
                                                  : place.left + (Width(place) - w) / 2;
  const double lineTop = place.top + (Height(place) - (text.ascender - text.descender)) / 2;
  const int top = static_cast<int>(std::lround(lineTop + text.ascender)) - text.originY;
  out.place = RECT{left, std::clamp(top, static_cast<int>(place.top), static_cast<int>(place.bottom) - h), 0, 0};
  out.place.right = out.place.left + w;
  out.place.bottom = out.place.top + h;
  out.pixels.Create(w, h, BUFFER_FLAG_MMX);
  out.pixels.BitBlt(0, 0, &text.pixels, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
  return true;
}

// The built-in logo: a ring, a disc and its letters, drawn at twice the size it is shown at so
// that the stretch onto the frame reduces it.
bool BuildLogo(const DescribedLayer& described, BuiltLayer& out, TitleLayers& layers, std::string& error) {
  out.place = described.place;
  if (!described.image.empty()) {
    if (LoadPng(described.image, out.pixels, error)) return true;
    error = described.image + ": " + error;
    return false;
  }
  const int size = 2 * std::min(Width(described.place), Height(described.place));
  out.pixels.Create(size, size, BUFFER_FLAG_MMX);
  const int ring = described.accent >> 24 ? std::max(2, size / 24) : 0;
  if (ring) FillCircle(out.pixels, size / 2, size / 2, size / 2 - 1, described.accent);
  FillCircle(out.pixels, size / 2, size / 2, size / 2 - 1 - ring, described.colour);
  if (described.text.empty()) return true;
  TextLayer text;
  const int room = size * 7 / 10;
  if (!SetLayerText(described, Scaled(described.style, 2), room, room, text, layers, error)) return false;
  out.pixels.BitBlt((size - text.pixels.m_nWidth) / 2, (size - text.pixels.m_nHeight) / 2, &text.pixels, 0, 0, -1,
                    -1, BLT_MIX, 255, nullptr, FIELD_BOTH);
  return true;
}

// The corner tag: a rounded box with its words; the dot is a layer of its own.
bool BuildTag(const DescribedLayer& described, BuiltLayer& out, TitleLayers& layers, std::string& error) {
  const int w = Width(described.place), h = Height(described.place);
  out.place = described.place;
  out.pixels.Create(w, h, BUFFER_FLAG_MMX);
  FillRoundRect(out.pixels, RECT{0, 0, w, h}, described.radius, described.colour);
  int textLeft = h / 3;
  if (described.accent >> 24) {
    const int radius = h * 19 / 100;
    out.dot.Create(2 * radius + 2, 2 * radius + 2, BUFFER_FLAG_MMX);
    FillCircle(out.dot, radius + 1, radius + 1, radius, described.accent);
    out.dotAt = POINT{described.place.left + h / 2 - radius - 1, described.place.top + h / 2 - radius - 1};
    textLeft = h;
  }
  TextLayer text;
  if (!SetLayerText(described, described.style, w - textLeft - h / 3, h * 8 / 10, text, layers, error)) return false;
  out.pixels.BitBlt(textLeft, (h - text.pixels.m_nHeight) / 2, &text.pixels, 0, 0, -1, -1, BLT_MIX, 255, nullptr,
                    FIELD_BOTH);
  return true;
}

bool BuildLayer(const DescribedLayer& described, BuiltLayer& out, TitleLayers& layers, std::string& error) {
  out.kind = described.kind;
  out.name = described.name;
  out.fade = described.fade;
  switch (described.kind) {
    case LayerKind::kBox:
      out.place = described.place;
      out.pixels.Create(Width(described.place), Height(described.place), BUFFER_FLAG_MMX);
      FillRoundRect(out.pixels, RECT{0, 0, Width(described.place), Height(described.place)}, described.radius,
                    described.colour);
      return true;
    case LayerKind::kText: return BuildText(described, out, layers, error);
    case LayerKind::kLogo: return BuildLogo(described, out, layers, error);
    case LayerKind::kTag: return BuildTag(described, out, layers, error);
  }
  return false;
}

// The user's texts, font and language in place of the description's.
bool Override(const TitleSources& sources, TitleDescription& title, std::string& error) {
  for (auto [name, text] : {std::pair{"title", &sources.title}, std::pair{"subtitle", &sources.subtitle}}) {
    if (text->empty()) continue;
    const auto layer = std::find_if(title.layers.begin(), title.layers.end(), [&](const DescribedLayer& l) {
      return l.name == name && l.kind == LayerKind::kText;
    });
    if (layer == title.layers.end()) {
      error = std::string("the title has no text layer named '") + name + "' for --" + name;
      return false;
    }
    layer->text = *text;
  }
  for (DescribedLayer& layer : title.layers) {
    if (layer.kind != LayerKind::kText) continue;
    if (!sources.font.empty()) layer.style.font = sources.font;
    if (!sources.lang.empty()) layer.style.lang = sources.lang;
  }
  return true;
}

bool BuildBackground(const TitleSources& sources, CKQBuffer& background, std::string& error) {
  background.Create(kFrameWidth, kFrameHeight, BUFFER_FLAG_MMX);
  if (sources.transparent) {
    // Every layer is then mixed onto alpha 0 and the table mix leaves the layers' own coverage.
    background.ClearAll(0x00000000, nullptr, FIELD_BOTH);
    return true;
  }
  if (sources.backgroundPng.empty()) {
    background.ColorBar(nullptr);
    return true;
  }
  CKQBuffer picture;
  if (!LoadPng(sources.backgroundPng, picture, error)) {
    error = sources.backgroundPng + ": " + error;
    return false;
  }
  background.ClearAll(0xFF000000, nullptr, FIELD_BOTH);
  background.StretchBlt(0, 0, kFrameWidth, kFrameHeight, &picture, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
  return true;
}

}  // namespace

bool BuildLayers(const TitleSources& sources, TitleLayers& layers, std::string& error) {
  TitleDescription title;
  const bool described = sources.titleFile.empty() ? ParseTitle(kDefaultTitle, "default.toml", title, error)
                                                   : ReadTitleFile(sources.titleFile, title, error);
  if (!described || !Override(sources, title, error) || !BuildBackground(sources, layers.background, error))
    return false;
  layers.layers.clear();
  layers.notes.clear();
  if (!sources.lowerThirdPng.empty()) {
    // The picture takes the place of the described boxes and text, at the safe area's bottom left.
    title.layers.erase(std::remove_if(title.layers.begin(), title.layers.end(),
                                      [](const DescribedLayer& l) {
                                        return l.kind == LayerKind::kBox || l.kind == LayerKind::kText;
                                      }),
                       title.layers.end());
    BuiltLayer& picture = layers.layers.emplace_back();
    picture.kind = LayerKind::kBox;
    if (!LoadPng(sources.lowerThirdPng, picture.pixels, error)) {
      error = sources.lowerThirdPng + ": " + error;
      return false;
    }
    picture.place = RECT{kGraphicsSafe.left, kGraphicsSafe.bottom - picture.pixels.m_nHeight,
                         kGraphicsSafe.left + picture.pixels.m_nWidth, kGraphicsSafe.bottom};
  }
  for (const DescribedLayer& described : title.layers)
    if (!BuildLayer(described, layers.layers.emplace_back(), layers, error)) return false;
  return true;
}

FieldFades FadesOfFrame(int index, int count) {
  const int fields = 2 * count - 1;  // the last two fields are both fully in
  auto at = [&](int field) { return field >= fields ? 1.0 : (field + 1.0) / fields; };
  return FieldFades{at(2 * index), at(2 * index + 1)};
}

int LayerFade(const FadeIn& fade, double progress) {
  if (fade.to <= fade.from) return progress >= fade.from ? 255 : 0;
  return static_cast<int>(std::lround(255 * std::clamp((progress - fade.from) / (fade.to - fade.from), 0.0, 1.0)));
}

void ComposeFrame(TitleLayers& layers, const FieldFades& fades, CKQBuffer& frame, CKQBuffer& program) {
  constexpr FIELD kFields[] = {FIELD_EVEN, FIELD_ODD};
  const auto fadeOf = [&](const BuiltLayer& layer, FIELD field) {
    return LayerFade(layer.fade, field == FIELD_EVEN ? fades.even : fades.odd);
  };
  frame.BitBlt(0, 0, &layers.background, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
  for (BuiltLayer& layer : layers.layers) {
    if (layer.kind == LayerKind::kTag) continue;
    for (FIELD field : kFields) {
      const RECT& at = layer.place;
      if (layer.kind == LayerKind::kLogo)
        frame.StretchBlt(at.left, at.top, at.right, at.bottom, &layer.pixels, 0, 0, -1, -1, BLT_MIX,
                         fadeOf(layer, field), nullptr, field);
      else
        frame.BitBlt(at.left, at.top, &layer.pixels, 0, 0, -1, -1, BLT_MIX, fadeOf(layer, field), nullptr, field);
    }
  }
  // Tags are built up in the frame, which serves as the background buffer; the program output
  // receives each intermediate composite.
  program.BitBlt(0, 0, &frame, 0, 0, -1, -1, BLT_COPY, 255, nullptr, FIELD_BOTH);
  for (BuiltLayer& layer : layers.layers) {
    if (layer.kind != LayerKind::kTag) continue;
    for (FIELD field : kFields) {
      program.BitBltWithBk(layer.place.left, layer.place.top, &layer.pixels, &frame, 0, 0, -1, -1, BLT_MIX,
                           fadeOf(layer, field), nullptr, field, 1);
      if (layer.dot.m_pBits)
        program.BitBltWithBk(layer.dotAt.x, layer.dotAt.y, &layer.dot, &frame, 0, 0, -1, -1, BLT_MIX,
                             fadeOf(layer, field), nullptr, field, 1);
    }
  }
}
