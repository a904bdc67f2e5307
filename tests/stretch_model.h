// Plain reference models of the stretches and the composites with a background, written pixel by
// pixel from their rules, and the surfaces the tests draw on: pixel memory with guard words
// around it and columns between width and pitch, so that a comparison of the whole memory also
// shows writes outside the drawn rectangle.
#pragma once

#include <KQCommon/KQCommon.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace model {

// ---- Pixels -------------------------------------------------------------------------------------

inline DWORD Alpha(DWORD p) { return p >> 24; }
inline DWORD WithAlpha(DWORD p, DWORD a) { return (p & 0x00FFFFFFu) | (a << 24); }
inline DWORD FadedAlpha(DWORD a, int fade) { return ((a * static_cast<DWORD>(fade)) >> 8) & 0xFFu; }
inline DWORD Faded(DWORD p, int fade) { return WithAlpha(p, FadedAlpha(Alpha(p), fade)); }

// The table mix: entry (bottom alpha row, topAlpha column), colours of bottom and top.
inline DWORD TableMix(DWORD bottom, DWORD bottomAlpha, DWORD top, DWORD topAlpha) {
  const DWORD entry = lpdwColorMixCalTable[bottomAlpha * 256 + topAlpha];
  const DWORD a = entry >> 24, w = entry & 0xFFu;
  DWORD result = a << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const DWORD b = (bottom >> shift) & 0xFFu, t = (top >> shift) & 0xFFu;
    result |= ((b * (256 - w) + t * w) >> 8) << shift;
  }
  return result;
}

// top over bottom, with the shortcuts of the plain mixes.
inline DWORD Over(DWORD bottom, DWORD top) {
  if (Alpha(top) == 255) return top;
  if (Alpha(top) == 0) return bottom;
  if (Alpha(bottom) == 0) return top;
  return TableMix(bottom, Alpha(bottom), top, Alpha(top));
}

// Faded top over bottom.
inline DWORD OverFaded(DWORD bottom, DWORD top, int fade) {
  const DWORD t = FadedAlpha(Alpha(top), fade);
  if (t == 0) return bottom;
  if (Alpha(bottom) == 0) return WithAlpha(top, t);
  return TableMix(bottom, Alpha(bottom), top, t);
}

// The source behind the destination pixel d.
inline DWORD Behind(DWORD d, DWORD source) {
  if (Alpha(d) == 255) return d;
  if (Alpha(source) == 0) return d;
  if (Alpha(d) == 0) return source;
  return TableMix(source, Alpha(source), d, Alpha(d));
}

inline DWORD BehindFaded(DWORD d, DWORD source, int fade) {
  const DWORD t = FadedAlpha(Alpha(source), fade);
  if (t == 0) return d;
  if (Alpha(d) == 0) return WithAlpha(source, t);
  if (Alpha(d) == 255) return d;
  return TableMix(source, t, d, Alpha(d));
}

enum class FadeKind { kInvisible, kFaded, kFull };
inline FadeKind KindOf(int fade) {
  return fade == 0 ? FadeKind::kInvisible
                   : (fade >= 1 && fade <= 254 ? FadeKind::kFaded : FadeKind::kFull);
}

// ---- Surfaces -----------------------------------------------------------------------------------

constexpr int kGuard = 16;
constexpr DWORD kGuardWord = 0xDEADBEEFu;

// Pixel memory of pitch x height words with guard words before and after. A source made with
// guard 0 ends exactly at its last pixel, so a read past it is an address-sanitizer finding.
struct Surface {
  std::vector<DWORD> memory;
  KQBuffer record;
  int guard = kGuard;

  Surface() = default;
  Surface(int width, int height, int pitch, DWORD flags, int guardWords = kGuard)
      : guard(guardWords) {
    memory.assign(static_cast<size_t>(pitch) * height + 2 * guard, kGuardWord);
    record.m_nWidth = width;
    record.m_nHeight = height;
    record.m_nPitch = pitch;
    record.m_dwFlags = flags;
    record.m_pBits = memory.data() + guard;
  }
  Surface(const Surface& other) { *this = other; }
  Surface& operator=(const Surface& other) {
    memory = other.memory;
    record = other.record;
    guard = other.guard;
    record.m_pBits = memory.data() + guard;
    return *this;
  }
  DWORD& At(int64_t x, int64_t y) { return record.m_pBits[y * record.m_nPitch + x]; }
  DWORD At(int64_t x, int64_t y) const { return record.m_pBits[y * record.m_nPitch + x]; }
};

inline DWORD RandomPixel(std::mt19937& rng, int alphaMix) {
  DWORD p = rng();
  switch (alphaMix == 3 ? rng() % 3 : alphaMix) {
    case 0: return p & 0x00FFFFFFu;  // transparent
    case 1: return p | 0xFF000000u;  // opaque
    default: return p;
  }
}

