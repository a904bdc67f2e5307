/**
 * @file
 * Frame buffers: the plain record KQBuffer that callers may fill in themselves, and CKQBuffer,
 * which owns its pixels and draws into them (fills, blits, stretches, background composites,
 * output to a device context).
 *
 * Pixels are 32-bit 0xAARRGGBB words (bytes in memory: blue, green, red, alpha), not
 * premultiplied; alpha 0 is transparent, 0xFF opaque. Row 0 is the top line; the pixel at column
 * x of row y is `m_pBits[y * m_nPitch + x]`.
 */
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// Which destination lines an operation touches, by the parity of the row's index in the
/// destination buffer (never of its index inside the operation's rectangle): an operation whose
/// first row has the wrong parity starts one row lower. Row 0 is the top line. The underlying
/// type is fixed, so a value outside the enumeration is well-defined; what it selects is said
/// with each operation (most take every second row from the first).
enum FIELD : int {
  FIELD_ODD = 0,   ///< Rows 1, 3, 5, ...
  FIELD_EVEN = 1,  ///< Rows 0, 2, 4, ...
  FIELD_BOTH = 2,  ///< Every row.
};

/// Bit 0 of KQBuffer::m_dwFlags: plain fills and plain copies into this buffer use the vector
/// kernels (MMX_FastMemset, MMX_FastMemcpy; a fill or copy larger than about three quarters of
/// the last-level cache stores around the caches), otherwise a plain word loop and dmemcpy. The
/// pixels written are the same either way; blends never depend on it.
#define BUFFER_FLAG_MMX 0x1u

/// Blend mode: the source (or colour) replaces the destination pixels, alpha included.
#define BLT_COPY 1u
/// Blend mode: the source (or colour) is laid over the destination ("over", by the colour-mix
/// table); a transparent source pixel leaves the destination pixel as it is.
#define BLT_MIX 2u
/// Blend mode: the source (or colour) is laid behind the destination, which stays in front.
/// The blits and stretches treat every mode other than 1 and 2 as this one; MixColor and the
/// background composites do not (see each operation).
#define BLT_MIX_NOT 3u

/// The plain description of a block of pixels: a record a caller may fill in itself and pass
/// wherever the library asks for a source or a record. The library never takes ownership of a
/// record's pixels through this type.
///
/// The layout is part of the interface: a virtual table pointer, then the six members in this
/// order. There is no virtual destructor; do not delete a CKQBuffer through a KQBuffer pointer.
/// The record has no lock; share it between threads under KQCSLockedBuffer.
///
/// A record should have `m_nPitch >= m_nWidth` and rows that lie in one addressable block; the
/// drawing operations refuse one whose pitch is below its width or whose rows cannot be
/// addressed (they write nothing, return 0 where they return a result, and set the last error
/// to ERROR_INVALID_PARAMETER). The library cannot check that `m_pBits` really holds
/// `m_nHeight` rows of `m_nPitch` pixels: that is the caller's promise.
class KQ_API KQBuffer {
 public:
  /// An empty record: width, height, pitch and flags 0, no pixels, m_nReserved 1.
  KQBuffer() = default;

  /// Kept for the record's layout (first virtual slot); does nothing. The library never calls it.
  virtual void OnNotify(DWORD) {}
  /// Kept for the record's layout (second virtual slot); does nothing. The library never calls it.
  virtual void OnRefresh() {}
  /// Kept for the record's layout (third virtual slot); returns 0. The library never calls it.
  virtual DWORD QueryState() { return 0; }

  /// Internal to the library (not exported): takes the record to own m_pBits, releases it, then
  /// allocates width x height uncleared pixels with pitch = width. Returns 1.
  KQ_HIDDEN int Reallocate(int width, int height);

  /// Set to 1 wherever the library initialises a record; never read by the library.
  int m_nReserved = 1;
  /// Pixels per row that belong to the picture.
  int m_nWidth = 0;
  /// Number of rows.
  int m_nHeight = 0;
  /// Distance between the starts of two consecutive rows, in pixels (not bytes); at least
  /// m_nWidth. Buffers the library allocates have m_nPitch == m_nWidth.
  int m_nPitch = 0;
  /// Bit 0 is #BUFFER_FLAG_MMX; the other bits mean nothing to the library.
  DWORD m_dwFlags = 0;
  /// First pixel of row 0, or null for an empty buffer (the library then keeps width, height and
  /// pitch 0).
  DWORD* m_pBits = nullptr;
};  // no virtual destructor: the record's layout has none

