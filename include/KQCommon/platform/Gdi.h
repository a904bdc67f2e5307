/// @file
/// Graphics device interface of the library: device contexts (memory surfaces and X11 windows),
/// 32-bit device-independent bitmaps, the two bitmap transfers, one-pixel pens and lines, and the
/// small device-context class that callers hand to DrawRect.
///
/// Every function reports failure by its result and the thread's last-error value. Device surfaces
/// hold colour only: a pixel written to a device keeps its blue, green and red bytes, and the byte
/// above them is 0.
///
/// Handles are checked: every function looks a handle up in one process-wide table (under its
/// lock) and refuses one that was never made, is already deleted or is of another kind, with
/// ERROR_INVALID_HANDLE, instead of following a dangling pointer. Beyond that lookup nothing is
/// locked (the calls on windows of several threads only take turns at the X server): use one
/// device context (and one window with its contexts) from one thread at a time, and do not
/// delete an object while another thread uses it. A window context draws at once (each call
/// waits until the X server has taken the pixels) and keeps no copy: redraw when
/// KQWaitWindowEvent reports KQ_WINDOW_PAINT. Once its window is gone (DestroyWindow, or the
/// window destroyed by its owner or another X client), a window context fails every drawing
/// call with ERROR_INVALID_WINDOW_HANDLE. Unlike Windows there are no brushes, fonts,
/// regions, palettes, mapping modes or clipping regions; only the objects below exist.
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// Handle of any drawing object (a pen or a bitmap), as SelectObject and DeleteObject take it.
/// Every drawing object is an HGDIOBJ; bitmaps and pens also have their own handle types.
typedef void* HGDIOBJ;
/// Opaque tag of a bitmap handle; never defined.
struct HBITMAP__;
/// Opaque tag of a pen handle; never defined.
struct HPEN__;
/// Handle of a bitmap made by CreateDIBSection.
typedef HBITMAP__* HBITMAP;
/// Handle of a pen made by CreatePen or given by GetStockObject.
typedef HPEN__* HPEN;

/// Colour of a pen: 0x00BBGGRR (red in the low byte, unlike the 0xAARRGGBB of a pixel).
typedef DWORD COLORREF;
/// The COLORREF of red, green and blue (each taken modulo 256).
#define RGB(r, g, b) \
  (static_cast<COLORREF>(static_cast<BYTE>(r)) | (static_cast<COLORREF>(static_cast<BYTE>(g)) << 8) | \
   (static_cast<COLORREF>(static_cast<BYTE>(b)) << 16))

/// Description of a device-independent bitmap (the Windows layout, 40 bytes). The functions here
/// take only 32-bit BI_RGB bitmaps: biSize at least 40, biWidth above 0, biHeight not 0,
/// biPlanes 1, biBitCount 32, biCompression BI_RGB, and colour usage DIB_RGB_COLORS; anything
/// else fails with ERROR_INVALID_PARAMETER. Rows are biWidth pixels (4 bytes each) with no
/// padding; each pixel is 0xAARRGGBB in a DWORD, and the top byte is ignored.
struct BITMAPINFOHEADER {
  DWORD biSize;           ///< Bytes of this header: at least 40.
  LONG biWidth;           ///< Width in pixels, above 0.
  LONG biHeight;          ///< Height in pixels; negative: top-down (first row in memory is the top row); positive: bottom-up.
  WORD biPlanes;          ///< Must be 1.
  WORD biBitCount;        ///< Must be 32.
  DWORD biCompression;    ///< Must be BI_RGB.
  DWORD biSizeImage;      ///< Not read.
  LONG biXPelsPerMeter;   ///< Not read.
  LONG biYPelsPerMeter;   ///< Not read.
  DWORD biClrUsed;        ///< Not read (32-bit bitmaps have no colour table).
  DWORD biClrImportant;   ///< Not read.
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

/// One colour-table entry (the Windows layout). 32-bit bitmaps have no colour table, so the
/// functions here never read one.
struct RGBQUAD {
  BYTE rgbBlue;      ///< Blue.
  BYTE rgbGreen;     ///< Green.
  BYTE rgbRed;       ///< Red.
  BYTE rgbReserved;  ///< Unused.
};

/// A bitmap description: the header, then (for bitmaps that have one) the colour table.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;  ///< The description.
  RGBQUAD bmiColors[1];        ///< Colour table; not read for 32-bit bitmaps.
};

