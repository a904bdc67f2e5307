/// @file
/// Conversion between ANSI code-page bytes and UTF-16, with the Windows results.
///
/// Each thread has an ANSI code page, the one CP_ACP stands for. Until a thread sets its own it
/// uses the process default, taken from the character set of the C library's current locale
/// when first needed: UTF-8 gives 65001, GBK/GB2312/GB18030 give 936, anything else 1252.
/// Supported code pages: 65001 (UTF-8), 936 (GBK), 1252 (Western) and the other single- and
/// double-byte "CP<n>" code pages the host's converter knows.
///
/// Unlike Windows, the ANSI code page is not a system setting: it follows the locale the
/// process has set (call `setlocale(LC_ALL, "")` before the first conversion to take the
/// user's) and may be changed per thread with KQSetThreadCodePage. The process default is fixed
/// at the first conversion and does not follow later locale changes. Conversion runs on the
/// host's iconv; the caller's buffer is written only when the whole result fits. Any thread may
/// convert at any time (each keeps its own converters).
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// The calling thread's ANSI code page: whatever KQSetThreadCodePage set, else the process
/// default. Also accepted wherever a code page is taken (the value 3, the thread's code page on
/// Windows, means the same here).
constexpr UINT CP_ACP = 0;
/// UTF-8 (65001).
constexpr UINT CP_UTF8 = 65001;

/// Flag of MultiByteToWideChar: fail on invalid input (ERROR_NO_UNICODE_TRANSLATION) instead of
/// replacing it. The five bytes that code page 1252 leaves without a character (0x81, 0x8D,
/// 0x8F, 0x90, 0x9D) are not invalid: they map to the control characters of the same value,
/// both ways, as on Windows.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;

/// Sets the calling thread's ANSI code page and returns the previous one; CP_ACP returns the
/// thread to the process default. An unsupported code page changes nothing and returns 0.
/// Other threads keep theirs. This is an addition of this library (Windows offers no per-thread
/// ANSI code page); every CString conversion and archive text of the thread follows it.
/// @param codePage a supported code page number, or CP_ACP.
/// @return the previous code page as a number (never CP_ACP); 0 when the code page is not
///         supported, and 0 with ERROR_NOT_ENOUGH_MEMORY when memory ran out while checking it.
KQ_API UINT KQSetThreadCodePage(UINT codePage);
/// The calling thread's ANSI code page as a number (65001, 936, 1252, ...; never CP_ACP).
KQ_API UINT KQGetThreadCodePage();

/// Converts bytes of a code page to UTF-16 units.
///
/// srcBytes negative (-1 or any other): the text is zero-terminated and the terminator is
/// converted too. dstUnits 0: nothing is written and the result is the number of units needed.
/// Otherwise the result is the number of units written, or 0 with GetLastError()
/// ERROR_INSUFFICIENT_BUFFER when they do not all fit (nothing is written then). Invalid bytes
/// become U+FFFD unless MB_ERR_INVALID_CHARS is given. Bad arguments and unsupported code pages
/// give 0 with ERROR_INVALID_PARAMETER; running out of memory gives 0 with
/// ERROR_NOT_ENOUGH_MEMORY.
/// @param codePage CP_ACP, CP_UTF8 or another supported code page.
/// @param flags 0 or MB_ERR_INVALID_CHARS; other bits are ignored.
/// @param src the bytes; null is a bad argument.
/// @param srcBytes byte count, or negative for a zero-terminated text; 0 is a bad argument (as on
///        Windows).
/// @param dst receives the units (no terminator is added unless one was converted); may be null
///        only with dstUnits 0.
/// @param dstUnits units available at `dst`; negative is a bad argument.
/// @return units written or needed, 0 on failure as above.
KQ_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, WCHAR* dst,
                               int dstUnits);

/// The reverse direction, with the same size and failure rules (srcUnits negative:
/// zero-terminated). A character the code page cannot hold, and an unpaired surrogate, become the
/// first byte of defaultChar (default '?') and set *usedDefault. For UTF-8 they become U+FFFD,
/// and defaultChar and usedDefault must be null.
///
/// No best-fit mapping is made (a character the code page lacks never becomes a similar one),
/// so `flags` changes nothing and is ignored.
/// @param codePage CP_ACP, CP_UTF8 or another supported code page.
/// @param flags ignored.
/// @param src the UTF-16 units; null, or a count of 0, is a bad argument (ERROR_INVALID_PARAMETER).
/// @param srcUnits unit count, or negative for a zero-terminated text.
/// @param dst receives the bytes; may be null only with dstBytes 0 (then the result is the
///        number of bytes needed).
/// @param dstBytes bytes available at `dst`; negative is a bad argument.
/// @param defaultChar the replacement: its first byte is used; null means '?'. Must be null for
///        UTF-8 (else ERROR_INVALID_PARAMETER).
/// @param usedDefault when not null, set to TRUE when a replacement was made and FALSE otherwise
///        (also when the result did not fit); must be null for UTF-8.
/// @return bytes written or needed; 0 with ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER or
///         ERROR_NOT_ENOUGH_MEMORY on failure.
KQ_API int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcUnits, char* dst,
                               int dstBytes, const char* defaultChar, BOOL* usedDefault);