/**
 * A frame buffer that owns its pixels (or refers to a caller's) and draws into them.
 *
 * Conventions of every operation:
 * - **Rectangles** are (left, top, right, bottom) with right and bottom *exclusive*:
 *   (0, 0, 720, 576) is a whole 720 x 576 frame. A source right of -1 means the source's width,
 *   a source bottom of -1 its height.
 * - **clip** is a further limit in destination coordinates; **null means the whole buffer**.
 * - **fade** falls in one of three classes, and only the class counts: 0 is *invisible*
 *   (BLT_COPY clears the covered pixels to 0x00000000, the blend modes draw nothing),
 *   1 to 254 is *faded* (each source alpha becomes (alpha * fade) >> 8), and every other value
 *   (255, 256, 300, -1, ...) is *full*: the source as stored.
 * - **mode** is #BLT_COPY, #BLT_MIX or #BLT_MIX_NOT; what another value does is said with each
 *   operation.
 * - **field** selects destination rows by the parity of their index in this buffer (#FIELD).
 * - **Results**: 1 when the operation ran (also when an invisible blend had nothing to draw), 0
 *   when nothing was drawn because a buffer has no pixels or nothing remains after clipping.
 *   A record with m_nPitch below m_nWidth, or rows that cannot be addressed, is refused: 0,
 *   nothing written, last error ERROR_INVALID_PARAMETER.
 * - **Blends** read the colour-mix table (InitColorMixTable); the first blend builds it itself
 *   when the host has not.
 *
 * **Threads and locks.** No operation takes a lock. The row-parallel ones (_BitBltWithoutLock,
 * and so BitBlt with a blend mode or a POINT, StretchBlt, StretchBltForField) hand rows to
 * oneTBB's worker threads in the task arena of the calling thread (a host's own arena or
 * global_control limits them; an arena of one thread runs every row on the caller) and return
 * when every row is done, with the pixels a serial loop gives; all others run on the calling
 * thread. During a call the source is only read, and only the destination (with writeBack also
 * the background) written. Calls into
 * different destination buffers may run at once on different threads; a buffer that several
 * threads use is guarded with KQCSLockedBuffer. Two stretches into one destination must never
 * run at once: they share its cached scale tables.
 *
 * **Ownership.** Pixels the buffer allocated (Create, the two-argument constructor) are owned
 * (m_bAutoDelete 1) and released by Release and the destructor. Pixels handed in (the
 * three-argument constructor, the KQBuffer constructor, Attach) are not; the caller keeps them
 * alive while the buffer refers to them. Memory is allocated with the library's allocator; a
 * failure raises CMemoryException.
 */
class KQ_API CKQBuffer : public KQBuffer {
 public:
  /// An empty buffer: no pixels, width, height, pitch and flags 0, owning nothing.
  CKQBuffer();
  /// As Create(width, height, 0): width x height pixels, all 0 (transparent black), owned.
  /// A width or height of 0 or less gives an empty buffer.
  /// @throws CMemoryException when the pixels cannot be allocated.
  CKQBuffer(int width, int height);
  /// Wraps caller memory without copying or clearing it: width and pitch `width`, height
  /// `height`, flags 0, not owned (the destructor leaves `bits` alone).
  /// @param width,height size in pixels and rows.
  /// @param bits at least width x height pixels that outlive the buffer.
  CKQBuffer(int width, int height, DWORD* bits);
  /// Refers to the pixels of `record` (as Attach); a null record gives an empty buffer.
  explicit CKQBuffer(KQBuffer* record);
  /// A copy refers to the same pixels without owning them and starts without scale tables,
  /// so no block is ever released twice.
  CKQBuffer(const CKQBuffer& other);
  /// Releases what this buffer owned (as Release), then refers to `other`'s pixels without
  /// owning them and without scale tables. Assigning a buffer to itself changes nothing.
  CKQBuffer& operator=(const CKQBuffer& other);
  /// Releases the pixels if owned, and the scale tables (Release). Not virtual.
  ~CKQBuffer();