// Fills every word of the surface (between width and pitch too) with random pixels.
inline void Randomize(Surface& s, std::mt19937& rng) {
  const int alphaMix = static_cast<int>(rng() % 4);
  DWORD* bits = s.record.m_pBits;
  for (size_t i = 0; i < static_cast<size_t>(s.record.m_nPitch) * s.record.m_nHeight; ++i)
    bits[i] = RandomPixel(rng, alphaMix);
}

// ---- Scale tables and scalers -------------------------------------------------------------------

inline std::vector<DWORD> ScaleTable(int ns, int nd, bool byteOffsets) {
  std::vector<DWORD> table(std::max(nd, 0));
  const double r = static_cast<double>(ns - 1) / nd;
  for (int i = 0; i < nd; ++i) {
    const double x = i * r;
    DWORD b = static_cast<DWORD>(x);
    if (static_cast<int>(b) >= ns) b = ns - 1;
    const DWORD w = static_cast<DWORD>((x - b) * 255.0) & 0xFFu;
    table[i] = (byteOffsets ? b * 4 : b) | (w << 16);
  }
  return table;
}

inline void AdjustLine(int row, DWORD& line) {
  if (row & 1) {
    if (line % 2 == 0 && line != 0) line -= 1;
  } else if (line & 1) {
    line -= 1;
  }
}

// Pixel (x, line) of the source, interpolated with its right neighbour by w and with the line below
// by wv; a neighbour of weight 0 is not read.
inline DWORD Bilinear(const Surface& src, int64_t x, int64_t line, DWORD w, DWORD wv) {
  const DWORD p0 = src.At(x, line), p1 = w ? src.At(x + 1, line) : 0;
  const DWORD q0 = wv ? src.At(x, line + 1) : 0, q1 = (w && wv) ? src.At(x + 1, line + 1) : 0;
  DWORD result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto byte = [shift](DWORD p) { return (p >> shift) & 0xFFu; };
    const DWORD top = (byte(p0) * (255 - w) + byte(p1) * w) >> 8;
    const DWORD bottom = (byte(q0) * (255 - w) + byte(q1) * w) >> 8;
    result |= std::min<DWORD>(((top * (255 - wv)) >> 8) + ((bottom * wv) >> 8), 255) << shift;
  }
  return result;
}

// ---- Stretch geometry ---------------------------------------------------------------------------

struct StretchArgs {
  LONG left, top, right, bottom;
  LONG srcLeft, srcTop, srcRight, srcBottom;
  DWORD mode;
  int fade;
  std::optional<RECT> clip;
  int field;
};

struct StretchPlan {
  int64_t dl, dt, dw, dh, sl, st, sw, sh, step;
};

// The drawn destination rectangle and the source part it shows; nullopt when nothing is drawn.
// srcRight and srcBottom of -1 must already be replaced.
inline std::optional<StretchPlan> PlanStretch(const KQBuffer& dst, const KQBuffer& src,
                                              const StretchArgs& a) {
  int64_t l = a.left, t = a.top, r = a.right, b = a.bottom;
  int64_t sl = a.srcLeft, st = a.srcTop, sr = a.srcRight, sb = a.srcBottom;
  // A destination of no extent has an empty visible rectangle.
  if (r - l <= 0 || b - t <= 0) return std::nullopt;
  const double xr = static_cast<double>(sr - sl) / static_cast<double>(r - l);
  const double yr = static_cast<double>(sb - st) / static_cast<double>(b - t);
  if (xr <= 0 || yr <= 0) return std::nullopt;
  if (!dst.m_pBits) return std::nullopt;
  int64_t vl = std::max<int64_t>(l, 0), vt = std::max<int64_t>(t, 0);
  int64_t vr = std::min<int64_t>(r, dst.m_nWidth), vb = std::min<int64_t>(b, dst.m_nHeight);
  if (vl >= vr || vt >= vb) return std::nullopt;
  if (a.clip) {
    if (a.clip->left >= a.clip->right || a.clip->top >= a.clip->bottom) return std::nullopt;
    vl = std::max<int64_t>(vl, a.clip->left);
    vt = std::max<int64_t>(vt, a.clip->top);
    vr = std::min<int64_t>(vr, a.clip->right);
    vb = std::min<int64_t>(vb, a.clip->bottom);
    if (vl >= vr || vt >= vb) return std::nullopt;
  }
  int64_t step = 2;
  if (a.field == FIELD_ODD && vt % 2 == 0)
    ++vt;
  else if (a.field == FIELD_EVEN && vt % 2 == 1)
    ++vt;
  else if (a.field == FIELD_BOTH)
    step = 1;
  if (vt >= vb) return std::nullopt;  // no line of the field remains
  if (l < vl) {
    sl += static_cast<int64_t>((vl - l) * xr);
    l = vl;
  }
  if (r > vr) {
    sr -= static_cast<int64_t>((r - vr) * xr);
    r = vr;
  }
  if (t < vt) {
    st += static_cast<int64_t>((vt - t) * yr);
    t = vt;
  }
  if (b > vb) {
    sb -= static_cast<int64_t>((b - vb) * yr);
    b = vb;
  }
  if (sl >= sr || st >= sb || sr < 0 || r < 0 || sb < 0 || b < 0) return std::nullopt;
  sl = std::max<int64_t>(sl, 0);
  st = std::max<int64_t>(st, 0);
  sr = std::min<int64_t>(sr, src.m_nWidth);
  sb = std::min<int64_t>(sb, src.m_nHeight);
  if (sl >= sr || st >= sb) return std::nullopt;
  if (sr - sl > 16384 || sb - st > 65536) return std::nullopt;  // beyond a scale table's reach
  return StretchPlan{l, t, r - l, b - t, sl, st, sr - sl, sb - st, step};
}

