// The row kernels in vector form, written once over a vector type V of N 32-bit lanes (loads and
// stores at any address, lane-wise integer and single-precision arithmetic, a lane mask and a
// store of chosen lanes) that the including file defines for its instruction set, together with
// KQ_FORM, the suffix of the form's names (kernels/KernelSet.h). The row scalers of the form are
// in their own files (kernels/VectorScalers.inl).
//
// KQ_OVER_KERNELS_ONLY, where the including file defines it, keeps only the kernels that lay a
// row over the destination (KQ_MASKED_STORE_KERNELS), for a form that serves those alone.
//
// Every vector body leaves the pixels after its last full vector to the reference form
// (ForEachVector). Each form is compiled for its own instruction set, and the linker keeps only
// one copy of an inline function with external linkage, so every helper called here has internal
// linkage (V, kernels/VectorPixels.h, kernels/ColorMixEntry.h) or is instantiated only with the
// form's own lambdas (kernels/VectorRows.h).

#include "kernels/ColorMixEntry.h"

#include <algorithm>

// The form that finishes a row of the over mixes after its last full vector: the reference, or
// the narrower vector form the including file names as KQ_TAIL_FORM (a wide vector leaves up to
// fifteen pixels, too many to leave to the pixel loop).
#if !defined(KQ_TAIL_FORM)
#define KQ_TAIL_FORM _Ref
#endif
#define KQ_TAIL_OF(name) KQ_PASTE(name, KQ_TAIL_FORM)