  /// Gives the buffer width x height new pixels, all 0 (transparent black), owned, with
  /// pitch = width and m_dwFlags = `flags`. Owned pixels are released first; pixels the buffer
  /// did not own are only forgotten. With a width or height of 0 or less the buffer becomes
  /// empty and keeps its flags and m_bAutoDelete. The scale tables are kept.
  /// @param width,height size in pixels and rows.
  /// @param flags #BUFFER_FLAG_MMX or 0: whether plain fills and copies into the buffer use the
  ///        vector kernels (the pixels are the same either way).
  /// @throws CMemoryException when the pixels cannot be allocated (also for a byte size beyond
  ///         32 bits); the buffer then has the new size but no pixels, and the drawing
  ///         operations draw nothing into it (those with a result return 0).
  void Create(LONG width, LONG height, DWORD flags);
  /// Releases the pixels if the buffer owns them (the buffer becomes empty), and always the scale
  /// tables. A buffer that does not own its pixels keeps referring to them. m_bAutoDelete stays.
  void Release();
  /// Releases the pixels whether or not the buffer owns them, and empties it: only for pixels
  /// that came from the library's allocator and are used nowhere else. The scale tables and
  /// m_bAutoDelete stay.
  void ReleaseBuffer();
  /// Refers to the pixels of `record`: copies its width, height, pitch, pixel pointer and flags
  /// (not m_nReserved), owns nothing and drops the scale tables. Pixels the buffer owned before
  /// are *not* released: call Release first.
  /// @return 1, or 0 for a null record (nothing changes).
  int Attach(KQBuffer* record);
  /// Stores `autoDelete` in m_bAutoDelete: 1 hands the current pixels to the buffer, which then
  /// releases them (they must come from the library's allocator); 0 makes it forget them instead.
  void SetAutoDeleteBuffer(int autoDelete);
  /// Replaces `rect` by its intersection with (0, 0, m_nWidth, m_nHeight); a rectangle that
  /// does not overlap the buffer becomes (0, 0, 0, 0).
  void TrasfromRectToVisible(CRect& rect);

  /// Fills the rows of `rect` (null: the whole buffer) that `field` selects with `colour`, on
  /// the calling thread. A field fill moves its end down with its first row, so it may fill the
  /// row just below the rectangle (never below the buffer): (0, 0, 10, 9) with FIELD_ODD fills
  /// rows 1, 3, 5, 7 and 9. A field outside the enumeration fills every row.
  /// Does nothing for an empty buffer or a rectangle outside it.
  void ClearAll(DWORD colour, const RECT* rect, FIELD field);
  /// Paints the eight colour bars (white 0xFFFFFFFF, then yellow, cyan, green, magenta, red,
  /// blue at 75 % amplitude, black 0xFF000000; all opaque) across `rect` (null: the whole
  /// buffer), every row, on the calling thread. Each bar is width / 8 wide; black also takes the
  /// remainder. Bars are clipped to the buffer one by one; the rectangle itself is not clipped
  /// first, so the bars keep their widths.
  void ColorBar(const RECT* rect);
  /// Applies `colour` to the rows of `rect` (null: the whole buffer) that `field` selects, on
  /// the calling thread: BLT_COPY fills (exactly ClearAll); BLT_MIX lays the colour over the
  /// pixels (an opaque colour is ClearAll, alpha 0 does nothing); BLT_MIX_NOT puts it behind
  /// them (opaque pixels stay, transparent ones become the colour). Any other mode does nothing.
  /// Apart from those ClearAll cases, only rows inside the rectangle are touched, and a field
  /// outside the enumeration takes every second row from its top.
  void MixColor(DWORD colour, const RECT* rect, DWORD mode, FIELD field);

  /// Puts the source rectangle at (x, y) of this buffer. With #BLT_COPY this is BitBltOrig, on
  /// the calling thread; with any other mode it is _BitBltWithoutLock, row-parallel on the
  /// library's workers (a small blit runs on the caller's thread). Both give the same pixels.
  ///
  /// The source rectangle is cut to the source buffer, the destination to this buffer and
  /// `clip`; what remains keeps its place (a negative x skips as many source columns).
  /// @param x,y destination of the source rectangle's top-left pixel.
  /// @param source the buffer read from; it must have pixels. It may be this buffer only where
  ///        the two rectangles do not overlap.
  /// @param srcLeft,srcTop,srcRight,srcBottom the source rectangle, right and bottom exclusive;
  ///        -1 as right or bottom means the source's width or height.
  /// @param mode BLT_COPY, BLT_MIX, or behind (BLT_MIX_NOT and every other value).
  /// @param fade 0 invisible (BLT_COPY clears the covered pixels to 0), 1-254 the source alpha
  ///        times fade / 256, every other value (255, 256, 300, -1) the source as stored.
  /// @param clip further limit in destination coordinates; null: the whole buffer.
  /// @param field the destination rows drawn; a value outside the enumeration draws every second
  ///        row from the first.
  /// @return 1 when the blit ran (an invisible blend draws nothing and still returns 1); 0 when
  ///         this buffer or the source has no pixels, or nothing remains after clipping and the
  ///         field; 0 with last error ERROR_INVALID_PARAMETER for a refused record.
  int BitBlt(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop, LONG srcRight,
             LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field);
  /// As the other BitBlt, but always row-parallel (_BitBltWithoutLock), whatever the mode.
  /// @param position destination of the source rectangle's top-left pixel; null returns 0.
  /// @param source the buffer read from; it must have pixels.
  /// @param sourceRect the source rectangle; null: the whole source.
  /// @param mode,fade,clip,field as in the other BitBlt.
  /// @return as the other BitBlt; also 0 for a null position or a source without pixels.
  int BitBlt(POINT* position, KQBuffer* source, const RECT* sourceRect, DWORD mode, int fade,
             const RECT* clip, FIELD field);
  /// The blit of BitBlt, every row on the calling thread, top to bottom: no worker thread, no
  /// task. Same parameters, pixels and result as BitBlt; every mode other than 1 and 2 is
  /// BLT_MIX_NOT.
  int BitBltOrig(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop, LONG srcRight,
                 LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field);

