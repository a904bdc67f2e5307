// One set of row kernels per instruction-set level, and the one place that picks the set in use.
// The exported entry points apply the rules that decide a whole call (count <= 0, a transparent
// colour behind the row, a fade out of range) once, so every member may assume count >= 1 and a
// call that writes. A vector form hands the pixels after its last full vector to the reference
// form (kernels/VectorRows.h).
#pragma once

#include <KQCommon/platform/WinTypes.h>

// Every kernel of a set, once: its name (the exported function it serves; the two overloads of
// MMX_ColorMixBuf and of MMX_MixColorToBK are told apart as the exported names tell them apart)
// and its parameters. A form of kernel K is the function K_Ref, K_SSE2, K_AVX2 or K_NEON.
#define KQ_KERNELS(X)                                                                              \
  X(MMX_FastMemset, (DWORD* destination, DWORD value, int count))                                  \
  X(MMX_FastMemcpy, (DWORD* destination, const DWORD* source, int count))                          \
  X(MMX_FastMemcpyWithFade, (DWORD* destination, const DWORD* source, int count, int fade))        \
  X(StreamMemcpy, (DWORD* destination, const DWORD* source, int count))                            \
  X(StreamMemset, (DWORD* destination, DWORD value, int count))                                    \
  /* Three-row mixes, any output address: also MMX_ColorMixBuf and MMX_FadeColorMixBuf. */         \
  X(MMX_ColorMixBufNotAlign, (const DWORD* bottom, const DWORD* top, DWORD* output, int count))    \
  X(MMX_FadeColorMixBufNotAlign,                                                                   \
    (const DWORD* bottom, const DWORD* top, DWORD* output, DWORD fade, int count))                 \
  /* Two-row mixes, in place (the two over mixes in the list below). */                            \
  KQ_MASKED_STORE_KERNELS(X)                                                                       \
  X(MMX_ColorMixBuf_Not, (DWORD* destination, const DWORD* source, int count))                     \
  X(MMX_ColorMixBufWithFade_Not, (DWORD* destination, const DWORD* source, int count, int fade))   \
  X(MMX_ColorMixBuf4, (DWORD* destination, const DWORD* source, int count)) /* count % 4 == 0 */   \
  X(MMX_MixColorToBK_RowFirst, (DWORD* row, DWORD colour, int count))                              \
  X(MMX_MixColorToSolidBK, (DWORD* row, DWORD colour, int count))                                  \
  X(MMX_MixColorToBK_ColourFirst, (DWORD colour, DWORD* row, int count))                           \
  /* Composites that also write the background row. */                                             \
  X(MMX_ColorMixBufWriteBack, (DWORD* background, const DWORD* source, DWORD* output, int count))  \
  X(MMX_FadeColorMixBufWriteBack,                                                                  \
    (DWORD* background, const DWORD* source, DWORD* output, int fade, int count))                  \
  /* Row scalers. */                                                                               \
  X(LinerScalBuf, (DWORD* destination, const DWORD* line, const DWORD* table, int count))          \
  X(LinerScalBufWithFade,                                                                          \
    (DWORD* destination, const DWORD* line, const DWORD* table, int count, int fade))              \
  X(MMX_BiLinerScalBuf, (DWORD* destination, const DWORD* upper, const DWORD* table, int pitch,    \
                         int count, DWORD lowerWeight))                                            \
  X(MMX_BiLinerScalBufWithFade, (DWORD* destination, const DWORD* upper, const DWORD* table,       \
                                 int pitch, int count, DWORD lowerWeight, int fade))               \
  /* The two passes of the bilinear scaler apart (kernels/Kernels.h). */                           \
  X(BiLinerScaleLine, (DWORD* destination, const DWORD* line, const DWORD* table, int count))      \
  X(BiLinerBlendLines, (DWORD* destination, const DWORD* upper, const DWORD* lower, int count,     \
                        DWORD lowerWeight))                                                        \
  X(BiLinerBlendLinesWithFade, (DWORD* destination, const DWORD* upper, const DWORD* lower,        \
                                int count, DWORD lowerWeight, int fade))

