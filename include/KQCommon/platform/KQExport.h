// Symbol visibility of the library: everything is hidden unless marked KQ_API.
#pragma once

#if defined(KQCOMMON_BUILDING)
#define KQ_API __attribute__((visibility("default")))
#else
#define KQ_API
#endif

// Members of exported classes that stay inside the library.
#define KQ_HIDDEN __attribute__((visibility("hidden")))