  /// Shows the source rectangle unscaled at `position` of the device context (the alpha byte is
  /// ignored), on the calling thread, handing the pixels over without copying them.
  /// @param dc a device context the caller owns.
  /// @param position where the rectangle's top-left goes; null: (0, 0). Cutting the rectangle
  ///        to the buffer does not move it: (-10, 0, 100, 100) shows columns 0-99 at `position`.
  /// @param sourceRect the rectangle of this buffer; null: the whole buffer.
  /// @return 1, whatever the device did (also when nothing is visible); 0 with last error
  ///         ERROR_INVALID_PARAMETER for a refused record (nothing is shown).
  int BitBltToDC(HDC dc, const POINT* position, const RECT* sourceRect);
  /// Shows the source rectangle stretched over `destRect` of the device context, on the calling
  /// thread. Rows and columns are dropped or repeated, not blended (STRETCH_DELETESCANS; the
  /// device context's stretch mode is restored afterwards). When both rectangles have the same
  /// size this is BitBltToDC (result 1) and `rop` is not applied.
  /// @param dc a device context the caller owns.
  /// @param destRect the device rectangle; null: the whole device surface (HORZRES x VERTRES).
  /// @param sourceRect the rectangle of this buffer; null: the whole buffer. Only its part
  ///        inside the buffer is drawn, stretched over the whole of destRect.
  /// @param rop raster operation, e.g. SRCCOPY.
  /// @return 1 when the device drew the picture, 0 when it did not (last error
  ///         ERROR_INVALID_PARAMETER for a refused record).
  int StretchBltToDC(HDC dc, const RECT* destRect, const RECT* sourceRect, DWORD rop);

  /// Draws the source rectangle stretched (bilinear) over the destination rectangle (left, top,
  /// right, bottom), row-parallel on the library's workers; returns when every row is done.
  /// When the two rectangles have the same size it is the plain blit _BitBltWithoutLock instead
  /// (use StretchBltForField to keep a field-wise interpolation). A destination rectangle one
  /// pixel wide or one line high takes the nearest pixels, without interpolation.
  ///
  /// **Rounding:** the bilinear weights of a pixel add up to 255 and each of the two passes
  /// divides by 256, so every byte loses a little: opaque white 0xFFFFFFFF comes out as
  /// 0xFCFCFCFC (on some rows 0xFDFDFDFD), and a stretched opaque picture is no longer quite
  /// opaque (alpha 252 or 253).
  ///
  /// The destination is cut to this buffer and `clip`, and the cut carried back to the source
  /// by the scale ratio (truncated); a source rectangle that reaches outside the source buffer
  /// has only its inside part stretched over the whole destination rectangle.
  /// @param left,top,right,bottom the destination rectangle in this buffer, right and bottom
  ///        exclusive.
  /// @param source the buffer read from; it must have pixels.
  /// @param srcLeft,srcTop,srcRight,srcBottom the source rectangle, right and bottom exclusive;
  ///        -1 as right or bottom means the source's width or height.
  /// @param mode BLT_COPY writes the scaled pixels; BLT_MIX lays them over the destination; every
  ///        other value lays them behind it.
  /// @param fade as in BitBlt; fade 0 with BLT_COPY clears the drawn rows to 0.
  /// @param clip further limit in destination coordinates; null: the whole buffer.
  /// @param field FIELD_ODD/FIELD_EVEN draw only those destination rows, reading the source lines
  ///        that the full-height stretch would give them; a value outside the enumeration draws
  ///        every second row from the first visible one.
  /// @return 1 when the stretch ran (also an invisible blend, which draws nothing); 0 when a
  ///         buffer has no pixels, a rectangle has no extent, nothing is visible, or the
  ///         source rectangle is wider than 16384 pixels or higher than 65536 lines after
  ///         clipping; the plain blit's result when the sizes are equal; 0 with last error
  ///         ERROR_INVALID_PARAMETER for a refused record.
  /// @throws CMemoryException when the scale tables or scratch rows cannot be allocated (before
  ///         any row is drawn).
  int StretchBlt(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source, LONG srcLeft,
                 LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                 const RECT* clip, FIELD field);
  /// StretchBlt for one field of an interlaced source: every source line is brought to the parity
  /// of its destination row (rows at even offsets from the top of the drawn rectangle read lines
  /// at even offsets from the source top, odd rows odd lines), so the two fields of the source
  /// never mix. Never hands over to the plain blit: equal sizes are stretched too, and the
  /// bilinear table of equal sizes is not an identity (the rounding of StretchBlt applies).
  /// Parameters, threads, result and exceptions as StretchBlt.
  int StretchBltForField(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                         LONG srcLeft, LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode,
                         int fade, const RECT* clip, FIELD field);