/// Uncompressed pixels: the only compression taken.
#define BI_RGB 0u
/// Colour usage: pixels are colours (the only usage taken).
#define DIB_RGB_COLORS 0u
/// Colour usage: pixels are palette indices. Refused with ERROR_INVALID_PARAMETER.
#define DIB_PAL_COLORS 1u

/// Raster operation: the only one the devices carry out (the source replaces the device pixels).
#define SRCCOPY 0x00CC0020u

/// @name Stretch modes
/// Rows and columns that a shrinking stretch folds together are combined with AND, OR, dropped,
/// or averaged. A context starts in BLACKONWHITE, as on Windows. An enlarging stretch repeats
/// pixels in every mode (there is no smoothing). The average of HALFTONE is the rounded mean
/// of each colour channel, which is simpler than the Windows halftone and gives other pixels.
///@{
#define BLACKONWHITE 1  ///< Folded pixels are combined with bitwise AND (dark wins).
#define WHITEONBLACK 2  ///< Folded pixels are combined with bitwise OR (light wins).
#define COLORONCOLOR 3  ///< Folded rows and columns are dropped: each device pixel shows one source pixel.
#define HALFTONE 4      ///< Folded pixels are averaged.
#define STRETCH_ANDSCANS BLACKONWHITE     ///< Same as BLACKONWHITE.
#define STRETCH_ORSCANS WHITEONBLACK      ///< Same as WHITEONBLACK.
#define STRETCH_DELETESCANS COLORONCOLOR  ///< Same as COLORONCOLOR.
#define STRETCH_HALFTONE HALFTONE         ///< Same as HALFTONE.
///@}

/// GetDeviceCaps index: the width of the device surface in pixels.
#define HORZRES 8
/// GetDeviceCaps index: the height of the device surface in pixels.
#define VERTRES 10

/// Pen style: a solid line one pixel wide.
#define PS_SOLID 0
/// Pen style: no line at all (LineTo only moves the current position).
#define PS_NULL 5

/// Stock object index of GetStockObject: the white pen (solid, one pixel, 0x00FFFFFF).
#define WHITE_PEN 6
/// Stock object index: the black pen, which every new context starts with.
#define BLACK_PEN 7
/// Stock object index: the null pen, which draws nothing.
#define NULL_PEN 8

/// Makes a memory device context. A memory context (CreateCompatibleDC) draws into the bitmap
/// selected into it; until one is selected it has a shared 1 x 1 stock bitmap that keeps nothing.
/// A window context (GetDC) draws into an X11 window.
///
/// The new context has the black pen, the current position (0, 0) and the stretch mode
/// BLACKONWHITE. Delete it with DeleteDC.
/// @param dc null, or any live context (only checked, since every memory surface here is the same).
/// @return the context; null with ERROR_INVALID_HANDLE for an unknown `dc`, ERROR_NOT_ENOUGH_MEMORY
///         when memory runs out.
KQ_API HDC CreateCompatibleDC(HDC dc);
/// Deletes a memory or window context. The pen and bitmap selected into it are not deleted; they
/// are only let go, so they may be deleted afterwards.
/// @return TRUE; FALSE with ERROR_INVALID_HANDLE for an unknown handle.
KQ_API BOOL DeleteDC(HDC dc);
/// Selects a pen (any context) or a bitmap (memory contexts only) into a context.
/// @return the previous object of the same kind; null with ERROR_INVALID_HANDLE for an unknown
///         context or an object that is neither a pen nor a bitmap, with ERROR_INVALID_PARAMETER
///         for a bitmap and a window context or a bitmap already selected into another memory
///         context (a bitmap belongs to one context at a time; stock objects may be shared).
KQ_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
/// Deletes a pen or a bitmap (with its pixel memory). Stock objects are never deleted: TRUE and
/// nothing happens.
/// @return TRUE; FALSE with ERROR_BUSY while the object is selected into a context (Windows
///         deletes it then and leaves the context with a dangling object), FALSE with
///         ERROR_INVALID_HANDLE for an unknown handle or a context (use DeleteDC).
KQ_API BOOL DeleteObject(HGDIOBJ object);
/// A stock pen: WHITE_PEN, BLACK_PEN or NULL_PEN. There are no stock brushes, fonts or palettes.
/// @return the pen (never to be deleted); null with ERROR_INVALID_PARAMETER for any other index.
KQ_API HGDIOBJ GetStockObject(int index);
/// The surface size of a context: HORZRES its width, VERTRES its height in pixels (a memory
/// context's selected bitmap, 1 x 1 for the stock one; a window's current size).
/// @return the value; 0 for any other index (last error untouched), 0 with ERROR_INVALID_HANDLE
///         for an unknown context, ERROR_INVALID_WINDOW_HANDLE for a context whose window is gone.
KQ_API int GetDeviceCaps(HDC dc, int index);

