// Version of the library: the macros give the headers a program was built with, KQGetVersion the
// library it runs with. Programs built against one major version run with any library of that
// major version whose minor version is at least as high.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// The build reads these three lines for the package and file versions; keep their form.
#define KQCOMMON_VERSION_MAJOR 1
#define KQCOMMON_VERSION_MINOR 0
#define KQCOMMON_VERSION_PATCH 0

// One number per version that compares in version order: 0x00MMmmpp.
#define KQCOMMON_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
#define KQCOMMON_VERSION \
  KQCOMMON_MAKE_VERSION(KQCOMMON_VERSION_MAJOR, KQCOMMON_VERSION_MINOR, KQCOMMON_VERSION_PATCH)

// KQCOMMON_VERSION of the library that is loaded.
KQ_API DWORD KQGetVersion();
