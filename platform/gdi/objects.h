// Objects behind the graphics handles, and the table of live handles that lets every call refuse a
// handle that was never made or is already deleted instead of following a dangling pointer.
#pragma once

#include <KQCommon/platform/Gdi.h>
#include <KQCommon/platform/WinError.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace gdi {

class Object {
 public:
  virtual ~Object() = default;
  bool stock = false;   // shared by the layer; never deleted by a caller
  int selections = 0;   // device contexts this object is selected into
};

// A 32-bit device-independent bitmap. Row y of the picture (y = 0 at the top) is at Row(y).
class Bitmap : public Object {
 public:
  LONG width = 0;
  LONG height = 0;
  bool bottomUp = false;
  std::unique_ptr<DWORD[]> bits;

  DWORD* Row(LONG y) const {
    const LONG memoryRow = bottomUp ? height - 1 - y : y;
    return bits.get() + static_cast<size_t>(memoryRow) * static_cast<size_t>(width);
  }
};

class Pen : public Object {
 public:
  bool visible = true;
  DWORD pixel = 0;  // 0x00RRGGBB
};

// Fills one row of a block being drawn: row is the device row, out has room for the block width.
class RowSource {
 public:
  virtual void Row(LONG row, DWORD* out) const = 0;

 protected:
  ~RowSource() = default;
};

class DC : public Object {
 public:
  Pen* pen = nullptr;
  POINT position{0, 0};
  int stretchMode = BLACKONWHITE;

  // The device surface: its size in pixels, and the part of it that drawing reaches. False with
  // the last error set when the device is gone (a destroyed window): it then draws nothing.
  virtual bool SurfaceSize(SIZE& size) = 0;
  virtual bool DrawableArea(RECT& area) {
    SIZE s{};
    if (!SurfaceSize(s)) return false;
    area = RECT{0, 0, s.cx, s.cy};
    return true;
  }
  // Draws the block (inside DrawableArea) row by row; false with the last error set on failure.
  virtual bool DrawBlock(const RECT& block, const RowSource& source) = 0;
  // Sets single pixels inside DrawableArea.
  virtual bool DrawPoints(const std::vector<POINT>& points, DWORD pixel) = 0;
  // Called once, under the handle table's lock, when the context is deleted.
  virtual void ReleaseSelections();
};

// Handle table. Lookups return null (and set ERROR_INVALID_HANDLE) for unknown handles and for
// handles of another kind.
std::mutex& HandleLock();
void* Register(std::unique_ptr<Object> object);  // null with the last error set when out of memory
std::unique_ptr<Object> Unregister(const void* handle);  // caller holds HandleLock()
Object* FindLocked(const void* handle);                  // caller holds HandleLock()

template <class T>
T* Find(const void* handle) {
  std::lock_guard<std::mutex> lock(HandleLock());
  T* object = dynamic_cast<T*>(FindLocked(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

Pen* StockPen(int index);  // BLACK_PEN, WHITE_PEN, NULL_PEN; null for others

// A 32-bit BI_RGB description with colour usage DIB_RGB_COLORS; false with ERROR_INVALID_PARAMETER
// set otherwise.
bool ValidDib(const BITMAPINFO* info, UINT usage);

// A context starts with the black pen; a memory context also with the stock bitmap.
void* RegisterDC(std::unique_ptr<DC> dc);

}  // namespace gdi
