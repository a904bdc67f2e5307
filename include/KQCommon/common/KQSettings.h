/**
 * @file
 * Process-wide video-standard settings shared by the library's callers: the system type, the
 * raster width and height, and three colours (background, selection, border).
 *
 * The library only stores them: it never reads them itself, draws nothing with the colours and
 * persists nothing. Each value is read and written from any thread without a lock as one 32-bit
 * access, so a reader sees an old or a new value, never a torn one; KQSetSystemType writes type,
 * width and height one after another, and another thread may see them change one at a time.
 *
 * Before InitSystemDatas every setting is 0 except the background colour, 0x343434.
 */
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// Sets the defaults: type 0, 720 x 576, background 0x343434, selection 0x0066FF, border
/// 0xC2C2C2. Calling it again resets them.
/// @return 1.
KQ_API int InitSystemDatas();
/// The system type last stored (0 before InitSystemDatas).
KQ_API int KQGetSystemType();
/// Stores the system type, a bare number, and for a type in this table also the raster:
/// 0: 720 x 576 (625 lines); 1, 2: 720 x 486 (525 lines); 3 to 8: 1920 x 1080; 9 to 13:
/// 1280 x 720. Any other value (14, -1, ...) is stored as it is and leaves width and height
/// unchanged. Nothing is validated.
KQ_API void KQSetSystemType(int type);
/// The raster width in pixels.
KQ_API int KQGetSystemWidth();
/// Stores the raster width as it is (no check; the type is not changed).
KQ_API void KQSetSystemWidth(int width);
/// The raster height in lines.
KQ_API int KQGetSystemHeight();
/// Stores the raster height as it is (no check; the type is not changed).
KQ_API void KQSetSystemHeight(int height);
/// The background colour, as stored.
KQ_API DWORD KQGetSystemBKColor();
/// Stores the background colour unchanged (the library attaches no channel order to it).
KQ_API void KQSetSystemBKColor(DWORD colour);
/// The selection colour, as stored.
KQ_API DWORD KQGetSystemSelColor();
/// Stores the selection colour unchanged.
KQ_API void KQSetSystemSelColor(DWORD colour);
/// The border colour, as stored.
KQ_API DWORD KQGetSystemBorderColor();
/// Stores the border colour unchanged. The setter is an overload of the getter's name: there is
/// no KQSetSystemBorderColor.
KQ_API void KQGetSystemBorderColor(DWORD colour);
