// Process-wide video-standard settings shared by the library's callers.
#pragma once

#include <KQCommon/platform/WinTypes.h>

KQ_API int InitSystemDatas();
KQ_API int KQGetSystemType();
KQ_API void KQSetSystemType(int type);
KQ_API int KQGetSystemWidth();
KQ_API void KQSetSystemWidth(int width);
KQ_API int KQGetSystemHeight();
KQ_API void KQSetSystemHeight(int height);
KQ_API DWORD KQGetSystemBKColor();
KQ_API void KQSetSystemBKColor(DWORD colour);
KQ_API DWORD KQGetSystemSelColor();
KQ_API void KQSetSystemSelColor(DWORD colour);
// The border colour's setter is an overload of the getter's name.
KQ_API DWORD KQGetSystemBorderColor();
KQ_API void KQGetSystemBorderColor(DWORD colour);
