// Handle table, stock objects, memory device contexts, bitmaps, pens and context state.
#include "platform/gdi/objects.h"

#include <new>
#include <unordered_map>

namespace gdi {

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<const void*, std::unique_ptr<Object>> objects;
};

// Never destroyed: handles may still be deleted from static destructors of the host.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

void* RegisterLocked(std::unique_ptr<Object> object) {
  void* handle = object.get();
  try {
    Table().objects.emplace(handle, std::move(object));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return handle;
}

template <class T>
T* MakeStock(T* object) {
  object->stock = true;
  std::lock_guard<std::mutex> lock(Table().lock);
  RegisterLocked(std::unique_ptr<Object>(object));
  return object;
}

// The 1 x 1 bitmap of a memory context that has none of its own; drawing into it keeps nothing.
Bitmap* StockBitmap() {
  static Bitmap* bitmap = [] {
    Bitmap* b = new Bitmap;
    b->width = b->height = 1;
    return MakeStock(b);
  }();
  return bitmap;
}

class MemoryDC : public DC {
 public:
  Bitmap* bitmap = StockBitmap();

  bool SurfaceSize(SIZE& size) override {
    size = SIZE{bitmap->width, bitmap->height};
    return true;
  }
  bool DrawableArea(RECT& area) override {
    area = bitmap->stock ? RECT{0, 0, 0, 0} : RECT{0, 0, bitmap->width, bitmap->height};
    return true;
  }
  bool DrawBlock(const RECT& block, const RowSource& source) override {
    for (LONG y = block.top; y < block.bottom; ++y) source.Row(y, bitmap->Row(y) + block.left);
    return true;
  }
  bool DrawPoints(const std::vector<POINT>& points, DWORD pixel) override {
    for (const POINT& p : points) bitmap->Row(p.y)[p.x] = pixel;
    return true;
  }
  void ReleaseSelections() override {
    DC::ReleaseSelections();
    --bitmap->selections;
  }
};

DWORD PixelOfColour(COLORREF colour) {
  return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// Largest pixel memory of one bitmap: its byte count stays a positive 32-bit value, as the
// bitmap description's image size field requires.
constexpr uint64_t kMaxBitmapBytes = 0x7FFFFFFFu;

}  // namespace

std::mutex& HandleLock() { return Table().lock; }

void* Register(std::unique_ptr<Object> object) {
  std::lock_guard<std::mutex> lock(Table().lock);
  return RegisterLocked(std::move(object));
}

std::unique_ptr<Object> Unregister(const void* handle) {
  auto it = Table().objects.find(handle);
  if (it == Table().objects.end()) return nullptr;
  std::unique_ptr<Object> object = std::move(it->second);
  Table().objects.erase(it);
  return object;
}

Object* FindLocked(const void* handle) {
  if (!handle) return nullptr;
  auto it = Table().objects.find(handle);
  return it == Table().objects.end() ? nullptr : it->second.get();
}

Pen* StockPen(int index) {
  static Pen* const pens[3] = {
      [] { Pen* p = new Pen; p->pixel = 0xFFFFFF; return MakeStock(p); }(),
      [] { return MakeStock(new Pen); }(),
      [] { Pen* p = new Pen; p->visible = false; return MakeStock(p); }(),
  };
  if (index < WHITE_PEN || index > NULL_PEN) return nullptr;
  return pens[index - WHITE_PEN];
}

void DC::ReleaseSelections() { --pen->selections; }

void* RegisterDC(std::unique_ptr<DC> dc) {
  Pen* pen = StockPen(BLACK_PEN);
  std::lock_guard<std::mutex> lock(Table().lock);
  DC* raw = dc.get();
  // A context that cannot be registered is already destroyed: it selects nothing until it is in.
  void* handle = RegisterLocked(std::move(dc));
  if (!handle) return nullptr;
  raw->pen = pen;
  ++pen->selections;
  if (auto* memory = dynamic_cast<MemoryDC*>(raw)) ++memory->bitmap->selections;
  return handle;
}

bool ValidDib(const BITMAPINFO* info, UINT usage) {
  const bool valid = info && info->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER) &&
                     info->bmiHeader.biWidth > 0 && info->bmiHeader.biHeight != 0 &&
                     info->bmiHeader.biPlanes == 1 && info->bmiHeader.biBitCount == 32 &&
                     info->bmiHeader.biCompression == BI_RGB && usage == DIB_RGB_COLORS;
  if (!valid) SetLastError(ERROR_INVALID_PARAMETER);
  return valid;
}

}  // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC dc) {
  if (dc && !Find<DC>(dc)) return nullptr;
  std::unique_ptr<MemoryDC> memory(new (std::nothrow) MemoryDC);
  if (!memory) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HDC>(RegisterDC(std::move(memory)));
}