namespace kq_kernels {
namespace {

constexpr int kAllLanes = (1 << N) - 1;

// The two halves of a colour-mix entry: the top weight W in both 16-bit halves of each lane, and
// the result alpha A in bits 24-31.
using Entry = MixEntries<V>;

// Row 255 is (255, t) and needs no division: the common case of a layer over an opaque picture.
inline Entry Entries(R rowAlphas, R columnAlphas) {
  if (V::Mask(IsAlpha(rowAlphas, 255)) == kAllLanes)
    return {V::Duplicate16(columnAlphas), V::Set1(0xFF000000u)};
  return ComputedEntries<V>(rowAlphas, columnAlphas);
}

// Pixels as the table mix works on them: bytes 0 and 2 (even) and bytes 1 and 3 (odd), each in
// the low byte of a 16-bit lane.
struct Bytes16 {
  R even, odd;
};
inline Bytes16 SplitBytes(R pixels) {
  return {V::And(pixels, V::Set1(0x00FF00FFu)), V::Srli16<8>(pixels)};
}
inline R JoinBytes(const Bytes16& bytes) { return V::Or(bytes.even, V::Slli16<8>(bytes.odd)); }

// The table mix of the colour bytes in 16-bit lanes, bytes 0 and 2 in one register and bytes 1
// and 3 in another, so that W (in both halves of each lane) needs no rearranging:
// (bottom * 256 + (top - bottom) * W) mod 65536 >> 8 is exact, since the true value never
// exceeds 65,280. The alpha comes from the entry.
inline R MixBytesByEntries(R bottom, const Bytes16& top, const Entry& entry) {
  const Bytes16 b = SplitBytes(bottom);
  const R even = V::Srli16<8>(
      V::Add16(V::Slli16<8>(b.even), V::MulLo16(V::Sub16(top.even, b.even), entry.weights)));
  // Of the odd bytes only byte 1 is kept: the alpha byte comes from the entry.
  const R odd = V::And(V::Add16(V::And(bottom, V::Set1(0xFF00FF00u)),
                                V::MulLo16(V::Sub16(top.odd, b.odd), entry.weights)),
                       V::Set1(0x0000FF00u));
  return V::Or(V::Or(even, odd), entry.alpha);
}
inline R MixByEntries(R bottom, R top, const Entry& entry) {
  return MixBytesByEntries(bottom, SplitBytes(top), entry);
}

// Writes the lanes of `write` (one mask bit a lane in `bits`) and nothing else.
inline void StoreWhere(DWORD* p, R value, R write, int bits) {
  if (bits == kAllLanes)
    V::Store(p, value);
  else if (bits)
    V::StoreLanes(p, value, write, bits);
}

// As StoreWhere, for the lanes whose top bit is set in `write`, with the masked store of the form
// where it has one and kMasked asks for it (kernels/KernelSet.h: the kernels that store this way
// come in both kinds where the form has a masked store).
template <bool kMasked, class W = V>
inline void StoreLanesOf(DWORD* p, R value, R write) {
  if constexpr (kMasked && W::kMaskedStore)
    W::StoreMasked(p, value, write);
  else
    StoreWhere(p, value, write, W::Mask(write));
}

// The top bit of each lane set where its alpha (0 to 255) is not 0: the lanes StoreLanesOf writes
// where a transparent pixel leaves the destination word as it is.
inline R VisibleLanes(R alphas) { return V::Sub32(V::Set1(0), alphas); }

// top (its bytes and its alphas) over bottom, by the over rule's entries; kOpaqueTop: the top
// may be opaque.
template <bool kOpaqueTop = true>
inline R OverBytes(R bottom, const Bytes16& top, R topAlpha) {
  const R bottomAlpha = Alpha(bottom);
  if (V::AllSet(bottom, V::Set1(0xFF000000u))) {
    // Row 255: W = top alpha, and 256 for an opaque top.
    R weights = V::Duplicate16(topAlpha);
    if (kOpaqueTop) weights = V::Sub16(weights, IsAlpha(topAlpha, 255));
    return MixBytesByEntries(bottom, top, {weights, V::Set1(0xFF000000u)});
  }
  return MixBytesByEntries(bottom, top, ComputedEntries<V, true>(bottomAlpha, topAlpha));
}
inline R Over(R bottom, R top) { return OverBytes(bottom, SplitBytes(top), Alpha(top)); }

inline R FadedOver(R bottom, R top, R faded) {
  const R bottomAlpha = Alpha(bottom);
  const R mixed = MixByEntries(bottom, top, Entries(bottomAlpha, faded));
  const R result = V::Select(IsAlpha(bottomAlpha, 0), WithAlphas(top, faded), mixed);
  return V::Select(IsAlpha(faded, 0), bottom, result);
}

// The second pass of the bilinear scaler over two horizontally scaled lines: per byte
// (top x (255 - wv)) >> 8 + (bottom x wv) >> 8, which never exceeds 253. Each byte enters the
// high half of a 16-bit lane, as 256 x its value, so the high half of its product with the
// weight is the quotient: even bytes shifted up, odd bytes where they are.
inline Bytes16 BlendLineBytes(R top, R bottom, R upperWeight, R lowerWeight) {
  const R oddBytes = V::Set1(0xFF00FF00u);
  auto blend = [&](R t, R b) {
    return V::Add16(V::MulHiU16(t, upperWeight), V::MulHiU16(b, lowerWeight));
  };
  return {blend(V::Slli16<8>(top), V::Slli16<8>(bottom)),
          blend(V::And(top, oddBytes), V::And(bottom, oddBytes))};
}
inline R BlendLines(R top, R bottom, R upperWeight, R lowerWeight) {
  return JoinBytes(BlendLineBytes(top, bottom, upperWeight, lowerWeight));
}

// The weights of the second pass for the lower weight's low byte wv, in every 16-bit lane, and the
// lower line it reads: the upper one for wv = 0, as the lower line may lie below a one-line source.
struct SecondPass {
  const DWORD* lower;
  R upperWeights, lowerWeights;
};
inline SecondPass SecondPassOf(const DWORD* upper, const DWORD* lower, DWORD lowerWeight) {
  const DWORD wv = lowerWeight & 0xFFu;
  return {wv ? lower : upper, V::Set1((255 - wv) * 0x00010001u), V::Set1(wv * 0x00010001u)};
}

template <bool kFade>
void BlendRows(DWORD* destination, const DWORD* upper, const DWORD* lowerLine, int count,
               DWORD lowerWeight, int fade) {
  const SecondPass pass = SecondPassOf(upper, lowerLine, lowerWeight);
  const DWORD* const lower = pass.lower;
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  ForEachVector<N>(
      count,
      [&](int k) {
        const R blended = BlendLines(V::Load(upper + k), V::Load(lower + k), pass.upperWeights,
                                     pass.lowerWeights);
        V::Store(destination + k, kFade ? FadePixels(blended, fade16) : blended);
      },
      [&](int k, int n) {
        if (kFade)
          BiLinerBlendLinesWithFade_Ref(destination + k, upper + k, lower + k, n, lowerWeight,
                                        fade);
        else
          BiLinerBlendLines_Ref(destination + k, upper + k, lower + k, n, lowerWeight);
      });
}

// The second pass laid over the destination: each blended vector goes through MMX_ColorMixBuf's
// rule in registers, in the bytes the blend leaves it (no join and split between the two). A
// blended byte never exceeds 253, so no blended pixel is opaque.
template <bool kFade, bool kMaskedStores>
void BlendRowsOver(DWORD* destination, const DWORD* upper, const DWORD* lowerLine, int count,
                   DWORD lowerWeight, int fade) {
  const SecondPass pass = SecondPassOf(upper, lowerLine, lowerWeight);
  const DWORD* const lower = pass.lower;
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  const R alphaInOdd = V::Set1(0x00FF0000u);
  ForEachVector<N>(
      count,
      [&](int k) {
        PrefetchAheadToWrite(destination + k);
        Bytes16 s = BlendLineBytes(V::Load(upper + k), V::Load(lower + k), pass.upperWeights,
                                   pass.lowerWeights);
        if (kFade) s = SplitBytes(FadePixels(JoinBytes(s), fade16));
        if (V::NoneSet(s.odd, alphaInOdd)) return;
        const R alpha = V::Srli32<16>(s.odd);
        const R result = OverBytes<false>(V::Load(destination + k), s, alpha);
        StoreLanesOf<kMaskedStores>(destination + k, result, VisibleLanes(alpha));
      },
      [&](int k, int n) {
        if (kFade)
          KQ_TAIL_OF(BiLinerBlendLinesWithFadeOver)(destination + k, upper + k, lower + k, n,
                                                    lowerWeight, fade);
        else
          KQ_TAIL_OF(BiLinerBlendLinesOver)(destination + k, upper + k, lower + k, n,
                                            lowerWeight);
      });
}

}  // namespace

#if !defined(KQ_OVER_KERNELS_ONLY)
void KQ_FORM_OF(MMX_FastMemset)(DWORD* destination, DWORD value, int count) {
  if (count < N) return MMX_FastMemset_Ref(destination, value, count);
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

void KQ_FORM_OF(MMX_FastMemcpy)(DWORD* destination, const DWORD* source, int count) {
  if (destination != source) std::memcpy(destination, source, static_cast<size_t>(count) * 4);
}

// The words of a row before its first vector boundary: all of them where the row does not start
// on a word boundary (it has no vector boundary then).
inline int WordsBeforeVectorBoundary(const DWORD* row, int count) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(row);
  if (address % sizeof(DWORD)) return count;
  return std::min(count, static_cast<int>((-address % sizeof(R)) / sizeof(DWORD)));
}

// The words before the destination's first vector boundary and after its last one are stored as
// they are; the vectors between go around the caches.
void KQ_FORM_OF(StreamMemcpy)(DWORD* destination, const DWORD* source, int count) {
  int k = WordsBeforeVectorBoundary(destination, count);
  MMX_FastMemcpy_Ref(destination, source, k);
  for (; k + N <= count; k += N) V::StoreStreaming(destination + k, V::Load(source + k));
  MMX_FastMemcpy_Ref(destination + k, source + k, count - k);
}

void KQ_FORM_OF(StreamMemset)(DWORD* destination, DWORD value, int count) {
  const R v = V::Set1(value);
  int k = WordsBeforeVectorBoundary(destination, count);
  MMX_FastMemset_Ref(destination, value, k);
  for (; k + N <= count; k += N) V::StoreStreaming(destination + k, v);
  MMX_FastMemset_Ref(destination + k, value, count - k);
}

void KQ_FORM_OF(MMX_FastMemcpyWithFade)(DWORD* destination, const DWORD* source, int count,
                                        int fade) {
  const R fade16 = Fade16(static_cast<DWORD>(fade) & 0xFFu);
  ForEachVector<N>(
      count, [&](int k) { V::Store(destination + k, FadePixels(V::Load(source + k), fade16)); },
      [&](int k, int n) { MMX_FastMemcpyWithFade_Ref(destination + k, source + k, n, fade); });
}

// Written out rather than through ForEachVector: as a lambda body the compiler merges the
// opaque run's store with the blend's and loses the tight loop over opaque vectors (title rows
// 12-25 % slower).
void KQ_FORM_OF(MMX_ColorMixBufNotAlign)(const DWORD* bottom, const DWORD* top, DWORD* output,
                                         int count) {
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
  if (k < count) MMX_ColorMixBufNotAlign_Ref(bottom + k, top + k, output + k, count - k);
}

void KQ_FORM_OF(MMX_FadeColorMixBufNotAlign)(const DWORD* bottom, const DWORD* top, DWORD* output,
                                             DWORD fade, int count) {
  const R fade16 = Fade16(fade);
  ForEachVector<N>(
      count,
      [&](int k) {
        const R t = V::Load(top + k);
        const R b = V::Load(bottom + k);
        const R faded = FadeAlphas(Alpha(t), fade16);
        V::Store(output + k, V::Mask(IsAlpha(faded, 0)) == kAllLanes ? b : FadedOver(b, t, faded));
      },
      [&](int k, int n) {
        MMX_FadeColorMixBufNotAlign_Ref(bottom + k, top + k, output + k, fade, n);
      });
}

#endif  // !KQ_OVER_KERNELS_ONLY

namespace {

// The first n (below N) pixels of a row for ColorMixRows: by one vector where the form loads
// chosen lanes (the lanes past n read as transparent, so none of them is stored), else by the
// form that finishes a row.
template <bool kMaskedStores, class W = V>
inline void ColorMixPart(DWORD* destination, const DWORD* source, int n) {
  if constexpr (W::kPartialLoads) {
    const R s = W::LoadFirst(source, n);
    if (V::NoneSet(s, V::Set1(0xFF000000u))) return;
    const R result = Over(W::LoadFirst(destination, n), s);
    StoreLanesOf<kMaskedStores>(destination, result, VisibleLanes(Alpha(s)));
  } else {
    KQ_TAIL_OF(MMX_ColorMixBuf)(destination, source, n);
  }
}

// The two-row over mixes, storing chosen lanes as kMaskedStores says (StoreLanesOf). The
// destination is fetched ahead only past a vector that it is blended with (the faded mix: that
// shows at all): a layer transparent there (most of a title layer) leaves those destination lines
// unread, and fetching them anyway doubles the traffic of the row, while the destination under a
// soft layer still arrives in time.
template <bool kMaskedStores>
void ColorMixRows(DWORD* destination, const DWORD* source, int count) {
  const R alphaBits = V::Set1(0xFF000000u);
  // Aligned only where a row's first and last pixels cost one vector: by the reference form they
  // cost more than the straddling stores spared (a soft layer a quarter slower with AVX2).
  ForEachVectorOf<V::kPartialLoads, N>(
      destination, count,
      [&](int k) {
        PrefetchFarAhead(source + k);
        const R s = V::Load(source + k);
        if (V::NoneSet(s, alphaBits)) return;
        if (V::AllSet(s, alphaBits)) return V::Store(destination + k, s);
        PrefetchAheadToWrite(destination + k);
        const R result = Over(V::Load(destination + k), s);
        StoreLanesOf<kMaskedStores>(destination + k, result, VisibleLanes(Alpha(s)));
      },
      [&](int k, int n) { ColorMixPart<kMaskedStores>(destination + k, source + k, n); });
}

template <bool kMaskedStores>
void FadedColorMixRows(DWORD* destination, const DWORD* source, int count, int fade) {
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  ForEachVector<N>(
      count,
      [&](int k) {
        PrefetchAhead(source + k);
        const R s = V::Load(source + k);
        const R faded = FadeAlphas(Alpha(s), fade16);
        if (V::Mask(IsAlpha(faded, 0)) == kAllLanes) return;
        PrefetchAheadToWrite(destination + k);
        const R result = FadedOver(V::Load(destination + k), s, faded);
        StoreLanesOf<kMaskedStores>(destination + k, result, VisibleLanes(faded));
      },
      [&](int k, int n) {
        KQ_TAIL_OF(MMX_ColorMixBufWithFade)(destination + k, source + k, n, fade);
      });
}

}  // namespace

void KQ_FORM_OF(MMX_ColorMixBuf)(DWORD* destination, const DWORD* source, int count) {
  ColorMixRows<true>(destination, source, count);
}

void KQ_FORM_OF(MMX_ColorMixBufWithFade)(DWORD* destination, const DWORD* source, int count,
                                         int fade) {
  FadedColorMixRows<true>(destination, source, count, fade);
}

#if !defined(KQ_OVER_KERNELS_ONLY)
void KQ_FORM_OF(MMX_ColorMixBuf_Not)(DWORD* destination, const DWORD* source, int count) {
  ForEachVector<N>(
      count,
      [&](int k) {
        const R d = V::Load(destination + k);
        const R da = Alpha(d);
        const R opaque = IsAlpha(da, 255);
        if (V::Mask(opaque) == kAllLanes) return;
        const R s = V::Load(source + k);
        const R sa = Alpha(s);
        const R keep = V::Or(opaque, IsAlpha(sa, 0));
        const int skip = V::Mask(keep);
        if (skip == kAllLanes) return;
        const R mixed = MixByEntries(s, d, Entries(sa, da));
        const R result = V::Select(IsAlpha(da, 0), s, mixed);
        StoreWhere(destination + k, result, V::AndNot(keep, V::Set1(~0u)), ~skip & kAllLanes);
      },
      [&](int k, int n) { MMX_ColorMixBuf_Not_Ref(destination + k, source + k, n); });
}

void KQ_FORM_OF(MMX_ColorMixBufWithFade_Not)(DWORD* destination, const DWORD* source, int count,
                                             int fade) {
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  ForEachVector<N>(
      count,
      [&](int k) {
        const R d = V::Load(destination + k);
        const R da = Alpha(d);
        const R opaque = IsAlpha(da, 255);
        if (V::Mask(opaque) == kAllLanes) return;
        const R s = V::Load(source + k);
        const R faded = FadeAlphas(Alpha(s), fade16);
        const R keep = V::Or(opaque, IsAlpha(faded, 0));
        const int skip = V::Mask(keep);
        if (skip == kAllLanes) return;
        const R mixed = MixByEntries(s, d, Entries(faded, da));
        const R result = V::Select(IsAlpha(da, 0), WithAlphas(s, faded), mixed);
        StoreWhere(destination + k, result, V::AndNot(keep, V::Set1(~0u)), ~skip & kAllLanes);
      },
      [&](int k, int n) { MMX_ColorMixBufWithFade_Not_Ref(destination + k, source + k, n, fade); });
}

void KQ_FORM_OF(MMX_ColorMixBuf4)(DWORD* destination, const DWORD* source, int count) {
  ForEachVector<N>(
      count,
      [&](int k) {
        const R s = V::Load(source + k);
        const R d = V::Load(destination + k);
        V::Store(destination + k, MixByEntries(d, s, Entries(Alpha(d), Alpha(s))));
      },
      [&](int k, int n) { MMX_ColorMixBuf4_Ref(destination + k, source + k, n); });
}

void KQ_FORM_OF(MMX_MixColorToBK_RowFirst)(DWORD* row, DWORD colour, int count) {
  const R c = V::Set1(colour);
  const R ca = Alpha(c);
  ForEachVector<N>(
      count,
      [&](int k) {
        const R p = V::Load(row + k);
        const R pa = Alpha(p);
        const R opaque = IsAlpha(pa, 255);
        const int skip = V::Mask(opaque);
        if (skip == kAllLanes) return;
        const R mixed = MixByEntries(c, p, Entries(ca, pa));
        const R result = V::Select(IsAlpha(pa, 0), c, mixed);
        StoreWhere(row + k, result, V::AndNot(opaque, V::Set1(~0u)), ~skip & kAllLanes);
      },
      [&](int k, int n) { MMX_MixColorToBK_RowFirst_Ref(row + k, colour, n); });
}

void KQ_FORM_OF(MMX_MixColorToSolidBK)(DWORD* row, DWORD colour, int count) {
  const R c = V::Set1(colour);
  ForEachVector<N>(
      count,
      [&](int k) {
        const R p = V::Load(row + k);
        const R pa = Alpha(p);
        const R opaque = IsAlpha(pa, 255);
        const int skip = V::Mask(opaque);
        if (skip == kAllLanes) return;
        // An opaque colour behind: weight p of 256 for the pixel, alpha 255, no table.
        const Entry entry = {V::Duplicate16(pa), V::Set1(0xFF000000u)};
        const R result = V::Select(IsAlpha(pa, 0), c, MixByEntries(c, p, entry));
        StoreWhere(row + k, result, V::AndNot(opaque, V::Set1(~0u)), ~skip & kAllLanes);
      },
      [&](int k, int n) { MMX_MixColorToSolidBK_Ref(row + k, colour, n); });
}

void KQ_FORM_OF(MMX_MixColorToBK_ColourFirst)(DWORD colour, DWORD* row, int count) {
  const R c = V::Set1(colour);
  const R ca = Alpha(c);
  ForEachVector<N>(
      count,
      [&](int k) {
        const R p = V::Load(row + k);
        V::Store(row + k, MixByEntries(p, c, Entries(Alpha(p), ca)));
      },
      [&](int k, int n) { MMX_MixColorToBK_ColourFirst_Ref(colour, row + k, n); });
}

void KQ_FORM_OF(MMX_ColorMixBufWriteBack)(DWORD* background, const DWORD* source, DWORD* output,
                                          int count) {
  ForEachVector<N>(
      count,
      [&](int k) {
        const R s = V::Load(source + k);
        const R b = V::Load(background + k);
        const R transparent = IsAlpha(Alpha(s), 0);
        const int skip = V::Mask(transparent);
        if (skip == kAllLanes) return V::Store(output + k, b);
        const R result = Over(b, s);
        V::Store(output + k, result);
        StoreWhere(background + k, result, V::AndNot(transparent, V::Set1(~0u)), ~skip & kAllLanes);
      },
      [&](int k, int n) {
        MMX_ColorMixBufWriteBack_Ref(background + k, source + k, output + k, n);
      });
}

void KQ_FORM_OF(MMX_FadeColorMixBufWriteBack)(DWORD* background, const DWORD* source, DWORD* output,
                                              int fade, int count) {
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  ForEachVector<N>(
      count,
      [&](int k) {
        const R s = V::Load(source + k);
        const R b = V::Load(background + k);
        const R faded = FadeAlphas(Alpha(s), fade16);
        const R invisible = IsAlpha(faded, 0);
        const int skip = V::Mask(invisible);
        if (skip == kAllLanes) return V::Store(output + k, b);
        const R result = FadedOver(b, s, faded);
        V::Store(output + k, result);
        StoreWhere(background + k, result, V::AndNot(invisible, V::Set1(~0u)), ~skip & kAllLanes);
      },
      [&](int k, int n) {
        MMX_FadeColorMixBufWriteBack_Ref(background + k, source + k, output + k, fade, n);
      });
}

void KQ_FORM_OF(BiLinerBlendLines)(DWORD* destination, const DWORD* upper, const DWORD* lower,
                                   int count, DWORD lowerWeight) {
  BlendRows<false>(destination, upper, lower, count, lowerWeight, 0);
}

void KQ_FORM_OF(BiLinerBlendLinesWithFade)(DWORD* destination, const DWORD* upper,
                                           const DWORD* lower, int count, DWORD lowerWeight,
                                           int fade) {
  BlendRows<true>(destination, upper, lower, count, lowerWeight, fade);
}

#endif  // !KQ_OVER_KERNELS_ONLY

void KQ_FORM_OF(BiLinerBlendLinesOver)(DWORD* destination, const DWORD* upper, const DWORD* lower,
                                       int count, DWORD lowerWeight) {
  BlendRowsOver<false, true>(destination, upper, lower, count, lowerWeight, 0);
}

void KQ_FORM_OF(BiLinerBlendLinesWithFadeOver)(DWORD* destination, const DWORD* upper,
                                               const DWORD* lower, int count, DWORD lowerWeight,
                                               int fade) {
  BlendRowsOver<true, true>(destination, upper, lower, count, lowerWeight, fade);
}

#if defined(KQ_LANE_STORE_FORM)
// The kernels above that store chosen lanes, storing them one by one instead of by the form's
// masked store: the set for processors whose masked store is slow (kernels/Dispatch.cpp).
#define KQ_LANE_STORE_FORM_OF(name) KQ_PASTE(name, KQ_LANE_STORE_FORM)

void KQ_LANE_STORE_FORM_OF(MMX_ColorMixBuf)(DWORD* destination, const DWORD* source, int count) {
  ColorMixRows<false>(destination, source, count);
}

void KQ_LANE_STORE_FORM_OF(MMX_ColorMixBufWithFade)(DWORD* destination, const DWORD* source,
                                                    int count, int fade) {
  FadedColorMixRows<false>(destination, source, count, fade);
}

void KQ_LANE_STORE_FORM_OF(BiLinerBlendLinesOver)(DWORD* destination, const DWORD* upper,
                                                  const DWORD* lower, int count,
                                                  DWORD lowerWeight) {
  BlendRowsOver<false, false>(destination, upper, lower, count, lowerWeight, 0);
}

void KQ_LANE_STORE_FORM_OF(BiLinerBlendLinesWithFadeOver)(DWORD* destination, const DWORD* upper,
                                                          const DWORD* lower, int count,
                                                          DWORD lowerWeight, int fade) {
  BlendRowsOver<true, false>(destination, upper, lower, count, lowerWeight, fade);
}
#endif

}  // namespace kq_kernels
