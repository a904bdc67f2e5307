/// @file
/// Windows-shaped scalar types, handles and geometry records with the Windows widths on every host.
///
/// Every type here has the width it has on 32-bit Windows, whatever the host: DWORD, LONG, UINT
/// and BOOL are 32 bits, WORD 16, BYTE 8. Two differ from a 64-bit Windows build and say so: the
/// pointer-sized INT_PTR family follows the host's pointer (64 bits on a 64-bit Linux), and WCHAR
/// is a 16-bit UTF-16 unit, not the host's 32-bit wchar_t. Geometry records (RECT, POINT, SIZE)
/// and the wave format record have the Windows byte layouts, so they may be copied to and from
/// files and other programs as they are.
#pragma once

#include <KQCommon/platform/KQExport.h>
#include <cstdint>

/// Unsigned 32 bits on every host: pixels (0xAARRGGBB) and every "unsigned long" of the interface.
/// A host `unsigned long` is 64 bits on 64-bit Linux; DWORD never is.
typedef uint32_t DWORD;
/// Signed 32 bits on every host: every "long" of the interface (coordinates, offsets). A host
/// `long` is 64 bits on 64-bit Linux; LONG never is.
typedef int32_t LONG;
/// Unsigned 8 bits: one byte of a pixel, a file or a sound.
typedef uint8_t BYTE;
/// Unsigned 16 bits: format tags, channel counts, 16-bit archive fields.
typedef uint16_t WORD;
/// Unsigned 32 bits (the host's `unsigned int`, 32 bits on every supported host): byte counts of
/// files and archives, flags, code pages.
typedef unsigned int UINT;
/// A 32-bit truth value: 0 is false, any other value true. Functions of the library return
/// TRUE (1) or FALSE (0); test a result for non-zero, not for equality with TRUE.
typedef int BOOL;
/// Pointer to a DWORD (host pointer width).
typedef DWORD* LPDWORD;
/// Untyped pointer (host pointer width).
typedef void* LPVOID;
/// Pointer to a zero-terminated byte text the callee only reads, in the thread's ANSI code page.
typedef const char* LPCSTR;
/// Pointer to a writable zero-terminated byte text, in the thread's ANSI code page.
typedef char* LPSTR;
/// One UTF-16 unit, 16 bits, as stored in files and archives. Unlike Windows, where WCHAR is
/// `wchar_t`, this is not the host's `wchar_t` (32 bits on Linux): do not pass `L"..."` literals,
/// use `u"..."` and a cast to `const WCHAR*`.
typedef uint16_t WCHAR;
/// Signed 64 bits: file positions and offsets.
typedef int64_t LONGLONG;
/// Unsigned 64 bits: file lengths and positions.
typedef uint64_t ULONGLONG;
/// Signed integer as wide as a host pointer (64 bits on a 64-bit host): array sizes and indices.
typedef intptr_t INT_PTR;
/// Signed 32-bit result code of the sound interfaces: 0 or positive is success, negative failure
/// (see SUCCEEDED and FAILED in DSound.h).
typedef int32_t HRESULT;
/// Unsigned integer as wide as a host pointer.
typedef uintptr_t UINT_PTR;
/// Signed integer as wide as a host pointer.
typedef intptr_t LONG_PTR;
/// Unsigned integer as wide as a host pointer: caller data passed through callbacks and headers.
typedef uintptr_t DWORD_PTR;

#ifndef TRUE
/// The BOOL value the library returns for true and success: 1. Left alone when already defined.
#define TRUE 1
#endif
#ifndef FALSE
/// The BOOL value for false and failure: 0. Left alone when already defined.
#define FALSE 0
#endif

static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2, "Windows widths");

