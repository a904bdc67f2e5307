// Frame buffers: the plain record callers may fill in themselves, and the owning class with its
// drawing operations (fills, blits, stretches, background composites, device output).
#pragma once

#include <KQCommon/platform/WinTypes.h>

// Which destination lines an operation touches, by the parity of the destination row index.
// The underlying type is fixed so that values outside the enumeration stay well-defined.
enum FIELD : int {
  FIELD_ODD = 0,   // rows 1, 3, 5, ...
  FIELD_EVEN = 1,  // rows 0, 2, 4, ...
  FIELD_BOTH = 2,  // every row
};

// m_dwFlags bit 0: plain fills and copies into the buffer use the 64-bit kernels.
#define BUFFER_FLAG_MMX 0x1u

// Blend modes shared by the fills and blits.
#define BLT_COPY 1u
#define BLT_MIX 2u
#define BLT_MIX_NOT 3u

// The record layout is shared with callers: a virtual table pointer, then six members in order.
class KQ_API KQBuffer {
 public:
  KQBuffer() = default;

  // Three operations kept for the record's layout; the library calls none of them.
  virtual void OnNotify(DWORD) {}
  virtual void OnRefresh() {}
  virtual DWORD QueryState() { return 0; }

  // Takes the record to own m_pBits: releases it, then allocates width x height uncleared pixels.
  KQ_HIDDEN int Reallocate(int width, int height);

  int m_nReserved = 1;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nPitch = 0;      // in pixels
  DWORD m_dwFlags = 0;
  DWORD* m_pBits = nullptr;
};  // no virtual destructor: the record's layout has none

class KQ_API CKQBuffer : public KQBuffer {
 public:
  CKQBuffer();
  CKQBuffer(int width, int height);
  CKQBuffer(int width, int height, DWORD* bits);
  explicit CKQBuffer(KQBuffer* record);
  // A copy refers to the same pixels without owning them and starts without scale tables,
  // so no block is ever released twice.
  CKQBuffer(const CKQBuffer& other);
  CKQBuffer& operator=(const CKQBuffer& other);
  ~CKQBuffer();

  // Lifecycle
  void Create(LONG width, LONG height, DWORD flags);
  void Release();
  void ReleaseBuffer();
  int Attach(KQBuffer* record);
  void SetAutoDeleteBuffer(int autoDelete);
  void TrasfromRectToVisible(CRect& rect);

  // Fills
  void ClearAll(DWORD colour, const RECT* rect, FIELD field);
  void ColorBar(const RECT* rect);
  void MixColor(DWORD colour, const RECT* rect, DWORD mode, FIELD field);

  // Blits
  int BitBlt(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop, LONG srcRight,
             LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field);
  int BitBlt(POINT* position, KQBuffer* source, const RECT* sourceRect, DWORD mode, int fade,
             const RECT* clip, FIELD field);
  int BitBltOrig(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop, LONG srcRight,
                 LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field);

  // Device output
  int BitBltToDC(HDC dc, const POINT* position, const RECT* sourceRect);
  int StretchBltToDC(HDC dc, const RECT* destRect, const RECT* sourceRect, DWORD rop);

  // Stretches
  int StretchBlt(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source, LONG srcLeft,
                 LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                 const RECT* clip, FIELD field);
  int StretchBltForField(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                         LONG srcLeft, LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode,
                         int fade, const RECT* clip, FIELD field);

  // Composites with a background buffer
  int BitBltWithBk(LONG x, LONG y, KQBuffer* source, KQBuffer* background, LONG srcLeft,
                   LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                   const RECT* clip, FIELD field, int writeBack);
  int StretchBltWithBk(LONG left, LONG top, LONG right, LONG bottom, KQBuffer* source,
                       KQBuffer* background, LONG srcLeft, LONG srcTop, LONG srcRight,
                       LONG srcBottom, DWORD mode, int fade, const RECT* clip, FIELD field,
                       int writeBack);

  int m_bAutoDelete = 0;
  DWORD* m_pScaleX = nullptr;
  DWORD* m_pScaleY = nullptr;
  int m_nScaleXSize = 0;
  int m_nScaleYSize = 0;

 protected:
  void Empty();
  int _BitBltWithoutLock(LONG x, LONG y, KQBuffer* source, LONG srcLeft, LONG srcTop,
                         LONG srcRight, LONG srcBottom, DWORD mode, int fade, const RECT* clip,
                         FIELD field);
  int _BitBltWithBk(LONG x, LONG y, KQBuffer* source, KQBuffer* background, LONG srcLeft,
                    LONG srcTop, LONG srcRight, LONG srcBottom, DWORD mode, int fade,
                    const RECT* clip, FIELD field, int writeBack);
};
