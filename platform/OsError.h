// Host error numbers in the Windows shapes the class-library services report.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// The Windows error code for a host errno value.
DWORD KQWin32ErrorOf(int hostErrno);
// Sets the last error and returns FALSE, for the services that report failure by result.
BOOL KQFailWith(DWORD win32Error);
// The CFileException cause for a Windows error code.
int KQFileCauseOf(DWORD win32Error);
