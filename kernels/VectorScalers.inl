// The row scalers in vector form, written once over the vector type V of the including file
// (kernels/VectorKernels.inl says what V offers) with KQ_FORM, the suffix of the form's names.
// The including file defines the two hooks where the instruction sets part ways:
//
//   NearestReader(table, count): made once a row; reader(line, table + j) gives the N pixels
//     that the entries from table[j] name.
//   BilinearGroups<kTwoLines, kFade, kHorizontal>(destination, table, j, count, lines, part,
//     fade): works groups of N pixels from j on while it can read their pixels and neighbours
//     within `part`, and returns the index of the first group it left undone. kHorizontal: the
//     first pass alone, which the lines' weights (256 and 0) also say.
//
// Pixel reads may take pixels that the reference does not, but only within the readable part of
// the line (kernels/VectorScalers.h). A group that would reach beyond it, and the pixels after the
// last group, go to the reference, which reads only what it uses: no neighbour of weight 0 and no
// lower line of weight 0.

namespace kq_kernels {
namespace {

template <bool kFade>
void NearestRow(DWORD* destination, const DWORD* line, const DWORD* table, int count, int fade) {
  const NearestReader read(table, count);
  const R fade16 = Fade16(static_cast<DWORD>(fade));
  ForEachVector<N>(
      count,
      [&](int j) {
        const R pixels = read(line, table + j);
        V::Store(destination + j, kFade ? FadePixels(pixels, fade16) : pixels);
      },
      [&](int j, int n) {
        if (kFade)
          LinerScalBufWithFade_Ref(destination + j, line, table + j, n, fade);
        else
          LinerScalBuf_Ref(destination + j, line, table + j, n);
      });
}

// kHorizontal: the first pass alone (one line of weight 256, so each value comes out as it is).
template <bool kTwoLines, bool kFade, bool kHorizontal = false>
void BilinearRow(DWORD* destination, const DWORD* table, int count, const ScaledLines<V>& lines,
                 int pitch, DWORD lowerWeight, int fade) {
  const ReadablePart part = ReadablePartOf(table, count, true);
  ForEachVectorRun<N>(
      count,
      [&](int j) {
        return BilinearGroups<kTwoLines, kFade, kHorizontal>(destination, table, j, count, lines,
                                                          part, fade);
      },
      [&](int j, int n) {
        if (kHorizontal)
          BiLinerScaleLine_Ref(destination + j, lines.upper, table + j, n);
        else if (kFade)
          MMX_BiLinerScalBufWithFade_Ref(destination + j, lines.upper, table + j, pitch, n,
                                         lowerWeight, fade);
        else
          MMX_BiLinerScalBuf_Ref(destination + j, lines.upper, table + j, pitch, n, lowerWeight);
      });
}

template <bool kFade>
void Bilinear(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch, int count,
              DWORD lowerWeight, int fade) {
  const DWORD wv = lowerWeight & 0xFFu;
  // A lower line of weight 0 is neither read nor worked out: it may lie below a one-line source.
  const ScaledLines<V> lines = {upper, wv ? upper + pitch : upper,
                                V::Set1((255 - wv) * 0x00010001u), V::Set1(wv * 0x00010001u)};
  if (wv)
    BilinearRow<true, kFade>(destination, table, count, lines, pitch, lowerWeight, fade);
  else
    BilinearRow<false, kFade>(destination, table, count, lines, pitch, lowerWeight, fade);
}

}  // namespace

void KQ_FORM_OF(LinerScalBuf)(DWORD* destination, const DWORD* line, const DWORD* table,
                              int count) {
  NearestRow<false>(destination, line, table, count, 0);
}

void KQ_FORM_OF(LinerScalBufWithFade)(DWORD* destination, const DWORD* line, const DWORD* table,
                                      int count, int fade) {
  NearestRow<true>(destination, line, table, count, fade);
}

void KQ_FORM_OF(MMX_BiLinerScalBuf)(DWORD* destination, const DWORD* upper, const DWORD* table,
                                    int pitch, int count, DWORD lowerWeight) {
  Bilinear<false>(destination, upper, table, pitch, count, lowerWeight, 0);
}

void KQ_FORM_OF(MMX_BiLinerScalBufWithFade)(DWORD* destination, const DWORD* upper,
                                            const DWORD* table, int pitch, int count,
                                            DWORD lowerWeight, int fade) {
  Bilinear<true>(destination, upper, table, pitch, count, lowerWeight, fade);
}

void KQ_FORM_OF(BiLinerScaleLine)(DWORD* destination, const DWORD* line, const DWORD* table,
                                  int count) {
  const ScaledLines<V> lines = {line, line, V::Set1(0x01000100u), V::Set1(0)};
  BilinearRow<false, false, true>(destination, table, count, lines, 0, 0, 0);
}

}  // namespace kq_kernels