// The kernels that leave transparent pixels unwritten by storing chosen lanes: the two-row over
// mixes, and the second bilinear pass laid over the destination row at once, as MMX_ColorMixBuf
// lays a row. A form with a masked store (AVX2) has each of them twice: by the masked store, and
// lane by lane (K_AVX2LaneStores) for processors whose masked store is slow.
#define KQ_MASKED_STORE_KERNELS(X)                                                                 \
  X(MMX_ColorMixBuf, (DWORD* destination, const DWORD* source, int count))                         \
  X(MMX_ColorMixBufWithFade, (DWORD* destination, const DWORD* source, int count, int fade))       \
  X(BiLinerBlendLinesOver, (DWORD* destination, const DWORD* upper, const DWORD* lower, int count, \
                            DWORD lowerWeight))                                                    \
  X(BiLinerBlendLinesWithFadeOver, (DWORD* destination, const DWORD* upper, const DWORD* lower,    \
                                    int count, DWORD lowerWeight, int fade))

#define KQ_PASTE_(a, b) a##b
#define KQ_PASTE(a, b) KQ_PASTE_(a, b)

namespace kq_kernels {

struct KernelSet {
#define KQ_KERNEL_MEMBER(name, parameters) void(*name) parameters;
  KQ_KERNELS(KQ_KERNEL_MEMBER)
#undef KQ_KERNEL_MEMBER
};

// The forms of every kernel, each defined in the files of its instruction set.
#define KQ_DECLARE_FORM(name, parameters) void KQ_PASTE(name, KQ_FORM) parameters;
#define KQ_FORM _Ref
KQ_KERNELS(KQ_DECLARE_FORM)
#undef KQ_FORM
#if defined(__x86_64__)
#define KQ_FORM _SSE2
KQ_KERNELS(KQ_DECLARE_FORM)
#undef KQ_FORM
#define KQ_FORM _AVX2
KQ_KERNELS(KQ_DECLARE_FORM)
#undef KQ_FORM
#define KQ_FORM _AVX2LaneStores
KQ_MASKED_STORE_KERNELS(KQ_DECLARE_FORM)
#undef KQ_FORM
#define KQ_FORM _AVX512
KQ_MASKED_STORE_KERNELS(KQ_DECLARE_FORM)
#undef KQ_FORM
#elif defined(__aarch64__)
#define KQ_FORM _NEON
KQ_KERNELS(KQ_DECLARE_FORM)
#undef KQ_FORM
#endif
#undef KQ_DECLARE_FORM

// Each set is filled from the list, so no member can take another's form:
//   #define KQ_FORM _SSE2
//   const KernelSet kSse2Kernels = {KQ_KERNELS(KQ_KERNEL_FORM)};
#define KQ_KERNEL_FORM(name, parameters) KQ_PASTE(name, KQ_FORM),

extern const KernelSet kReferenceKernels;
#if defined(__x86_64__)
extern const KernelSet kSse2Kernels;
extern const KernelSet kAvx2Kernels;
extern const KernelSet kAvx2LaneStoreKernels;  // kAvx2Kernels, its chosen lanes stored one by one
extern const KernelSet kAvx512Kernels;  // kAvx2Kernels, the over mixes on AVX-512 registers
#elif defined(__aarch64__)
extern const KernelSet kNeonKernels;
#endif

// The set chosen from the processor's features and the mask of KQSetKernelFeatures.
const KernelSet& ActiveKernels();

#if defined(__x86_64__)
// Whether the AVX2 masked store (vpmaskmovd to memory) is about as fast as a plain store, from the
// processor's maker and the EAX of its CPUID leaf 1: on Intel processors, and on AMD ones from
// family 1Ah; AMD's earlier cores run it as a long microcode sequence (some forty
// micro-operations, one store every twelve cycles). Other makers' processors store lane by lane.
enum class ProcessorMaker { kIntel, kAmd, kOther };
bool MaskedStoreIsFast(ProcessorMaker maker, unsigned leaf1Eax);
#endif

}  // namespace kq_kernels
