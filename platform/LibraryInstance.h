// The instance handle of the library's own module. The library entry records it on process
// attach; the services that look for the library's folder (the path data file) read it here,
// so that no subsystem reaches up into the entry.
#pragma once

#include <KQCommon/platform/WinTypes.h>

void KQRecordLibraryInstance(HINSTANCE instance);
// Null before process attach.
HINSTANCE KQLibraryInstance();
