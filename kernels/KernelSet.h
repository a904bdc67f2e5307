// One set of row kernels per instruction-set level, and the one place that picks the set in use.
// The exported entry points apply the rules that decide a whole call (count <= 0, a transparent
// colour behind the row, a fade out of range) once, so every member may assume count >= 1 and a
// call that writes. A vector set hands the pixels after its last full vector to the reference set.
#pragma once

#include <KQCommon/platform/WinTypes.h>

namespace kq_kernels {

struct KernelSet {
  void (*fastMemset)(DWORD* destination, DWORD value, int count);
  void (*fastMemcpy)(DWORD* destination, const DWORD* source, int count);
  void (*fastMemcpyWithFade)(DWORD* destination, const DWORD* source, int count, int fade);
  // Three-row mixes; any output address.
  void (*colorMix3)(const DWORD* bottom, const DWORD* top, DWORD* output, int count);
  void (*fadeColorMix3)(const DWORD* bottom, const DWORD* top, DWORD* output, DWORD fade,
                        int count);
  // Two-row mixes, in place.
  void (*colorMix2)(DWORD* destination, const DWORD* source, int count);
  void (*colorMix2Fade)(DWORD* destination, const DWORD* source, int count, int fade);
  void (*colorMix2Behind)(DWORD* destination, const DWORD* source, int count);
  void (*colorMix2FadeBehind)(DWORD* destination, const DWORD* source, int count, int fade);
  void (*colorMix4)(DWORD* destination, const DWORD* source, int count);  // count % 4 == 0
  void (*mixColorBehind)(DWORD* row, DWORD colour, int count);
  void (*mixSolidColorBehind)(DWORD* row, DWORD colour, int count);
  void (*mixColorInFront)(DWORD colour, DWORD* row, int count);
  // Composites that also write the background row.
  void (*colorMixWriteBack)(DWORD* background, const DWORD* source, DWORD* output, int count);
  void (*fadeColorMixWriteBack)(DWORD* background, const DWORD* source, DWORD* output, int fade,
                                int count);
  // Row scalers.
  void (*nearestScale)(DWORD* destination, const DWORD* line, const DWORD* table, int count);
  void (*nearestScaleFade)(DWORD* destination, const DWORD* line, const DWORD* table, int count,
                           int fade);
  void (*bilinearScale)(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,
                        int count, DWORD lowerWeight);
  void (*bilinearScaleFade)(DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,
                            int count, DWORD lowerWeight, int fade);
  // The two passes of the bilinear scaler apart, for a stretch that reuses scaled lines: each
  // channel of a line interpolated horizontally (the first pass), then two such lines blended
  // by the lower weight (the second pass; the lower line is not read for weight 0).
  void (*horizontalScale)(DWORD* destination, const DWORD* line, const DWORD* table, int count);
  void (*verticalBlend)(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                        DWORD lowerWeight);
  void (*verticalBlendFade)(DWORD* destination, const DWORD* upper, const DWORD* lower, int count,
                            DWORD lowerWeight, int fade);
};

extern const KernelSet kReferenceKernels;
#if defined(__x86_64__)
extern const KernelSet kSse2Kernels;
extern const KernelSet kAvx2Kernels;
#elif defined(__aarch64__)
extern const KernelSet kNeonKernels;
#endif

// The set chosen from the processor's features and the mask of KQSetKernelFeatures.
const KernelSet& ActiveKernels();

}  // namespace kq_kernels