  /// Composites the source rectangle with the same region of `background` (addressed at the
  /// *destination's* coordinates, not the source's) and writes the result into this buffer, on
  /// the calling thread, row after row. Placement, clipping, fade and field as in BitBlt.
  /// - BLT_COPY: the source; BLT_MIX: the source over the background; BLT_MIX_NOT: the source
  ///   behind the background.
  /// - fade 0: BLT_COPY clears the rows to 0 (and the background rows too with writeBack); any
  ///   other mode copies the background rows into this buffer.
  /// - Any other mode with a fade other than 0 draws nothing and returns 1.
  /// @param x,y,source,srcLeft,srcTop,srcRight,srcBottom,mode,fade,clip,field as in BitBlt.
  /// @param background read at the destination's coordinates; it must have pixels and cover
  ///        every drawn row and column of this buffer (its size is not checked against it).
  /// @param writeBack non-zero: the result is also stored into the background, so a caller can
  ///        build a composite layer by layer in it.
  /// @return as BitBlt; also 0 when the background is null or has no pixels.
  /// @throws CMemoryException when the scratch row of a faded BLT_MIX_NOT cannot be allocated.
  int BitBltWithBk(LONG x, LONG y, KQBuffer* source, KQBuffer* background, LONG srcLeft,
                   LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                   const RECT* clip, FIELD field, int writeBack);
  /// Stretches the source rectangle (as StretchBlt, bilinear, with its rounding) and composites
  /// each scaled row with the background at the destination's coordinates (as BitBltWithBk), on
  /// the calling thread, row after row. Equal-sized rectangles go to BitBltWithBk instead.
  /// Unlike BitBltWithBk, fade 0 with a blend mode draws nothing (the background is not copied),
  /// and fade 0 with BLT_COPY clears only this buffer's rows, never the background's. Any mode
  /// outside 1-3 draws nothing and returns 1.
  /// @return as StretchBlt; also 0 when the background is null or has no pixels.
  /// @throws CMemoryException when the scale tables or the scratch row cannot be allocated.
  int StretchBltWithBk(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                       KQBuffer* background, LONG srcLeft, LONG srcTop, LONG srcRight,
                       LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field,
                       int writeBack);

  /// 1 when the buffer owns m_pBits and releases it in Release and on destruction.
  int m_bAutoDelete = 0;
  /// Horizontal scale table cached by the stretches (byte offsets); null when none. Owned.
  DWORD* m_pScaleX = nullptr;
  /// Vertical scale table cached by the stretches (line indexes); null when none. Owned.
  DWORD* m_pScaleY = nullptr;
  /// Entries m_pScaleX can hold; tables grow as needed and never shrink.
  int m_nScaleXSize = 0;
  /// Entries m_pScaleY can hold.
  int m_nScaleYSize = 0;

 protected:
  /// Releases both scale tables and sets their sizes to 0.
  void Empty();
  /// The row-parallel blit behind BitBlt: parameters, pixels and result as BitBlt. The rows are
  /// cut into four chunks run on the library's workers; a small blit, for which waking them would
  /// cost more than it saves, runs the same chunks on the calling thread.
  int _BitBltWithoutLock(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop,
                         LONG srcRight, LONG srcBottom, DWORD mode, int fade, const RECT* clip,
                         FIELD field);
  /// The composite behind BitBltWithBk and the equal-sized StretchBltWithBk; as BitBltWithBk.
  int _BitBltWithBk(LONG x, LONG y, KQBuffer* source, KQBuffer* background, LONG srcLeft,
                    LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                    const RECT* clip, FIELD field, int writeBack);
};
