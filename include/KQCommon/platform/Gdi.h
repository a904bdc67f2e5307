// Graphics device interface of the library: device contexts (memory surfaces and X11 windows),
// 32-bit device-independent bitmaps, the two bitmap transfers, one-pixel pens and lines, and the
// small device-context class that callers hand to DrawRect.
//
// Every function reports failure by its result and the thread's last-error value. Device surfaces
// hold colour only: a pixel written to a device keeps its blue, green and red bytes, and the byte
// above them is 0.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// Handles. Every drawing object is an HGDIOBJ; bitmaps and pens also have their own handle types.
typedef void* HGDIOBJ;
struct HBITMAP__;
struct HPEN__;
typedef HBITMAP__* HBITMAP;
typedef HPEN__* HPEN;

// Colour of a pen: 0x00BBGGRR.
typedef DWORD COLORREF;
#define RGB(r, g, b) \
  (static_cast<COLORREF>(static_cast<BYTE>(r)) | (static_cast<COLORREF>(static_cast<BYTE>(g)) << 8) | \
   (static_cast<COLORREF>(static_cast<BYTE>(b)) << 16))

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down (first row in memory is the top row)
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
#define DIB_PAL_COLORS 1u

// Raster operation: the only one the devices carry out.
#define SRCCOPY 0x00CC0020u

// Stretch modes. Rows and columns that a shrinking stretch folds together are combined with
// AND, OR, dropped, or averaged.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// GetDeviceCaps indices: the width and height of the device surface in pixels.
#define HORZRES 8
#define VERTRES 10

// Pens: solid one-pixel lines, or no line at all.
#define PS_SOLID 0
#define PS_NULL 5

// Stock objects.
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8

// Device contexts. A memory context (CreateCompatibleDC) draws into the bitmap selected into it;
// until one is selected it has a shared 1 x 1 stock bitmap that keeps nothing. A window context
// (GetDC) draws into an X11 window.
KQ_API HDC CreateCompatibleDC(HDC dc);
KQ_API BOOL DeleteDC(HDC dc);
KQ_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
KQ_API BOOL DeleteObject(HGDIOBJ object);
KQ_API HGDIOBJ GetStockObject(int index);
KQ_API int GetDeviceCaps(HDC dc, int index);

// A 32-bit BI_RGB bitmap, zero-filled, whose pixels the caller reads and writes through *bits.
// Row order follows the sign of biHeight. hSection must be null and offset 0.
KQ_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset);

// Stretch mode of a context; returns the previous mode, or 0 on failure.
KQ_API int SetStretchBltMode(HDC dc, int mode);
KQ_API int GetStretchBltMode(HDC dc);

// Copies rows of a 32-bit BI_RGB bitmap unscaled to (xDest, yDest). bits holds lines scan lines
// of the bitmap starting at scan line startScan (scan lines count from the bottom row of a
// bottom-up bitmap and from the top row of a top-down one); (xSrc, ySrc) is the source corner in
// the bitmap's own orientation (lower-left for bottom-up, upper-left for top-down). Pixels whose
// source lies outside the supplied lines are not drawn. Returns how many of the source
// rectangle's scan lines were among the supplied ones (0 when none), or 0 on failure.
KQ_API int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                             int ySrc, UINT startScan, UINT lines, const void* bits,
                             const BITMAPINFO* info, UINT usage);

// Maps a rectangle of a whole 32-bit BI_RGB bitmap onto a rectangle of the device, scaling by the
// stretch mode. Each extent may be negative; the rectangle then lies on the other side of its
// origin, and opposite signs of a source and its destination extent mirror the picture on that
// axis. Source coordinates follow the bitmap's orientation as for SetDIBitsToDevice. Device
// pixels whose source lies outside the bitmap are not drawn. Only SRCCOPY is carried out.
// Returns the number of source scan lines copied (0 when an extent is 0), or 0 on failure.
KQ_API int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop);

// Pens and lines. A line runs from the current position up to, not including, the end point,
// which becomes the current position.
KQ_API HPEN CreatePen(int style, int width, COLORREF colour);
KQ_API BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
KQ_API BOOL LineTo(HDC dc, int x, int y);
KQ_API BOOL GetCurrentPositionEx(HDC dc, POINT* position);

// Windows on X11. KQCreateWindow opens its own connection to the named display (null: the X
// library's default display) and shows a top-level window whose drawing area has the given size.
// KQAttachX11Window takes a window the host already has on its own connection; destroying the
// handle then leaves the window and the connection to the host, which destroys the handle before
// it closes the connection. Both need a 24-bit true-colour visual.
struct _XDisplay;
KQ_API HWND KQCreateWindow(LPCSTR displayName, LPCSTR title, int width, int height);
KQ_API HWND KQAttachX11Window(_XDisplay* display, unsigned long window);
KQ_API unsigned long KQGetX11Window(HWND window);
KQ_API BOOL DestroyWindow(HWND window);
KQ_API BOOL GetClientRect(HWND window, RECT* rect);
KQ_API HDC GetDC(HWND window);
KQ_API int ReleaseDC(HWND window, HDC dc);

// What KQWaitWindowEvent saw: the window needs painting (shown, uncovered or resized), the user
// asked to close it (close button, Escape or Q), or something else.
#define KQ_WINDOW_OTHER 0
#define KQ_WINDOW_PAINT 1
#define KQ_WINDOW_CLOSE 2
#define KQ_WINDOW_ERROR (-1)
// Waits for the next event of a window created by KQCreateWindow.
KQ_API int KQWaitWindowEvent(HWND window);

// A pen object that deletes its handle.
class KQ_API CPen {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF colour);
  ~CPen();
  CPen(const CPen&) = delete;
  CPen& operator=(const CPen&) = delete;

  BOOL CreatePen(int style, int width, COLORREF colour);
  BOOL DeleteObject();
  operator HPEN() const { return m_hObject; }

  HPEN m_hObject = nullptr;
};

// A device context. An attached handle belongs to the object: it is deleted with it unless the
// caller detaches it first.
class KQ_API CDC {
 public:
  CDC() = default;
  ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  BOOL Attach(HDC dc);
  HDC Detach();
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  HGDIOBJ SelectObject(HGDIOBJ object);
  HGDIOBJ SelectObject(CPen* pen);

  // Both return the previous current position.
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  CPoint GetCurrentPosition() const;

  HDC m_hDC = nullptr;
};
