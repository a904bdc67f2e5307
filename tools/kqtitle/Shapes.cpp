#include "Shapes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

namespace {

constexpr int kSamples = 4;  // 4 x 4 samples a pixel

// Renders `inside` over the rectangle with coverage-scaled alpha and blends it over `target`.
void PaintShape(CKQBuffer& target, const RECT& bounds, DWORD colour,
                const std::function<bool(double, double)>& inside) {
  const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (w <= 0 || h <= 0) return;
  CKQBuffer shape(w, h);
  const DWORD alpha = colour >> 24, rgb = colour & 0x00FFFFFF;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          hits += inside(bounds.left + x + (sx + 0.5) / kSamples, bounds.top + y + (sy + 0.5) / kSamples);
      const DWORD a = (alpha * static_cast<DWORD>(hits) + kSamples * kSamples / 2) / (kSamples * kSamples);
      shape.m_pBits[y * w + x] = a ? (a << 24) | rgb : 0;
    }
  }
  target.BitBlt(bounds.left, bounds.top, &shape, 0, 0, -1, -1, BLT_MIX, 255, nullptr, FIELD_BOTH);
}

// Rows of the 5 x 7 glyphs, '#' for a dot.
const char* GlyphRows(char c) {
  switch (c) {
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'B': return "#### #   ##   ##### #   ##   ##### ";
    case 'C': return " ### #   ##    #    #    #   # ### ";
    case 'D': return "#### #   ##   ##   ##   ##   ##### ";
    case 'E': return "######    #    #### #    #    #####";
    case 'F': return "######    #    #### #    #    #    ";
    case 'G': return " ### #   ##    # ####   ##   # ####";
    case 'H': return "#   ##   ##   #######   ##   ##   #";
    case 'I': return " ###   #    #    #    #    #   ### ";
    case 'J': return "  ###   #    #    # #  # #  #  ##  ";
    case 'K': return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L': return "#    #    #    #    #    #    #####";
    case 'M': return "#   ### ### # ##   ##   ##   ##   #";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'P': return "#### #   ##   ##### #    #    #    ";
    case 'Q': return " ### #   ##   ##   ## # ##  #  ## #";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'S': return " #####    #     ###     #    ##### ";
    case 'T': return "#####  #    #    #    #    #    #  ";
    case 'U': return "#   ##   ##   ##   ##   ##   # ### ";
    case 'V': return "#   ##   ##   ##   ##   # # #   #  ";
    case 'W': return "#   ##   ##   ## # ## # ## # # # # ";
    case 'X': return "#   ##   # # #   #   # # #   ##   #";
    case 'Y': return "#   ##   # # #   #    #    #    #  ";
    case 'Z': return "#####    #   #   #   #   #    #####";
    case '0': return " ### #   ##  ### # ###  ##   # ### ";
    case '1': return "  #   ##    #    #    #    #   ### ";
    case '2': return " ### #   #    #  ##  #   #    #####";
    case '3': return " ### #   #    #  ##     ##   # ### ";
    case '4': return "   #   ##  # # #  # #####   #    # ";
    case '5': return "######    ####     #    ##   # ### ";
    case '6': return " ### #    #    #### #   ##   # ### ";
    case '7': return "#####    #   #   #   #    #    #   ";
    case '8': return " ### #   ##   # ### #   ##   # ### ";
    case '9': return " ### #   ##   # ####    #    # ### ";
    case '.': return "                              ##   ";
    case '-': return "                ###                ";
    case ':': return "      ##   ##        ##   ##       ";
    default: return nullptr;
  }
}

bool Dot(const char* rows, int column, int row) {
  const int index = row * 5 + column;
  return rows && index < static_cast<int>(std::char_traits<char>::length(rows)) && rows[index] == '#';
}

}  // namespace

void FillRoundRect(CKQBuffer& target, const RECT& rect, int radius, DWORD colour) {
  const double r = radius;
  PaintShape(target, rect, colour, [&](double x, double y) {
    const double cx = std::clamp(x, rect.left + r, rect.right - r);
    const double cy = std::clamp(y, rect.top + r, rect.bottom - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  });
}

void FillCircle(CKQBuffer& target, int centreX, int centreY, int radius, DWORD colour) {
  const RECT bounds{centreX - radius - 1, centreY - radius - 1, centreX + radius + 1, centreY + radius + 1};
  PaintShape(target, bounds, colour, [&](double x, double y) {
    return (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY) <= double(radius) * radius;
  });
}

int BlockTextWidth(int dot, const std::string& text) {
  return static_cast<int>(text.size()) * 6 * dot - (text.empty() ? 0 : dot);
}

void DrawBlockText(CKQBuffer& target, int left, int top, int dot, const std::string& text, DWORD colour) {
  const RECT bounds{left, top, left + BlockTextWidth(dot, text), top + 7 * dot};
  const double inset = dot * 0.08, round = dot * 0.3;
  PaintShape(target, bounds, colour, [&](double x, double y) {
    const int cellX = static_cast<int>((x - left) / dot), cellY = static_cast<int>((y - top) / dot);
    const int glyph = cellX / 6, column = cellX % 6;
    if (glyph >= static_cast<int>(text.size()) || column == 5 || cellY > 6) return false;
    const char* rows = GlyphRows(static_cast<char>(std::toupper(static_cast<unsigned char>(text[glyph]))));
    if (!Dot(rows, column, cellY)) return false;
    // A dot joins its neighbours and rounds its free corners.
    const double fx = x - left - cellX * dot, fy = y - top - cellY * dot;
    const bool l = column > 0 && Dot(rows, column - 1, cellY), r = column < 4 && Dot(rows, column + 1, cellY);
    const bool u = cellY > 0 && Dot(rows, column, cellY - 1), d = cellY < 6 && Dot(rows, column, cellY + 1);
    const double x0 = l ? 0 : inset, x1 = r ? dot : dot - inset, y0 = u ? 0 : inset, y1 = d ? dot : dot - inset;
    if (fx < x0 || fx > x1 || fy < y0 || fy > y1) return false;
    const double cx = std::clamp(fx, x0 + (l ? 0 : round), x1 - (r ? 0 : round));
    const double cy = std::clamp(fy, y0 + (u ? 0 : round), y1 - (d ? 0 : round));
    const bool cornerX = (fx < x0 + round && !l) || (fx > x1 - round && !r);
    const bool cornerY = (fy < y0 + round && !u) || (fy > y1 - round && !d);
    return !(cornerX && cornerY) || (fx - cx) * (fx - cx) + (fy - cy) * (fy - cy) <= round * round;
  });
}