// The scaled (and, in the faded class, faded) pixel for drawn row d and column j.
struct ScaledSource {
  const Surface& src;
  const StretchPlan& p;
  std::vector<DWORD> tx, ty;
  bool forField;
  int fade;

  ScaledSource(const Surface& s, const StretchPlan& plan, bool field, int f)
      : src(s),
        p(plan),
        tx(ScaleTable(static_cast<int>(plan.sw), static_cast<int>(plan.dw), true)),
        ty(ScaleTable(static_cast<int>(plan.sh), static_cast<int>(plan.dh), false)),
        forField(field),
        fade(f) {}

  DWORD operator()(int64_t d, int64_t j) const {
    DWORD line = ty[d] & 0xFFFFu;
    const DWORD wv = ty[d] >> 16;
    if (forField) AdjustLine(static_cast<int>(d), line);
    const int64_t x = p.sl + (tx[j] & 0xFFFFu) / 4;
    const int64_t y = p.st + line;
    DWORD pixel = (p.dw == 1 || p.dh == 1) ? src.At(x, y) : Bilinear(src, x, y, tx[j] >> 16, wv);
    if (KindOf(fade) == FadeKind::kFaded) pixel = Faded(pixel, fade);
    return pixel;
  }
};

struct StretchOutcome {
  int result;
  int64_t dw = 0, dh = 0;  // extents the scale tables had to cover; 0 when none were built
};

// StretchBlt (forField false, rectangles of different size) or StretchBltForField.
inline StretchOutcome Stretch(Surface& dst, const Surface& src, StretchArgs a, bool forField) {
  if (!src.record.m_pBits) return {0};
  if (a.srcRight == -1) a.srcRight = src.record.m_nWidth;
  if (a.srcBottom == -1) a.srcBottom = src.record.m_nHeight;
  const auto plan = PlanStretch(dst.record, src.record, a);
  if (!plan) return {0};
  const StretchPlan& p = *plan;
  const FadeKind kind = KindOf(a.fade);
  const StretchOutcome done{1, p.dw, p.dh};
  if (kind == FadeKind::kInvisible && a.mode != BLT_COPY) return done;
  const ScaledSource scaled(src, p, forField, a.fade);
  for (int64_t d = 0; d < p.dh; d += p.step) {
    for (int64_t j = 0; j < p.dw; ++j) {
      DWORD& out = dst.At(p.dl + j, p.dt + d);
      if (kind == FadeKind::kInvisible) {
        out = 0;
      } else if (a.mode == BLT_COPY) {
        out = scaled(d, j);
      } else if (a.mode == BLT_MIX) {
        out = Over(out, scaled(d, j));
      } else {
        out = Behind(out, scaled(d, j));
      }
    }
  }
  return done;
}

// ---- Composites with a background ---------------------------------------------------------------

struct BkArgs {
  LONG x, y;
  LONG srcLeft, srcTop, srcRight, srcBottom;
  DWORD mode;
  int fade;
  std::optional<RECT> clip;
  int field;
  int writeBack;
};

inline bool IsBlendMode(DWORD mode) {
  return mode == BLT_COPY || mode == BLT_MIX || mode == BLT_MIX_NOT;
}

