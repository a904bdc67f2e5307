// The code-page conversions for the library's own use: the results of MultiByteToWideChar and
// WideCharToMultiByte (CodePage.h), except that running out of memory raises CMemoryException
// instead of reporting ERROR_NOT_ENOUGH_MEMORY, so that a text is never taken as empty or
// unconvertible for want of memory.
#pragma once

#include <KQCommon/platform/WinTypes.h>

int KQMultiByteToWideCharOrRaise(UINT codePage, DWORD flags, const char* src, int srcBytes, WCHAR* dst,
                                 int dstUnits);
int KQWideCharToMultiByteOrRaise(UINT codePage, const WCHAR* src, int srcUnits, char* dst, int dstBytes,
                                 const char* defaultChar, BOOL* usedDefault);
