// Windows-shaped scalar types, handles and geometry records with the Windows widths on every host.
#pragma once

#include <KQCommon/platform/KQExport.h>
#include <cstdint>

typedef uint32_t DWORD;   // pixels and every "unsigned long" of the interface
typedef int32_t LONG;     // every "long" of the interface
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef unsigned int UINT;
typedef int BOOL;
typedef DWORD* LPDWORD;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef uint16_t WCHAR;   // one UTF-16 unit, as stored in files
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t INT_PTR;
typedef int32_t HRESULT;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t DWORD_PTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2, "Windows widths");

struct HDC__;
struct HWND__;
struct HINSTANCE__;
typedef HDC__* HDC;
typedef HWND__* HWND;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* HANDLE;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX* LPWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 packed bytes");

#define WAVE_FORMAT_PCM 1

// Rectangle services with the Windows results: right and bottom exclusive, an empty or
// non-overlapping intersection gives (0, 0, 0, 0). Each returns non-zero on success.
KQ_API BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
KQ_API BOOL CopyRect(RECT* dst, const RECT* src);
KQ_API BOOL IsRectEmpty(const RECT* rect);
KQ_API BOOL OffsetRect(RECT* rect, int dx, int dy);
KQ_API BOOL SetRectEmpty(RECT* rect);
KQ_API BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);

class KQ_API CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit as in the class library
  // Wrap like the 32-bit original instead of overflowing signed arithmetic.
  LONG Width() const { return static_cast<LONG>(static_cast<uint32_t>(right) - static_cast<uint32_t>(left)); }
  LONG Height() const { return static_cast<LONG>(static_cast<uint32_t>(bottom) - static_cast<uint32_t>(top)); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  POINT TopLeft() const { return POINT{left, top}; }
  POINT BottomRight() const { return POINT{right, bottom}; }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
  bool operator==(const RECT& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const RECT& r) const { return !(*this == r); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(LONG px, LONG py) : POINT{px, py} {}
  CPoint(const POINT& p) : POINT(p) {}  // NOLINT
};
