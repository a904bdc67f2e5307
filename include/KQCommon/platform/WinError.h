// Per-thread last-error value and the error codes the library reports through it.
#pragma once

#include <KQCommon/platform/WinTypes.h>

KQ_API DWORD GetLastError();
KQ_API void SetLastError(DWORD error);

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BUSY 170u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_DEVICE_NOT_CONNECTED 1167u
