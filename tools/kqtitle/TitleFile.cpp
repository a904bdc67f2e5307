#include "TitleFile.h"

#include "Title.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace {

// A refusal, with the line of the node that caused it.
struct Refusal {
  int line;
  std::string reason;
};

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

[[noreturn]] void Refuse(const toml::node& node, const std::string& reason) { throw Refusal{LineOf(node), reason}; }

// The keys a table may have; anything else is most likely a misspelling.
void OnlyKeys(const toml::table& table, const std::set<std::string>& allowed, const std::string& where) {
  for (auto&& [key, value] : table)
    if (!allowed.count(std::string(key.str())))
      throw Refusal{static_cast<int>(key.source().begin.line),
                    "unknown key '" + std::string(key.str()) + "' in " + where};
}

double Number(const toml::node& node, const std::string& what, double low, double high) {
  const std::optional<double> v = node.is_number() ? node.value<double>() : std::nullopt;
  if (!v || !std::isfinite(*v) || *v < low || *v > high) {
    std::ostringstream range;
    range << what << " must be a number from " << low << " to " << high;
    Refuse(node, range.str());
  }
  return *v;
}

std::string String(const toml::node& node, const std::string& what) {
  const std::optional<std::string> v = node.value<std::string>();
  if (!node.is_string() || !v) Refuse(node, what + " must be a string");
  return *v;
}

// "#RRGGBB" (opaque) or "#AARRGGBB".
DWORD Colour(const toml::node& node, const std::string& what) {
  const std::string text = node.is_string() ? *node.value<std::string>() : "";
  const bool hex = text.size() > 1 && text[0] == '#' &&
                   text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
  if (!hex || (text.size() != 7 && text.size() != 9))
    Refuse(node, what + " must be a colour \"#RRGGBB\" or \"#AARRGGBB\"");
  const DWORD value = static_cast<DWORD>(std::stoul(text.substr(1), nullptr, 16));
  return text.size() == 7 ? 0xFF000000 | value : value;
}

const toml::table& Table(const toml::node& node, const std::string& what) {
  if (!node.is_table()) Refuse(node, what + " must be a table { ... }");
  return *node.as_table();
}

const toml::node& Required(const toml::table& table, const char* key, const std::string& where) {
  if (const toml::node* node = table.get(key)) return *node;
  Refuse(table, where + " has no " + key);
}

// Safe-area units: x and widths are fractions of the graphics-safe area's width, y and heights
// (sizes, radii) of its height, from its top-left corner.
constexpr double kSafeWidth = kGraphicsSafe.right - kGraphicsSafe.left;
constexpr double kSafeHeight = kGraphicsSafe.bottom - kGraphicsSafe.top;

RECT Place(const toml::node& node) {
  const toml::table& t = Table(node, "place");
  OnlyKeys(t, {"x", "y", "width", "height"}, "place");
  const double x = Number(Required(t, "x", "place"), "x", 0, 1);
  const double y = Number(Required(t, "y", "place"), "y", 0, 1);
  const double w = Number(Required(t, "width", "place"), "width", 0, 1);
  const double h = Number(Required(t, "height", "place"), "height", 0, 1);
  if (w <= 0 || h <= 0) Refuse(node, "place has no area");
  constexpr double kSlack = 1e-9;
  if (x + w > 1 + kSlack || y + h > 1 + kSlack) Refuse(node, "place reaches outside the graphics-safe area");
  const auto px = [](double v, double scale, LONG origin) {
    return origin + static_cast<LONG>(std::lround(v * scale));
  };
  return RECT{px(x, kSafeWidth, kGraphicsSafe.left), px(y, kSafeHeight, kGraphicsSafe.top),
              px(x + w, kSafeWidth, kGraphicsSafe.left), px(y + h, kSafeHeight, kGraphicsSafe.top)};
}

FadeIn Fade(const toml::node& node) {
  const toml::array* a = node.as_array();
  if (!a || a->size() != 2) Refuse(node, "fade_in must be [from, to], fractions of the fade-in");
  FadeIn fade{Number((*a)[0], "fade_in's from", 0, 1), Number((*a)[1], "fade_in's to", 0, 1)};
  if (fade.from > fade.to) Refuse(node, "fade_in ends before it starts");
  return fade;
}

const std::set<std::string> kTextKeys{"text", "font", "lang", "size", "fill", "outline", "shadow", "align"};