/// Opaque tag of a device-context handle; never defined.
struct HDC__;
/// Opaque tag of a window handle; never defined.
struct HWND__;
/// Opaque tag of a module handle; never defined.
struct HINSTANCE__;
/// Handle of a device context (Gdi.h): a memory surface or a window. Distinct pointer type, so
/// handles of different kinds do not convert into one another.
typedef HDC__* HDC;
/// Handle of a window (Gdi.h), or GetDesktopWindow's stand-in for the screen.
typedef HWND__* HWND;
/// Handle of a loaded module: the address at which the shared object or the executable is
/// mapped, as a Windows module handle is its load address (see KQGetLibraryModule in Module.h).
/// It is not a `dlopen` handle: do not pass it to `dlsym` or `dlclose`.
typedef HINSTANCE__* HINSTANCE;
/// Same as HINSTANCE.
typedef HINSTANCE HMODULE;
/// Untyped handle; the library takes it only where it must be null (a file-mapping section).
typedef void* HANDLE;

/// A rectangle in pixels, the Windows layout (four signed 32-bit fields, 16 bytes). The left and
/// top edges belong to the rectangle, the right and bottom edges do not: (0, 0, 4, 2) covers
/// columns 0 to 3 of rows 0 and 1. A rectangle whose right is not above its left, or whose
/// bottom is not below its top, is empty.
struct RECT {
  LONG left;    ///< First column inside the rectangle.
  LONG top;     ///< First row inside the rectangle.
  LONG right;   ///< First column after the rectangle (exclusive).
  LONG bottom;  ///< First row after the rectangle (exclusive).
};
/// Pointer to a RECT.
typedef RECT* LPRECT;
/// Pointer to a RECT the callee only reads.
typedef const RECT* LPCRECT;

/// A point in pixels, two signed 32-bit fields (the Windows layout, 8 bytes).
struct POINT {
  LONG x;  ///< Column, growing to the right.
  LONG y;  ///< Row, growing downward.
};

/// An extent in pixels, two signed 32-bit fields (the Windows layout, 8 bytes).
struct SIZE {
  LONG cx;  ///< Width.
  LONG cy;  ///< Height.
};

/// A 16-byte identifier in the Windows layout (fields in host byte order, which is
/// little-endian on every supported host). The sound layer uses it for device identifiers and
/// wave sub-formats.
struct GUID {
  DWORD Data1;    ///< First 4 bytes.
  WORD Data2;     ///< Next 2 bytes.
  WORD Data3;     ///< Next 2 bytes.
  BYTE Data4[8];  ///< Last 8 bytes, in order.
};
/// Pointer to a GUID.
typedef GUID* LPGUID;
/// Pointer to a GUID the callee only reads.
typedef const GUID* LPCGUID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

#pragma pack(push, 1)
/// The wave format record of a RIFF "fmt " chunk: 18 packed bytes, little-endian, exactly as in
/// the file. Format-specific bytes (cbSize of them) follow the record in the same block; a
/// format block is therefore passed by pointer and copied as 18 + cbSize bytes.
struct WAVEFORMATEX {
  WORD wFormatTag;        ///< Format tag: WAVE_FORMAT_PCM, one of the codec tags of Acm.h, or 0xFFFE (extensible).
  WORD nChannels;         ///< Channels per frame: 1 mono, 2 stereo, more for the extensible form.
  DWORD nSamplesPerSec;   ///< Frames per second (the sample rate), e.g. 44,100.
  DWORD nAvgBytesPerSec;  ///< Average data rate in bytes per second; for PCM nSamplesPerSec x nBlockAlign.
  WORD nBlockAlign;       ///< Bytes of one frame (PCM: nChannels x wBitsPerSample / 8) or of one codec block.
  WORD wBitsPerSample;    ///< Bits per sample: 8 or 16 (also 24 and 32) for PCM, codec-specific otherwise.
  WORD cbSize;            ///< Bytes of extra format data after this record; not read for PCM.
};
#pragma pack(pop)
/// Pointer to a wave format block.
typedef WAVEFORMATEX* LPWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 packed bytes");

/// Format tag of integer PCM (1).
#define WAVE_FORMAT_PCM 1

/// @name Rectangle services
/// Plain functions on RECT records with the Windows results: right and bottom exclusive, an
/// empty or non-overlapping intersection gives (0, 0, 0, 0). Each returns non-zero on success.
/// They run on the caller's thread, touch nothing but their arguments, and set no last error
/// (Windows does not either). Arithmetic is 32-bit and wraps, as on a 32-bit Windows build,
/// instead of being undefined on overflow.
///@{