/// A 32-bit BI_RGB bitmap, zero-filled, whose pixels the caller reads and writes through *bits.
/// Row order follows the sign of biHeight. hSection must be null and offset 0.
///
/// The pixel memory belongs to the bitmap and goes with DeleteObject. It is one block of
/// biWidth x |biHeight| DWORDs, at most 0x7FFFFFFF bytes.
/// @param dc ignored (may be null).
/// @param info the description (see BITMAPINFOHEADER); read only during the call.
/// @param usage DIB_RGB_COLORS.
/// @param bits when not null, receives the first pixel in memory, or null on failure.
/// @param section must be null (no file-mapping sections): otherwise ERROR_NOT_SUPPORTED.
/// @param offset must be 0: otherwise ERROR_NOT_SUPPORTED.
/// @return the bitmap; null with ERROR_INVALID_PARAMETER for a description that is not 32-bit
///         BI_RGB, ERROR_NOT_ENOUGH_MEMORY when the pixels pass 0x7FFFFFFF bytes or memory runs out.
KQ_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset);

/// Stretch mode of a context; returns the previous mode, or 0 on failure.
/// @param dc the context.
/// @param mode one of the stretch modes (1 to 4); another value fails with ERROR_INVALID_PARAMETER.
/// @return the previous mode; 0 with ERROR_INVALID_HANDLE for an unknown context.
KQ_API int SetStretchBltMode(HDC dc, int mode);
/// The stretch mode of a context; 0 with ERROR_INVALID_HANDLE for an unknown context.
KQ_API int GetStretchBltMode(HDC dc);

/// Copies rows of a 32-bit BI_RGB bitmap unscaled to (xDest, yDest). bits holds lines scan lines
/// of the bitmap starting at scan line startScan (scan lines count from the bottom row of a
/// bottom-up bitmap and from the top row of a top-down one); (xSrc, ySrc) is the source corner in
/// the bitmap's own orientation (lower-left for bottom-up, upper-left for top-down). Pixels whose
/// source lies outside the supplied lines are not drawn. Returns how many of the source
/// rectangle's scan lines were among the supplied ones (0 when none), or 0 on failure.
///
/// Columns outside the bitmap's width and device pixels outside the surface are not drawn
/// either; the arithmetic is 64-bit, so no coordinate overflows. The alpha byte is dropped.
/// @param dc the target context; a memory context without a bitmap of its own draws nothing.
/// @param xDest device column of the rectangle's left edge. @param yDest device row of its top edge.
/// @param width rectangle width in pixels. @param height rectangle height in pixels.
/// @param xSrc source column. @param ySrc source scan line of the rectangle's corner (see above).
/// @param startScan first scan line held by `bits`. @param lines scan lines held by `bits`.
/// @param bits the pixels of those lines, biWidth DWORDs each; read only during the call.
/// @param info the bitmap's description. @param usage DIB_RGB_COLORS.
/// @return the scan-line count above, also when every pixel is clipped away; 0 also with
///         ERROR_INVALID_HANDLE for an unknown context, ERROR_INVALID_PARAMETER for a
///         description that is not 32-bit BI_RGB or null `bits` with lines,
///         ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_WINDOW_HANDLE for a context whose window is
///         gone (before the call or while the pixels were sent).
KQ_API int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                             int ySrc, UINT startScan, UINT lines, const void* bits,
                             const BITMAPINFO* info, UINT usage);

