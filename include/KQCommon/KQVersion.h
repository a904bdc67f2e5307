/**
 * @file
 * Version of the library: the macros give the headers a program was built with, KQGetVersion the
 * library it runs with. Programs built against one major version run with any library of that
 * major version whose minor version is at least as high.
 */
#pragma once

#include <KQCommon/platform/WinTypes.h>

// The build reads these three lines for the package and file versions; keep their form.
/// Major version of the headers: a change breaks programs built against another one.
#define KQCOMMON_VERSION_MAJOR 1
/// Minor version of the headers: additions that keep the interface of the earlier ones.
#define KQCOMMON_VERSION_MINOR 0
/// Patch version of the headers: fixes only.
#define KQCOMMON_VERSION_PATCH 0

/// One number per version that compares in version order: 0x00MMmmpp.
#define KQCOMMON_MAKE_VERSION(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))
/// The version of the headers a program is built with, as KQCOMMON_MAKE_VERSION gives it.
#define KQCOMMON_VERSION \
  KQCOMMON_MAKE_VERSION(KQCOMMON_VERSION_MAJOR, KQCOMMON_VERSION_MINOR, KQCOMMON_VERSION_PATCH)

/// KQCOMMON_VERSION of the library that is loaded (may be newer than the headers' own); any
/// thread, no lock.
KQ_API DWORD KQGetVersion();
