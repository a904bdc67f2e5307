// Conversion between ANSI code-page bytes and UTF-16, with the Windows results.
//
// Each thread has an ANSI code page, the one CP_ACP stands for. Until a thread sets its own it
// uses the process default, taken from the character set of the C library's current locale
// when first needed: UTF-8 gives 65001, GBK/GB2312/GB18030 give 936, anything else 1252.
// Supported code pages: 65001 (UTF-8), 936 (GBK), 1252 (Western) and the other single- and
// double-byte "CP<n>" code pages the host's converter knows.
#pragma once

#include <KQCommon/platform/WinTypes.h>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;

// Fail on invalid input (ERROR_NO_UNICODE_TRANSLATION) instead of replacing it.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;

// Sets the calling thread's ANSI code page and returns the previous one; CP_ACP returns the
// thread to the process default. An unsupported code page changes nothing and returns 0.
KQ_API UINT KQSetThreadCodePage(UINT codePage);
KQ_API UINT KQGetThreadCodePage();

// srcBytes negative (-1 or any other): the text is zero-terminated and the terminator is
// converted too. dstUnits 0: nothing is written and the result is the number of units needed.
// Otherwise the result is the number of units written, or 0 with GetLastError()
// ERROR_INSUFFICIENT_BUFFER when they do not all fit (nothing is written then). Invalid bytes
// become U+FFFD unless MB_ERR_INVALID_CHARS is given. Bad arguments and unsupported code pages
// give 0 with ERROR_INVALID_PARAMETER; running out of memory gives 0 with
// ERROR_NOT_ENOUGH_MEMORY.
KQ_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcBytes, WCHAR* dst,
                               int dstUnits);

// The reverse direction, with the same size and failure rules (srcUnits negative:
// zero-terminated). A character the code page cannot hold, and an unpaired surrogate, become the
// first byte of defaultChar (default '?') and set *usedDefault. For UTF-8 they become U+FFFD,
// and defaultChar and usedDefault must be null.
KQ_API int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcUnits, char* dst,
                               int dstBytes, const char* defaultChar, BOOL* usedDefault);