/// Maps a rectangle of a whole 32-bit BI_RGB bitmap onto a rectangle of the device, scaling by the
/// stretch mode. Each extent may be negative; the rectangle then lies on the other side of its
/// origin, and opposite signs of a source and its destination extent mirror the picture on that
/// axis. Source coordinates follow the bitmap's orientation as for SetDIBitsToDevice. Device
/// pixels whose source lies outside the bitmap are not drawn. Only SRCCOPY is carried out.
/// Returns the number of source scan lines copied (0 when an extent is 0), or 0 on failure.
///
/// Device column k of the destination shows source columns floor(k x srcWidth / destWidth) up
/// to the next one's (at least one), combined by the stretch mode; rows likewise. The alpha byte
/// is dropped. The scan-line count is |srcHeight| capped at the bitmap's height, whether or not
/// any pixel fell on the surface.
/// @param dc the target context.
/// @param xDest device column of the destination origin. @param yDest device row of the origin.
/// @param destWidth destination extent in pixels, may be negative. @param destHeight likewise.
/// @param xSrc source column of the source origin. @param ySrc source row of the origin.
/// @param srcWidth source extent, may be negative. @param srcHeight likewise.
/// @param bits all the bitmap's pixels, biWidth x |biHeight| DWORDs; read only during the call.
/// @param info the bitmap's description. @param usage DIB_RGB_COLORS.
/// @param rop SRCCOPY; any other operation fails with ERROR_NOT_SUPPORTED.
/// @return the scan-line count; 0 also with ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER (an
///         unsuitable description, null `bits`), ERROR_NOT_SUPPORTED, ERROR_NOT_ENOUGH_MEMORY or
///         ERROR_INVALID_WINDOW_HANDLE (a context whose window is gone, as for SetDIBitsToDevice).
KQ_API int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop);

/// Makes a pen. Pens and lines: a line runs from the current position up to, not including, the
/// end point, which becomes the current position.
/// @param style PS_SOLID or PS_NULL; any other style fails with ERROR_NOT_SUPPORTED (Windows
///        would draw dashes or wide lines; they are refused here rather than drawn wrongly).
/// @param width 0 or 1 for PS_SOLID (both one pixel); above 1 ERROR_NOT_SUPPORTED, negative
///        ERROR_INVALID_PARAMETER. Not checked for PS_NULL.
/// @param colour the line colour, 0x00BBGGRR (see RGB).
/// @return the pen, to be deleted with DeleteObject once no context holds it; null on failure
///         (also ERROR_NOT_ENOUGH_MEMORY).
KQ_API HPEN CreatePen(int style, int width, COLORREF colour);
/// Sets the current position of a context to (x, y) without drawing.
/// @param dc the context. @param x new column. @param y new row.
/// @param previous when not null, receives the position before.
/// @return TRUE; FALSE with ERROR_INVALID_HANDLE for an unknown context.
KQ_API BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
/// Draws a line with the context's pen from the current position up to, not including, (x, y),
/// which becomes the current position when the call succeeds (also with the null pen, and also
/// when the line misses the surface). One pixel is set per step along the longer axis, the other
/// coordinate rounded to the nearest pixel (halves away from the start); pixels outside the
/// surface are skipped. This rule may pick a different pixel than Windows on some slopes.
/// @return TRUE, also when nothing was drawn; FALSE, with the position unchanged, with
///         ERROR_INVALID_HANDLE for an unknown context, ERROR_NOT_ENOUGH_MEMORY, or
///         ERROR_INVALID_WINDOW_HANDLE for a context whose window is gone (before the call or
///         while the pixels were sent; also with the null pen).
KQ_API BOOL LineTo(HDC dc, int x, int y);
/// Reads the current position of a context into `*position`.
/// @return TRUE; FALSE with ERROR_INVALID_HANDLE for an unknown context, ERROR_INVALID_PARAMETER
///         for a null `position`.
KQ_API BOOL GetCurrentPositionEx(HDC dc, POINT* position);