// _BitBltWithBk.
inline int BitBltWithBk(Surface& dst, const Surface& src, Surface& bk, BkArgs a) {
  if (!src.record.m_pBits || !bk.record.m_pBits) return 0;
  int64_t x = a.x, y = a.y, sl = a.srcLeft, st = a.srcTop;
  int64_t sr = a.srcRight == -1 ? src.record.m_nWidth : a.srcRight;
  int64_t sb = a.srcBottom == -1 ? src.record.m_nHeight : a.srcBottom;
  if (x < 0) {
    sl -= x;
    x = 0;
  }
  if (y < 0) {
    st -= y;
    y = 0;
  }
  if (sl < 0) {
    x -= sl;
    sl = 0;
  }
  if (st < 0) {
    y -= st;
    st = 0;
  }
  sr = std::min<int64_t>(sr, src.record.m_nWidth);
  sb = std::min<int64_t>(sb, src.record.m_nHeight);
  if (sl > sr || st > sb || sr < 0 || sb < 0) return 0;
  int64_t w = sr - sl, h = sb - st;
  const int64_t W = dst.record.m_nWidth, H = dst.record.m_nHeight;
  if (x + w > W) w = W - x;
  if (y + h > H) h = H - y;
  int64_t bl = 0, bt = 0, br = W, bb = H;
  if (a.clip) {
    bl = a.clip->left;
    bt = a.clip->top;
    br = a.clip->right;
    bb = a.clip->bottom;
  }
  if (bl >= br || bt >= bb || w <= 0 || h <= 0) return 0;
  const int64_t rl = std::max(bl, x), rt = std::max(bt, y);
  const int64_t rr = std::min(br, x + w), rb = std::min(bb, y + h);
  if (rl >= rr || rt >= rb) return 0;
  int64_t t = rt - y, step = 2;
  if (a.field == FIELD_ODD && (y + t) % 2 == 0)
    ++t;
  else if (a.field == FIELD_EVEN && (y + t) % 2 == 1)
    ++t;
  else if (a.field == FIELD_BOTH)
    step = 1;
  if (t >= rb - y) return 0;

  const FadeKind kind = KindOf(a.fade);
  if (kind != FadeKind::kInvisible && !IsBlendMode(a.mode)) return 1;
  for (; t < rb - y; t += step) {
    for (int64_t X = rl; X < rr; ++X) {
      DWORD& D = dst.At(X, y + t);
      DWORD& B = bk.At(X, y + t);
      const DWORD S = src.At(sl + X - x, st + t);
      DWORD result;
      if (kind == FadeKind::kInvisible) {
        result = a.mode == BLT_COPY ? 0 : B;
      } else if (a.mode == BLT_COPY) {
        result = kind == FadeKind::kFaded ? Faded(S, a.fade) : S;
      } else if (a.mode == BLT_MIX) {
        result = kind == FadeKind::kFaded ? OverFaded(B, S, a.fade) : Over(B, S);
      } else if (kind == FadeKind::kFaded) {
        result = BehindFaded(B, S, a.fade);
      } else {
        // Without write-back the three-row mix puts the source at the bottom; with it the
        // in-place mix lays the source behind the background row.
        result = a.writeBack ? Behind(B, S) : Over(S, B);
      }
      D = result;
      const bool backgroundAction = kind == FadeKind::kInvisible && a.mode != BLT_COPY;
      if (a.writeBack && !backgroundAction) B = result;
    }
  }
  return 1;
}

// StretchBltWithBk for rectangles of different size.
inline StretchOutcome StretchWithBk(Surface& dst, const Surface& src, Surface& bk, StretchArgs a,
                                    int writeBack) {
  if (!src.record.m_pBits || !bk.record.m_pBits) return {0};
  if (a.srcRight == -1) a.srcRight = src.record.m_nWidth;
  if (a.srcBottom == -1) a.srcBottom = src.record.m_nHeight;
  const auto plan = PlanStretch(dst.record, src.record, a);
  if (!plan) return {0};
  const StretchPlan& p = *plan;
  const StretchOutcome done{1, p.dw, p.dh};
  const FadeKind kind = KindOf(a.fade);
  if (kind == FadeKind::kInvisible) {
    if (a.mode == BLT_COPY) {
      for (int64_t d = 0; d < p.dh; d += p.step)
        for (int64_t j = 0; j < p.dw; ++j) dst.At(p.dl + j, p.dt + d) = 0;
    }
    return done;
  }
  if (!IsBlendMode(a.mode)) return done;
  const ScaledSource scaled(src, p, false, a.fade);
  for (int64_t d = 0; d < p.dh; d += p.step) {
    for (int64_t j = 0; j < p.dw; ++j) {
      DWORD& D = dst.At(p.dl + j, p.dt + d);
      DWORD& B = bk.At(p.dl + j, p.dt + d);
      const DWORD R = scaled(d, j);
      DWORD result;
      if (a.mode == BLT_COPY)
        result = R;
      else if (a.mode == BLT_MIX)
        result = Over(B, R);
      else
        result = writeBack ? Behind(B, R) : Over(R, B);
      D = result;
      if (writeBack) B = result;
    }
  }
  return done;
}

}  // namespace model
