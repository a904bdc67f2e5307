// The row kernels in vector form, written once over a vector type V of N 32-bit lanes (loads and
// stores at any address, lane-wise integer and single-precision arithmetic, a lane mask and a
// store of chosen lanes) that the including file defines for its instruction set, together with
// KQ_VECTOR_NAMESPACE, which gives the form its own symbols, and KQ_VECTOR_KERNELS, the name of the
// set it defines. The row scalers of the set are in their own files (kernels/VectorScalers.h).
//
// Every vector body leaves the pixels after its last full vector to the reference kernels. Nothing
// here calls an inline function of a header shared with the other forms: each form is compiled for
// its own instruction set, and the linker keeps only one copy of such a function.

namespace kq_kernels {
namespace KQ_VECTOR_NAMESPACE {
namespace {

using R = V::R;
constexpr int N = V::N;
constexpr int kAllLanes = (1 << N) - 1;

inline R Alpha(R pixels) { return V::Srli32<24>(pixels); }
inline R IsAlpha(R alphas, DWORD value) { return V::CmpEq32(alphas, V::Set1(value)); }

// (alpha * fade) >> 8, low 8 bits: the low 16 bits of the product decide it, which is what a
// 16-bit multiply of the alpha by the fade's low 16 bits yields.
inline R FadeAlphas(R alphas, R fade16) { return V::Srli32<8>(V::MulLo16(alphas, fade16)); }
inline R Fade16(DWORD fade) { return V::Set1(fade & 0xFFFFu); }
inline R WithAlphas(R pixels, R alphas) {
  return V::Or(V::And(pixels, V::Set1(kColourMask)), V::Slli32<24>(alphas));
}

// The two halves of a colour-mix entry: the top weight W in both 16-bit halves of each lane, and
// the result alpha A in bits 24-31.
struct Entry {
  R weights;
  R alpha;
};

// Colour-mix entries for a bottom (row) alpha i and a top (column) alpha j per lane, worked out
// rather than read: a table read per pixel costs more than this. With N = 255 (i + j) - i j,
// A = (N + 127) / 255 and W = round half up of
// 65025 j / N, except at bottom 68, top 180, where the table holds the 229 of its double-precision
// rounding of the tie 229.5 (the only quotient of exactly 229.5). The quotient is one IEEE
// single-precision division of exact operands (65025 j < 2^24), so it is the same on every
// processor; tests over all 65,536 pairs of alphas, in every rounding mode the host may have set,
// show that it gives the table's W.
inline Entry ComputedEntries(R i, R j) {
  const R sum = V::Add32(i, j);
  const R n = V::Sub32(V::Sub32(V::Slli32<8>(sum), sum), V::MulLo16(i, j));
  const auto nf = V::ToFloat(n);
  // N / 255 + 0.5 lies at least 0.5 / 255 from an integer, far beyond the rounding here.
  const R a = V::TruncToInt(V::MulAddF(nf, V::SetF(1.0f / 255.0f), V::SetF(0.5f)));
  // N = 0 only for two transparent alphas: 0 / 1 then gives W = 0.
  const auto quotient =
      V::DivF(V::MulF(V::ToFloat(j), V::SetF(65025.0f)), V::MaxF(nf, V::SetF(1.0f)));
  const R tie = V::CmpEqF(quotient, V::SetF(229.5f));  // -1 there
  const R w = V::Add32(V::TruncToInt(V::AddF(quotient, V::SetF(0.5f))), tie);
  return {V::Duplicate16(w), V::Slli32<24>(a)};
}

// Row 255 is (255, t) and needs no division: the common case of a layer over an opaque picture.
inline Entry Entries(R rowAlphas, R columnAlphas) {
  if (V::Mask(IsAlpha(rowAlphas, 255)) == kAllLanes)
    return {V::Duplicate16(columnAlphas), V::Set1(0xFF000000u)};
  return ComputedEntries(rowAlphas, columnAlphas);
}

// The table mix of the colour bytes in 16-bit lanes, bytes 0 and 2 in one register and bytes 1
// and 3 in another, so that W (in both halves of each lane) needs no rearranging:
// (bottom * 256 + (top - bottom) * W) mod 65536 >> 8 is exact, since the true value never
// exceeds 65,280. The alpha comes from the entry.
inline R MixByEntries(R bottom, R top, const Entry& entry) {
  const R evenMask = V::Set1(0x00FF00FFu);
  const R bEven = V::And(bottom, evenMask), tEven = V::And(top, evenMask);
  const R bOdd = V::Srli16<8>(bottom), tOdd = V::Srli16<8>(top);
  const R even = V::Srli16<8>(
      V::Add16(V::Slli16<8>(bEven), V::MulLo16(V::Sub16(tEven, bEven), entry.weights)));
  // Of the odd bytes only byte 1 is kept: the alpha byte comes from the entry.
  const R odd = V::And(V::Add16(V::And(bottom, V::Set1(0xFF00FF00u)),
                                V::MulLo16(V::Sub16(tOdd, bOdd), entry.weights)),
                       V::Set1(0x0000FF00u));
  return V::Or(V::Or(even, odd), entry.alpha);
}

// Writes the lanes of `write` (one mask bit a lane in `bits`) and nothing else.
inline void StoreWhere(DWORD* p, R value, R write, int bits) {
  if (bits == kAllLanes)
    V::Store(p, value);
  else if (bits)
    V::StoreLanes(p, value, write, bits);
}

// top over bottom, except where the top is transparent (the callers keep the bottom there).
inline R OverVisible(R bottom, R top) {
  const R topAlpha = Alpha(top), bottomAlpha = Alpha(bottom);
  const R takeTop = V::Or(IsAlpha(topAlpha, 255), IsAlpha(bottomAlpha, 0));
  return V::Select(takeTop, top, MixByEntries(bottom, top, Entries(bottomAlpha, topAlpha)));
}

inline R Over(R bottom, R top) {
  return V::Select(IsAlpha(Alpha(top), 0), bottom, OverVisible(bottom, top));
}

inline R FadedOver(R bottom, R top, R faded) {
  const R bottomAlpha = Alpha(bottom);
  const R mixed = MixByEntries(bottom, top, Entries(bottomAlpha, faded));
  const R result = V::Select(IsAlpha(bottomAlpha, 0), WithAlphas(top, faded), mixed);
  return V::Select(IsAlpha(faded, 0), bottom, result);
}

void FastMemset(DWORD* destination, DWORD value, int count) {
  if (count < N) return kReferenceKernels.fastMemset(destination, value, count);
  const R v = V::Set1(value);
  DWORD* const end = destination + count;
  // An unaligned vector at each end and aligned ones between; the overlapping words get the
  // same value twice.
  V::Store(destination, v);
  auto* p = reinterpret_cast<DWORD*>((reinterpret_cast<uintptr_t>(destination) + sizeof(R)) &
                                     ~uintptr_t{sizeof(R) - 1});
  for (; p + N <= end; p += N) V::StoreAligned(p, v);
  V::Store(end - N, v);
}

void FastMemcpy(DWORD* destination, const DWORD* source, int count) {
  if (destination != source) std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

void FastMemcpyWithFade(DWORD* destination, const DWORD* source, int count, int fade) {
  const R fade16 = Fade16(static_cast<DWORD>(fade) & 0xFFu);
  int k = 0;
  for (; k + N <= count; k += N) {
    const R s = V::Load(source + k);
    V::Store(destination + k, WithAlphas(s, FadeAlphas(Alpha(s), fade16)));
  }
  if (k < count) kReferenceKernels.fastMemcpyWithFade(destination + k, source + k, count - k, fade);
}

void ColorMix3(const DWORD* bottom, const DWORD* top, DWORD* output, int count) {
  int k = 0;
  for (; k + N <= count; k += N) {
    const R t = V::Load(top + k);
    const R ta = Alpha(t);
    if (V::Mask(IsAlpha(ta, 255)) == kAllLanes) {
      V::Store(output + k, t);
      continue;
    }
    const R b = V::Load(bottom + k);
    V::Store(output + k, V::Mask(IsAlpha(ta, 0)) == kAllLanes ? b : Over(b, t));
  }
  if (k < count) kReferenceKernels.colorMix3(bottom + k, top + k, output + k, count - k);
}

void FadeColorMix3(const DWORD* bottom, const DWORD* top, DWORD* output, DWORD fade, int count) {
  const R fade16 = Fade16(fade);
  int k = 0;
  for (; k + N <= count; k += N) {
    const R t = V::Load(top + k);
    const R b = V::Load(bottom + k);
    const R faded = FadeAlphas(Alpha(t), fade16);
    V::Store(output + k,
             V::Mask(IsAlpha(faded, 0)) == kAllLanes ? b : FadedOver(b, t, faded));
  }
  if (k < count) kReferenceKernels.fadeColorMix3(bottom + k, top + k, output + k, fade, count - k);
}

void ColorMix2(DWORD* destination, const DWORD* source, int count) {
  int k = 0;
  for (; k + N <= count; k += N) {
    const R s = V::Load(source + k);
    const R sa = Alpha(s);
    const R transparent = IsAlpha(sa, 0);
    const int skip = V::Mask(transparent);
    if (skip == kAllLanes) continue;
    if (V::Mask(IsAlpha(sa, 255)) == kAllLanes) {
      V::Store(destination + k, s);
      continue;
    }
    const R result = OverVisible(V::Load(destination + k), s);
    StoreWhere(destination + k, result, V::AndNot(transparent, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count) kReferenceKernels.colorMix2(destination + k, source + k, count - k);
}

void ColorMix2Fade(DWORD* destination, const DWORD* source, int count, int fade) {
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  int k = 0;
  for (; k + N <= count; k += N) {
    const R s = V::Load(source + k);
    const R faded = FadeAlphas(Alpha(s), fade16);
    const R invisible = IsAlpha(faded, 0);
    const int skip = V::Mask(invisible);
    if (skip == kAllLanes) continue;
    const R result = FadedOver(V::Load(destination + k), s, faded);
    StoreWhere(destination + k, result, V::AndNot(invisible, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count) kReferenceKernels.colorMix2Fade(destination + k, source + k, count - k, fade);
}

void ColorMix2Behind(DWORD* destination, const DWORD* source, int count) {
  int k = 0;
  for (; k + N <= count; k += N) {
    const R d = V::Load(destination + k);
    const R da = Alpha(d);
    const R opaque = IsAlpha(da, 255);
    if (V::Mask(opaque) == kAllLanes) continue;
    const R s = V::Load(source + k);
    const R sa = Alpha(s);
    const R keep = V::Or(opaque, IsAlpha(sa, 0));
    const int skip = V::Mask(keep);
    if (skip == kAllLanes) continue;
    const R mixed = MixByEntries(s, d, Entries(sa, da));
    const R result = V::Select(IsAlpha(da, 0), s, mixed);
    StoreWhere(destination + k, result, V::AndNot(keep, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count) kReferenceKernels.colorMix2Behind(destination + k, source + k, count - k);
}

void ColorMix2FadeBehind(DWORD* destination, const DWORD* source, int count, int fade) {
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  int k = 0;
  for (; k + N <= count; k += N) {
    const R d = V::Load(destination + k);
    const R da = Alpha(d);
    const R opaque = IsAlpha(da, 255);
    if (V::Mask(opaque) == kAllLanes) continue;
    const R s = V::Load(source + k);
    const R faded = FadeAlphas(Alpha(s), fade16);
    const R keep = V::Or(opaque, IsAlpha(faded, 0));
    const int skip = V::Mask(keep);
    if (skip == kAllLanes) continue;
    const R mixed = MixByEntries(s, d, Entries(faded, da));
    const R result = V::Select(IsAlpha(da, 0), WithAlphas(s, faded), mixed);
    StoreWhere(destination + k, result, V::AndNot(keep, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count)
    kReferenceKernels.colorMix2FadeBehind(destination + k, source + k, count - k, fade);
}

void ColorMix4(DWORD* destination, const DWORD* source, int count) {
  int k = 0;
  for (; k + N <= count; k += N) {
    const R s = V::Load(source + k);
    const R d = V::Load(destination + k);
    V::Store(destination + k, MixByEntries(d, s, Entries(Alpha(d), Alpha(s))));
  }
  if (k < count) kReferenceKernels.colorMix4(destination + k, source + k, count - k);
}

void MixColorBehind(DWORD* row, DWORD colour, int count) {
  const R c = V::Set1(colour);
  const R ca = Alpha(c);
  int k = 0;
  for (; k + N <= count; k += N) {
    const R p = V::Load(row + k);
    const R pa = Alpha(p);
    const R opaque = IsAlpha(pa, 255);
    const int skip = V::Mask(opaque);
    if (skip == kAllLanes) continue;
    const R mixed = MixByEntries(c, p, Entries(ca, pa));
    const R result = V::Select(IsAlpha(pa, 0), c, mixed);
    StoreWhere(row + k, result, V::AndNot(opaque, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count) kReferenceKernels.mixColorBehind(row + k, colour, count - k);
}

void MixSolidColorBehind(DWORD* row, DWORD colour, int count) {
  const R c = V::Set1(colour);
  int k = 0;
  for (; k + N <= count; k += N) {
    const R p = V::Load(row + k);
    const R pa = Alpha(p);
    const R opaque = IsAlpha(pa, 255);
    const int skip = V::Mask(opaque);
    if (skip == kAllLanes) continue;
    // An opaque colour behind: weight p of 256 for the pixel, alpha 255, no table.
    const Entry entry = {V::Duplicate16(pa), V::Set1(0xFF000000u)};
    const R result = V::Select(IsAlpha(pa, 0), c, MixByEntries(c, p, entry));
    StoreWhere(row + k, result, V::AndNot(opaque, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count) kReferenceKernels.mixSolidColorBehind(row + k, colour, count - k);
}

void MixColorInFront(DWORD colour, DWORD* row, int count) {
  const R c = V::Set1(colour);
  const R ca = Alpha(c);
  int k = 0;
  for (; k + N <= count; k += N) {
    const R p = V::Load(row + k);
    V::Store(row + k, MixByEntries(p, c, Entries(Alpha(p), ca)));
  }
  if (k < count) kReferenceKernels.mixColorInFront(colour, row + k, count - k);
}

void ColorMixWriteBack(DWORD* background, const DWORD* source, DWORD* output, int count) {
  int k = 0;
  for (; k + N <= count; k += N) {
    const R s = V::Load(source + k);
    const R b = V::Load(background + k);
    const R transparent = IsAlpha(Alpha(s), 0);
    const int skip = V::Mask(transparent);
    if (skip == kAllLanes) {
      V::Store(output + k, b);
      continue;
    }
    const R result = Over(b, s);
    V::Store(output + k, result);
    StoreWhere(background + k, result, V::AndNot(transparent, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count)
    kReferenceKernels.colorMixWriteBack(background + k, source + k, output + k, count - k);
}

void FadeColorMixWriteBack(DWORD* background, const DWORD* source, DWORD* output, int fade,
                           int count) {
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  int k = 0;
  for (; k + N <= count; k += N) {
    const R s = V::Load(source + k);
    const R b = V::Load(background + k);
    const R faded = FadeAlphas(Alpha(s), fade16);
    const R invisible = IsAlpha(faded, 0);
    const int skip = V::Mask(invisible);
    if (skip == kAllLanes) {
      V::Store(output + k, b);
      continue;
    }
    const R result = FadedOver(b, s, faded);
    V::Store(output + k, result);
    StoreWhere(background + k, result, V::AndNot(invisible, V::Set1(~0u)), ~skip & kAllLanes);
  }
  if (k < count)
    kReferenceKernels.fadeColorMixWriteBack(background + k, source + k, output + k, fade,
                                            count - k);
}

// The second pass of the bilinear scaler over two horizontally scaled lines: per byte
// (top x (255 - wv)) >> 8 + (bottom x wv) >> 8, which never exceeds 253. Even and odd bytes in
// 16-bit lanes; each product is at most 65,025.
inline R BlendLines(R top, R bottom, R upperWeight, R lowerWeight) {
  const R evenMask = V::Set1(0x00FF00FFu);
  auto blend = [&](R t, R b) {
    return V::Add16(V::Srli16<8>(V::MulLo16(t, upperWeight)),
                    V::Srli16<8>(V::MulLo16(b, lowerWeight)));
  };
  const R even = blend(V::And(top, evenMask), V::And(bottom, evenMask));
  const R odd = blend(V::Srli16<8>(top), V::Srli16<8>(bottom));
  return V::Or(even, V::Slli16<8>(odd));
}

template <bool kFade>
void VerticalBlendRows(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                       DWORD lowerWeight, int fade) {
  const DWORD wv = lowerWeight & 0xFFu;
  if (!wv) lower = upper;  // not read: it may lie below a one-line source
  const R upperWeight = V::Set1((255 - wv) * 0x00010001u), lowerWeights = V::Set1(wv * 0x00010001u);
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  int k = 0;
  for (; k + N <= count; k += N) {
    const R blended = BlendLines(V::Load(upper + k), V::Load(lower + k), upperWeight, lowerWeights);
    V::Store(destination + k, kFade ? WithAlphas(blended, FadeAlphas(Alpha(blended), fade16))
                                    : blended);
  }
  if (k == count) return;
  if (kFade)
    kReferenceKernels.verticalBlendFade(destination + k, upper + k, lower + k, count - k,
                                        lowerWeight, fade);
  else
    kReferenceKernels.verticalBlend(destination + k, upper + k, lower + k, count - k, lowerWeight);
}

void VerticalBlend(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                   DWORD lowerWeight) {
  VerticalBlendRows<false>(destination, upper, lower, count, lowerWeight, 0);
}

void VerticalBlendFade(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                       DWORD lowerWeight, int fade) {
  VerticalBlendRows<true>(destination, upper, lower, count, lowerWeight, fade);
}

}  // namespace
}  // namespace KQ_VECTOR_NAMESPACE

// Constant-initialised, so the set is complete before any static constructor runs.
const KernelSet KQ_VECTOR_KERNELS = {
    KQ_VECTOR_NAMESPACE::FastMemset,          KQ_VECTOR_NAMESPACE::FastMemcpy,
    KQ_VECTOR_NAMESPACE::FastMemcpyWithFade,  KQ_VECTOR_NAMESPACE::ColorMix3,
    KQ_VECTOR_NAMESPACE::FadeColorMix3,       KQ_VECTOR_NAMESPACE::ColorMix2,
    KQ_VECTOR_NAMESPACE::ColorMix2Fade,       KQ_VECTOR_NAMESPACE::ColorMix2Behind,
    KQ_VECTOR_NAMESPACE::ColorMix2FadeBehind, KQ_VECTOR_NAMESPACE::ColorMix4,
    KQ_VECTOR_NAMESPACE::MixColorBehind,      KQ_VECTOR_NAMESPACE::MixSolidColorBehind,
    KQ_VECTOR_NAMESPACE::MixColorInFront,     KQ_VECTOR_NAMESPACE::ColorMixWriteBack,
    KQ_VECTOR_NAMESPACE::FadeColorMixWriteBack, KQ_VECTOR_NAMESPACE::NearestScale,
    KQ_VECTOR_NAMESPACE::NearestScaleFade,    KQ_VECTOR_NAMESPACE::BilinearScale,
    KQ_VECTOR_NAMESPACE::BilinearScaleFade,   KQ_VECTOR_NAMESPACE::HorizontalScale,
    KQ_VECTOR_NAMESPACE::VerticalBlend,       KQ_VECTOR_NAMESPACE::VerticalBlendFade,
};

}  // namespace kq_kernels