/// Opaque X11 display connection (Xlib's `Display`), so that this header needs no X11 header.
struct _XDisplay;
/// Opens a window on X11; an addition of this library, in place of window classes and
/// CreateWindow. Windows on X11: KQCreateWindow opens its own connection to the named display
/// (null: the X library's default display) and shows a top-level window whose drawing area has
/// the given size. KQAttachX11Window takes a window the host already has on its own connection;
/// destroying the handle then leaves the window and the connection to the host, which destroys
/// the handle before it closes the connection. Both need a 24-bit true-colour visual.
///
/// X errors of the library's own requests (a window that is gone) become failed calls and never
/// reach the host's error handler. While a call talks to the server, the library's handler takes
/// the place of the process's one and passes it every other error (of other connections, and of
/// the requests the host sent before the call, which the library waits for first); the host's
/// handler is back when the call returns. Do not set an error handler from another thread
/// meanwhile: it would be replaced when the call returns.
///
/// The window starts black and the call returns once it is on the screen (so it waits for the
/// window manager). Its connection is not set up for several threads: use the window, its
/// contexts and KQWaitWindowEvent from one thread at a time.
/// @param displayName an X display name such as ":0", or null for the `DISPLAY` variable's.
/// @param title window title; null leaves it without a name.
/// @param width drawing area width in pixels, 1 to 32767. @param height likewise.
/// @return the window; null with ERROR_INVALID_PARAMETER for a size out of range,
///         ERROR_DEVICE_NOT_CONNECTED when the display cannot be opened, ERROR_NOT_SUPPORTED when
///         it has no 24-bit true-colour visual with 32-bit pixels, ERROR_NOT_ENOUGH_MEMORY.
KQ_API HWND KQCreateWindow(LPCSTR displayName, LPCSTR title, int width, int height);
/// Gives a window of the host's X11 connection a window handle, so that GetDC can draw into it
/// (an addition of this library). The host keeps the window, the connection and its events;
/// KQWaitWindowEvent refuses such a handle.
/// @param display the host's open connection. @param window the X window id.
/// @return the handle; null with ERROR_INVALID_PARAMETER for a null display, a window id of 0
///         or one that names no window, ERROR_NOT_SUPPORTED when the window's visual is not
///         24-bit true colour with 32-bit pixels, ERROR_NOT_ENOUGH_MEMORY. Once the host
///         destroys the window, the handle's contexts fail their drawing calls and GetClientRect
///         fails, all with ERROR_INVALID_WINDOW_HANDLE, until the handle is destroyed.
KQ_API HWND KQAttachX11Window(_XDisplay* display, unsigned long window);
/// The X window id of a window handle; 0 with ERROR_INVALID_HANDLE for an unknown handle.
KQ_API unsigned long KQGetX11Window(HWND window);
/// Destroys a window handle. A window of KQCreateWindow goes, with its connection; an attached
/// window stays the host's. Contexts of the window remain handles, but their drawing calls and
/// GetDeviceCaps fail with ERROR_INVALID_WINDOW_HANDLE from now on. Free them with DeleteDC,
/// since ReleaseDC no longer knows the window.
/// @return TRUE; FALSE with ERROR_INVALID_WINDOW_HANDLE for an unknown handle.
KQ_API BOOL DestroyWindow(HWND window);
/// The drawing area of a window: (0, 0, width, height) at its current size.
/// @return TRUE; FALSE with ERROR_INVALID_HANDLE for an unknown window, ERROR_INVALID_PARAMETER
///         for a null `rect`, ERROR_INVALID_WINDOW_HANDLE when the X window was destroyed by its
///         owner or another client.
KQ_API BOOL GetClientRect(HWND window, RECT* rect);
/// A new device context that draws into the window (each call makes another; unlike Windows
/// there is no shared context to return). It starts with the black pen, the current position
/// (0, 0) and the stretch mode BLACKONWHITE; bitmaps cannot be selected into it.
/// @return the context, to be freed with ReleaseDC or DeleteDC; null with ERROR_INVALID_HANDLE
///         for an unknown window, ERROR_NOT_ENOUGH_MEMORY.
KQ_API HDC GetDC(HWND window);
/// Frees a context of GetDC.
/// @return 1 when freed; 0 when the window or the context is unknown or the context belongs to
///         another window (then nothing is freed).
KQ_API int ReleaseDC(HWND window, HDC dc);

/// @name Results of KQWaitWindowEvent
/// What KQWaitWindowEvent saw: the window needs painting (shown, uncovered or resized), the user
/// asked to close it (close button, Escape or Q), or something else.
///@{
#define KQ_WINDOW_OTHER 0     ///< Nothing the caller needs to act on.
#define KQ_WINDOW_PAINT 1     ///< The window was uncovered or resized: draw it again.
#define KQ_WINDOW_CLOSE 2     ///< The user asked to close the window, or it was destroyed from outside.
#define KQ_WINDOW_ERROR (-1)  ///< The handle cannot be waited on; see the last error.
///@}
/// Waits for the next event of a window created by KQCreateWindow, blocking the calling thread
/// until one arrives (there is no time-out). An addition of this library, in place of a window
/// procedure and message loop.
/// @return one of the results above; KQ_WINDOW_ERROR with ERROR_INVALID_HANDLE for an unknown or
///         destroyed window, ERROR_NOT_SUPPORTED for an attached window (the host reads the events
///         of its own windows).
KQ_API int KQWaitWindowEvent(HWND window);

