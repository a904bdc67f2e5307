/// @file
/// Symbol visibility of the library: everything is hidden unless marked KQ_API.
#pragma once

#if defined(KQCOMMON_BUILDING)
/// Marks a function or class exported by libKQCommon.so. While the library itself is built
/// (KQCOMMON_BUILDING defined) it gives the declaration default visibility; in a caller's build
/// it expands to nothing, since the library's symbols are then ordinary imports. It stands where
/// a Windows build would put its import and export declarations.
#define KQ_API __attribute__((visibility("default")))
#else
/// In a caller's build KQ_API expands to nothing: the library's symbols are ordinary imports.
#define KQ_API
#endif

/// Marks members of exported classes that stay inside the library: hidden, so a caller that
/// names one gets a link error rather than a dependency on an internal symbol.
#define KQ_HIDDEN __attribute__((visibility("hidden")))
