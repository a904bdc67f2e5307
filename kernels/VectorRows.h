// The walk of a row in vectors of N pixels, written once for every vector kernel: the vector body
// for each full vector, then the kernel's reference form for the pixels after the last one.
// Instantiated with each kernel's own lambdas, so no two forms (compiled for different
// instruction sets) ever share an instantiation.
#pragma once

#include <cstdint>

namespace kq_kernels {

// body(k) for k = 0, N, 2N, ... while k + N <= count, then rest(k, count - k) once if pixels
// remain.
template <int N, class Body, class Rest>
inline __attribute__((always_inline)) void ForEachVector(int count, Body body, Rest rest) {
  int k = 0;
  for (; k + N <= count; k += N) body(k);
  if (k < count) rest(k, count - k);
}

// As ForEachVector, with the vectors of a row of 64 vectors or more at the destination's vector
// boundaries: rest(0, n) first for the words before the first boundary (none where the row does
// not start on a word boundary). A store that straddles two cache lines costs more than one within
// a line, above all a masked one and a line that comes from memory; in a shorter row, more likely
// in the cache, the extra part costs more than the straddling stores it spares.
template <int N, class Body, class Rest>
inline __attribute__((always_inline)) void ForEachAlignedVector(const void* destination, int count,
                                                                Body body, Rest rest) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(destination);
  int k = 0;
  if (address % 4 == 0 && count >= 64 * N) {
    k = static_cast<int>((0 - address) / 4 % N);
    if (k > count) k = count;
    if (k) rest(0, k);
  }
  for (; k + N <= count; k += N) body(k);
  if (k < count) rest(k, count - k);
}

// ForEachAlignedVector where kAligned says, else ForEachVector.
template <bool kAligned, int N, class Body, class Rest>
inline __attribute__((always_inline)) void ForEachVectorOf(const void* destination, int count,
                                                           Body body, Rest rest) {
  if constexpr (kAligned)
    ForEachAlignedVector<N>(destination, count, body, rest);
  else
    ForEachVector<N>(count, body, rest);
}

// For a body that may decline groups: run(k) works vectors from k on and returns the index of the
// first one it left undone (a group it cannot read, or the partial group at the end); that group
// goes to rest(k, n) and the run resumes after it. The vector loop stays in `run`, free of calls
// that would push its constants out of registers (x86-64 keeps no vector register across a call).
template <int N, class Run, class Rest>
inline __attribute__((always_inline)) void ForEachVectorRun(int count, Run run, Rest rest) {
  for (int k = 0; k < count;) {
    k = run(k);
    if (k >= count) break;
    const int n = count - k < N ? count - k : N;
    rest(k, n);
    k += n;
  }
}

}  // namespace kq_kernels