/// The class library's pen: owns a pen handle and deletes it when destroyed. Unlike the class
/// library, a failure to make the pen raises nothing: the object is then left without a handle.
/// Select another pen into every context that holds this one before it is destroyed, or the pen
/// cannot be deleted (it then stays alive, unreachable, until the process ends).
class KQ_API CPen {
 public:
  /// An object without a pen; CreatePen makes one.
  CPen() = default;
  /// Makes the pen as ::CreatePen does; on failure m_hObject stays null (see the last error).
  CPen(int style, int width, COLORREF colour);
  /// Deletes the pen (see DeleteObject).
  ~CPen();
  CPen(const CPen&) = delete;             ///< Not copyable.
  CPen& operator=(const CPen&) = delete;  ///< Not copyable.

  /// Makes the pen as ::CreatePen does.
  /// @return TRUE when made; FALSE when this object already has a pen (last error untouched) or
  ///         ::CreatePen failed.
  BOOL CreatePen(int style, int width, COLORREF colour);
  /// Deletes the pen and forgets it.
  /// @return TRUE when deleted; FALSE when there is none, or with ERROR_BUSY while it is selected
  ///         into a context (the object then keeps the handle).
  BOOL DeleteObject();
  /// The pen handle, null when there is none.
  operator HPEN() const { return m_hObject; }

  HPEN m_hObject = nullptr;  ///< The pen handle, null when there is none.
};

/// A device context. An attached handle belongs to the object: it is deleted with it unless the
/// caller detaches it first.
///
/// The class library's device-context class, reduced to what DrawRect needs: lines with the
/// current pen. Unlike the class library, SelectObject returns handles, not temporary C++
/// objects, and nothing raises an exception. Not copyable.
class KQ_API CDC {
 public:
  /// An object without a context.
  CDC() = default;
  /// Deletes an attached context (a memory or window context alike).
  ~CDC();
  CDC(const CDC&) = delete;             ///< Not copyable.
  CDC& operator=(const CDC&) = delete;  ///< Not copyable.

  /// Takes ownership of a context handle.
  /// @return TRUE; FALSE for a null handle or when a context is already attached. The handle is
  ///         not checked here; a bad one makes the later calls fail.
  BOOL Attach(HDC dc);
  /// Gives the handle back to the caller without deleting it. @return the handle, or null.
  HDC Detach();
  /// The attached handle, or null.
  HDC GetSafeHdc() const { return m_hDC; }
  /// Makes a memory context (::CreateCompatibleDC) and attaches it.
  /// @param dc null, or an object whose context is only checked.
  /// @return TRUE; FALSE when a context is already attached or the creation failed.
  BOOL CreateCompatibleDC(CDC* dc);
  /// Deletes the attached context (::DeleteDC) and forgets it.
  /// @return TRUE; FALSE when none is attached or the handle was unknown.
  BOOL DeleteDC();

  /// Selects a pen or a bitmap (see ::SelectObject). @return the previous handle of that kind, or null.
  HGDIOBJ SelectObject(HGDIOBJ object);
  /// Selects the pen of a CPen (see ::SelectObject). @return the previous pen's handle (not a
  /// CPen), or null on failure (also for a null `pen`).
  HGDIOBJ SelectObject(CPen* pen);

  /// Moves the current position to (x, y) without drawing. Both return the previous current
  /// position ((0, 0) when the context is unknown).
  CPoint MoveTo(int x, int y);
  /// Moves the current position to `point`. @return the previous position.
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  /// Draws with the current pen up to, not including, (x, y) (see ::LineTo). @return TRUE on success.
  BOOL LineTo(int x, int y);
  /// Draws with the current pen up to, not including, `point`. @return TRUE on success.
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  /// The current position; (0, 0) when the context is unknown.
  CPoint GetCurrentPosition() const;

  HDC m_hDC = nullptr;  ///< The attached context handle, null when none; public as in the class library.
};