/// Sets `*dst` to the overlap of `*a` and `*b`.
/// @param dst receives the overlap, or (0, 0, 0, 0) when there is none; may be `a` or `b`.
/// @param a first rectangle.
/// @param b second rectangle.
/// @return TRUE when the overlap is not empty; FALSE when it is empty, when `a` or `b` is itself
///         empty (then `*dst` is (0, 0, 0, 0)), or when any pointer is null (then nothing is written).
KQ_API BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
/// Copies `*src` into `*dst`. @return FALSE (nothing written) when either pointer is null.
KQ_API BOOL CopyRect(RECT* dst, const RECT* src);
/// Whether a rectangle covers no pixel: right <= left or bottom <= top.
/// @return TRUE for an empty rectangle and for a null pointer, FALSE otherwise.
KQ_API BOOL IsRectEmpty(const RECT* rect);
/// Moves a rectangle by (dx, dy) pixels; the sums wrap at 32 bits.
/// @return FALSE for a null pointer.
KQ_API BOOL OffsetRect(RECT* rect, int dx, int dy);
/// Sets a rectangle to (0, 0, 0, 0). @return FALSE for a null pointer.
KQ_API BOOL SetRectEmpty(RECT* rect);
/// Sets the four edges as given, without ordering them. @return FALSE for a null pointer.
KQ_API BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
///@}

/// The class library's rectangle: a RECT (same 16-byte layout, so a CRect may be passed wherever
/// a RECT or RECT pointer is expected) with the rectangle services as members. Value type; not
/// synchronised.
class KQ_API CRect : public RECT {
 public:
  /// The empty rectangle (0, 0, 0, 0).
  CRect() : RECT{0, 0, 0, 0} {}
  /// The rectangle with these edges, taken as given (right and bottom exclusive, not reordered).
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  /// A copy of a RECT; implicit, as in the class library.
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: implicit as in the class library
  /// right - left, wrapping like the 32-bit original instead of overflowing signed arithmetic;
  /// negative for a rectangle whose edges are reversed.
  LONG Width() const { return static_cast<LONG>(static_cast<uint32_t>(right) - static_cast<uint32_t>(left)); }
  /// bottom - top, wrapping at 32 bits like Width.
  LONG Height() const { return static_cast<LONG>(static_cast<uint32_t>(bottom) - static_cast<uint32_t>(top)); }
  /// TRUE when the rectangle covers no pixel (see ::IsRectEmpty).
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  /// Sets the rectangle to (0, 0, 0, 0).
  void SetRectEmpty() { ::SetRectEmpty(this); }
  /// Moves the rectangle by (dx, dy) pixels, wrapping at 32 bits.
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  /// Sets this rectangle to the overlap of `*a` and `*b` (see ::IntersectRect).
  /// @return TRUE when the overlap is not empty; FALSE with this rectangle (0, 0, 0, 0) otherwise,
  ///         and FALSE with this rectangle unchanged when `a` or `b` is null.
  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  /// The corner (left, top).
  POINT TopLeft() const { return POINT{left, top}; }
  /// The corner (right, bottom), which lies just outside the rectangle.
  POINT BottomRight() const { return POINT{right, bottom}; }
  /// This rectangle as a RECT pointer, for the functions that take one.
  operator RECT*() { return this; }
  /// This rectangle as a read-only RECT pointer.
  operator const RECT*() const { return this; }
  /// True when all four edges are equal (two empty rectangles with different edges differ).
  bool operator==(const RECT& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  /// True when any edge differs.
  bool operator!=(const RECT& r) const { return !(*this == r); }
};

/// The class library's point: a POINT (same layout) with constructors. Header-only value type;
/// CDC::MoveTo returns one.
class CPoint : public POINT {
 public:
  /// The point (0, 0).
  CPoint() : POINT{0, 0} {}
  /// The point (px, py).
  CPoint(LONG px, LONG py) : POINT{px, py} {}
  /// A copy of a POINT; implicit, as in the class library.
  CPoint(const POINT& p) : POINT(p) {}  // NOLINT
};
