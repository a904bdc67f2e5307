// Host error numbers in the Windows shapes the class-library services report.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// The Windows error code for a host errno value.
DWORD KQWin32ErrorOf(int hostErrno);
// The CFileException cause for a Windows error code.
int KQFileCauseOf(DWORD win32Error);