// Lengths of outlines and shadows are in ems of the text's size.
void ReadText(const toml::table& t, DescribedLayer& layer, bool textRequired) {
  if (const toml::node* n = t.get("text")) layer.text = String(*n, "text");
  else if (textRequired) Refuse(t, "text layer has no text");
  TextStyle& s = layer.style;
  if (const toml::node* n = t.get("font")) s.font = String(*n, "font");
  if (const toml::node* n = t.get("lang")) s.lang = String(*n, "lang");
  if (const toml::node* n = t.get("size")) s.size = Number(*n, "size", 0.005, 1) * kSafeHeight;
  if (const toml::node* n = t.get("fill")) {
    if (const toml::array* a = n->as_array()) {
      if (a->size() != 2) Refuse(*n, "fill must be a colour or [top, bottom]");
      s.fillTop = Colour((*a)[0], "fill's top");
      s.fillBottom = Colour((*a)[1], "fill's bottom");
    } else {
      s.fillTop = s.fillBottom = Colour(*n, "fill");
    }
  }
  if (const toml::node* n = t.get("outline")) {
    const toml::table& o = Table(*n, "outline");
    OnlyKeys(o, {"width", "colour"}, "outline");
    s.outlineWidth = Number(Required(o, "width", "outline"), "outline width", 0, 0.5) * s.size;
    s.outlineColour = Colour(Required(o, "colour", "outline"), "outline colour");
  }
  if (const toml::node* n = t.get("shadow")) {
    const toml::table& o = Table(*n, "shadow");
    OnlyKeys(o, {"x", "y", "softness", "colour"}, "shadow");
    if (const toml::node* v = o.get("x")) s.shadowX = Number(*v, "shadow x", -1, 1) * s.size;
    if (const toml::node* v = o.get("y")) s.shadowY = Number(*v, "shadow y", -1, 1) * s.size;
    if (const toml::node* v = o.get("softness")) s.shadowSoftness = Number(*v, "shadow softness", 0, 1) * s.size;
    s.shadowColour = Colour(Required(o, "colour", "shadow"), "shadow colour");
  }
  if (const toml::node* n = t.get("align")) {
    const std::string align = String(*n, "align");
    if (align == "left") layer.align = Align::kLeft;
    else if (align == "centre" || align == "center") layer.align = Align::kCentre;
    else if (align == "right") layer.align = Align::kRight;
    else Refuse(*n, "align must be \"left\", \"centre\" or \"right\"");
  }
}

const std::set<std::string> kCommonKeys{"kind", "name", "place", "fade_in"};

std::set<std::string> With(std::set<std::string> keys, const std::set<std::string>& more,
                           std::initializer_list<const char*> own = {}) {
  keys.insert(more.begin(), more.end());
  keys.insert(own.begin(), own.end());
  return keys;
}

DescribedLayer ReadLayer(const toml::table& t, const std::filesystem::path& folder) {
  DescribedLayer layer;
  layer.line = LineOf(t);
  const std::string kind = String(Required(t, "kind", "a layer"), "kind");
  if (kind == "box") {
    layer.kind = LayerKind::kBox;
    OnlyKeys(t, With(kCommonKeys, {}, {"colour", "radius"}), "a box");
    layer.colour = Colour(Required(t, "colour", "a box"), "colour");
  } else if (kind == "text") {
    layer.kind = LayerKind::kText;
    OnlyKeys(t, With(kCommonKeys, kTextKeys), "a text layer");
    ReadText(t, layer, true);
  } else if (kind == "logo") {
    layer.kind = LayerKind::kLogo;
    OnlyKeys(t, With(kCommonKeys, kTextKeys, {"colour", "ring", "image"}), "a logo");
    if (const toml::node* n = t.get("image")) {
      layer.image = String(*n, "image");
      if (std::filesystem::path(layer.image).is_relative()) layer.image = (folder / layer.image).string();
    } else {
      layer.colour = Colour(Required(t, "colour", "a logo without an image"), "colour");
      if (const toml::node* n = t.get("ring")) layer.accent = Colour(*n, "ring");
      ReadText(t, layer, false);
    }
  } else if (kind == "tag") {
    layer.kind = LayerKind::kTag;
    OnlyKeys(t, With(kCommonKeys, kTextKeys, {"colour", "radius", "dot"}), "a tag");
    layer.colour = Colour(Required(t, "colour", "a tag"), "colour");
    if (const toml::node* n = t.get("dot")) layer.accent = Colour(*n, "dot");
    ReadText(t, layer, true);
  } else {
    Refuse(*t.get("kind"), "kind must be \"box\", \"text\", \"logo\" or \"tag\"");
  }
  if (const toml::node* n = t.get("name")) layer.name = String(*n, "name");
  layer.place = Place(Required(t, "place", "a layer"));
  if (const toml::node* n = t.get("radius"))
    layer.radius = static_cast<int>(std::lround(Number(*n, "radius", 0, 0.5) * kSafeHeight));
  if (const toml::node* n = t.get("fade_in")) layer.fade = Fade(*n);
  return layer;
}

}  // namespace

bool ParseTitle(const std::string& content, const std::string& name, TitleDescription& title, std::string& error) {
  try {
    const toml::table root = toml::parse(content, name);
    OnlyKeys(root, {"layer"}, "the title");
    const toml::node* layers = root.get("layer");
    if (!layers || !layers->is_array_of_tables()) throw Refusal{1, "the title has no [[layer]]"};
    title.layers.clear();
    for (const toml::node& node : *layers->as_array())
      title.layers.push_back(ReadLayer(*node.as_table(), std::filesystem::path(name).parent_path()));
    return true;
  } catch (const toml::parse_error& e) {
    error = name + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
  } catch (const Refusal& r) {
    error = name + ":" + std::to_string(r.line) + ": " + r.reason;
  }
  return false;
}

bool ReadTitleFile(const std::string& path, TitleDescription& title, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseTitle(content, path, title, error);
}
