// The library's own module, recorded when the library is loaded.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// Instance handle of the shared object that holds the library (null before it was loaded).
HINSTANCE KQLibraryInstance();