BOOL DeleteDC(HDC dc) {
  std::unique_ptr<Object> object;
  {
    std::lock_guard<std::mutex> lock(HandleLock());
    auto* context = dynamic_cast<DC*>(FindLocked(dc));
    if (!context) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    context->ReleaseSelections();
    object = Unregister(dc);
  }
  return TRUE;  // the context is destroyed here, outside the lock
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(HandleLock());
  auto* context = dynamic_cast<DC*>(FindLocked(dc));
  Object* selected = FindLocked(object);
  auto* pen = dynamic_cast<Pen*>(selected);
  auto* bitmap = dynamic_cast<Bitmap*>(selected);
  if (!context || (!pen && !bitmap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (pen) {
    Pen* previous = context->pen;
    ++pen->selections;
    --previous->selections;
    context->pen = pen;
    return previous;
  }
  auto* memory = dynamic_cast<MemoryDC*>(context);
  // A bitmap belongs to at most one memory context at a time; window contexts take none.
  if (!memory || (bitmap->selections > 0 && !bitmap->stock && memory->bitmap != bitmap)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bitmap* previous = memory->bitmap;
  ++bitmap->selections;
  --previous->selections;
  memory->bitmap = bitmap;
  return previous;
}

BOOL DeleteObject(HGDIOBJ handle) {
  std::unique_ptr<Object> object;
  {
    std::lock_guard<std::mutex> lock(HandleLock());
    Object* found = FindLocked(handle);
    if (!dynamic_cast<Bitmap*>(found) && !dynamic_cast<Pen*>(found)) {  // contexts: DeleteDC
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (found->stock) return TRUE;
    if (found->selections > 0) {
      SetLastError(ERROR_BUSY);
      return FALSE;
    }
    object = Unregister(handle);
  }
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  Pen* pen = StockPen(index);
  if (!pen) SetLastError(ERROR_INVALID_PARAMETER);
  return pen;
}

int GetDeviceCaps(HDC dc, int index) {
  DC* context = Find<DC>(dc);
  if (!context || (index != HORZRES && index != VERTRES)) return 0;
  SIZE size{};
  if (!context->SurfaceSize(size)) return 0;
  return index == HORZRES ? size.cx : size.cy;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  if (bits) *bits = nullptr;
  if (!ValidDib(info, usage)) return nullptr;
  if (section || offset) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const LONG width = info->bmiHeader.biWidth;
  const int64_t height = info->bmiHeader.biHeight;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height < 0 ? -height : height);
  std::unique_ptr<Bitmap> bitmap(new (std::nothrow) Bitmap);
  if (!bitmap || pixels > kMaxBitmapBytes / 4 ||
      !(bitmap->bits = std::unique_ptr<DWORD[]>(new (std::nothrow) DWORD[pixels]()))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  bitmap->width = width;
  bitmap->height = static_cast<LONG>(height < 0 ? -height : height);
  bitmap->bottomUp = height > 0;
  DWORD* memory = bitmap->bits.get();
  void* handle = Register(std::move(bitmap));
  if (handle && bits) *bits = memory;
  return static_cast<HBITMAP>(handle);
}

int SetStretchBltMode(HDC dc, int mode) {
  DC* context = Find<DC>(dc);
  if (!context) return 0;
  if (mode < BLACKONWHITE || mode > HALFTONE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = context->stretchMode;
  context->stretchMode = mode;
  return previous;
}

int GetStretchBltMode(HDC dc) {
  DC* context = Find<DC>(dc);
  return context ? context->stretchMode : 0;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style != PS_NULL && width < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One-pixel solid lines only; wide and patterned pens are refused rather than drawn wrongly.
  if (style != PS_NULL && (style != PS_SOLID || width > 1)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::unique_ptr<Pen> pen(new (std::nothrow) Pen);
  if (!pen) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pen->visible = style != PS_NULL;
  pen->pixel = PixelOfColour(colour);
  return static_cast<HPEN>(Register(std::move(pen)));
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
  DC* context = Find<DC>(dc);
  if (!context) return FALSE;
  if (previous) *previous = context->position;
  context->position = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, POINT* position) {
  DC* context = Find<DC>(dc);
  if (!context) return FALSE;
  if (!position) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *position = context->position;
  return TRUE;
}
