// Windows and window device contexts on X11. Blocks of pixels reach the window with XPutImage,
// through a shared-memory image (MIT-SHM) when the server offers it; lines arrive as points, so a
// window shows exactly the pixels a memory device gets.
#include "platform/gdi/objects.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <new>

using namespace gdi;

namespace {

constexpr int kMaxWindowSide = 32767;  // X coordinates are 16-bit
constexpr int kNativeByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

// Pixels are 0x00RRGGBB words: the visual must be true colour with 8-bit channels in those
// positions, stored in 32 bits per pixel.
bool SuitableVisual(Display* display, const Visual* visual, int depth) {
  if (!visual || visual->c_class != TrueColor || visual->red_mask != 0xFF0000 ||
      visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
    return false;
  }
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth && formats[i].bits_per_pixel == 32) found = true;
  }
  if (formats) XFree(formats);
  return found;
}

// Errors of XShmAttach are caught through a temporary handler, so that a server that cannot map
// our segment (another machine, another IPC namespace) only turns shared memory off.
std::mutex g_attachLock;
bool g_attachFailed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  g_attachFailed = true;
  return 0;
}

class X11Window {
 public:
  X11Window(Display* display, ::Window window, Visual* visual, int depth, bool owned)
      : display_(display), window_(window), visual_(visual), depth_(depth), owned_(owned) {
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    trySharedMemory_ = XShmQueryExtension(display_) && ImageByteOrder(display_) == kNativeByteOrder;
  }
  ~X11Window() { Close(); }

  Display* display() const { return display_; }
  ::Window window() const { return window_; }
  bool owned() const { return owned_; }
  bool open() const { return display_ != nullptr; }
  Atom deleteAtom = 0;
  Colormap colormap = 0;
  SIZE lastSize{0, 0};

  // Frees what the layer made; an owned window and its connection go too.
  void Close() {
    if (!display_) return;
    DropSegment();
    XFreeGC(display_, gc_);
    if (owned_) {
      XDestroyWindow(display_, window_);
      if (colormap) XFreeColormap(display_, colormap);
      XCloseDisplay(display_);
    } else {
      XFlush(display_);
    }
    display_ = nullptr;
  }

  SIZE Size() const {
    ::Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    if (!display_ || !XGetGeometry(display_, window_, &root, &x, &y, &width, &height, &border, &depth)) {
      return SIZE{0, 0};
    }
    return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
  }

  bool DrawBlock(const RECT& block, const RowSource& source) {
    if (!display_) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    const unsigned width = static_cast<unsigned>(block.right - block.left);
    const unsigned height = static_cast<unsigned>(block.bottom - block.top);
    const size_t bytes = size_t{width} * height * 4;
    if (XImage* image = SharedImage(width, height, bytes)) {
      Fill(image, block, source);
      XShmPutImage(display_, window_, gc_, image, 0, 0, block.left, block.top, width, height, False);
      XSync(display_, False);  // the segment is reused by the next call
      XDestroyImage(image);    // frees the description only; the segment stays
      return true;
    }
    char* data = static_cast<char*>(std::malloc(bytes));
    XImage* image = data ? XCreateImage(display_, visual_, depth_, ZPixmap, 0, data, width, height, 32, 0)
                         : nullptr;
    if (!image) {
      std::free(data);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    image->byte_order = kNativeByteOrder;  // the X library converts for the server
    Fill(image, block, source);
    XPutImage(display_, window_, gc_, image, 0, 0, block.left, block.top, width, height);
    XSync(display_, False);
    XDestroyImage(image);  // frees data too
    return true;
  }

  bool DrawPoints(const std::vector<POINT>& points, DWORD pixel) {
    if (!display_) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    std::vector<XPoint> xpoints;
    try {
      xpoints.reserve(points.size());
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    for (const POINT& p : points) xpoints.push_back(XPoint{static_cast<short>(p.x), static_cast<short>(p.y)});
    XSetForeground(display_, gc_, pixel);
    XDrawPoints(display_, window_, gc_, xpoints.data(), static_cast<int>(xpoints.size()), CoordModeOrigin);
    XSync(display_, False);
    return true;
  }

 private:
  static void Fill(XImage* image, const RECT& block, const RowSource& source) {
    for (LONG y = block.top; y < block.bottom; ++y) {
      char* row = image->data + static_cast<size_t>(y - block.top) * static_cast<size_t>(image->bytes_per_line);
      source.Row(y, reinterpret_cast<DWORD*>(row));  // XImage rows are 32-bit aligned
    }
  }

  // A shared-memory image of the given size, or null when shared memory cannot be used.
  XImage* SharedImage(unsigned width, unsigned height, size_t bytes) {
    if (!trySharedMemory_) return nullptr;
    if (bytes > segmentBytes_ && !MakeSegment(bytes)) {
      trySharedMemory_ = false;
      return nullptr;
    }
    XImage* image = XShmCreateImage(display_, visual_, depth_, ZPixmap, segment_.shmaddr, &segment_,
                                    width, height);
    if (image && static_cast<size_t>(image->bytes_per_line) * height > segmentBytes_) {
      XDestroyImage(image);
      image = nullptr;
    }
    return image;
  }

  bool MakeSegment(size_t bytes) {
    DropSegment();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    segment_.shmid = id;
    segment_.shmaddr = static_cast<char*>(address);
    segment_.readOnly = False;
    bool attached;
    {
      std::lock_guard<std::mutex> lock(g_attachLock);
      g_attachFailed = false;
      XErrorHandler previous = XSetErrorHandler(NoteAttachError);
      attached = XShmAttach(display_, &segment_) != 0;
      XSync(display_, False);
      XSetErrorHandler(previous);
      attached = attached && !g_attachFailed;
    }
    shmctl(id, IPC_RMID, nullptr);  // removed once both sides have let go
    if (!attached) {
      shmdt(address);
      return false;
    }
    segmentBytes_ = bytes;
    return true;
  }

  void DropSegment() {
    if (!segmentBytes_) return;
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    shmdt(segment_.shmaddr);
    segmentBytes_ = 0;
  }

  Display* display_;
  ::Window window_;
  Visual* visual_;
  int depth_;
  bool owned_;
  GC gc_;
  bool trySharedMemory_ = false;
  XShmSegmentInfo segment_{};
  size_t segmentBytes_ = 0;
};

class WindowObject : public Object {
 public:
  explicit WindowObject(std::shared_ptr<X11Window> w) : window(std::move(w)) {}
  std::shared_ptr<X11Window> window;
};

class WindowDC : public DC {
 public:
  explicit WindowDC(std::shared_ptr<X11Window> w) : window(std::move(w)) {}
  std::shared_ptr<X11Window> window;

  SIZE SurfaceSize() override { return window->Size(); }
  bool DrawBlock(const RECT& block, const RowSource& source) override {
    return window->DrawBlock(block, source);
  }
  bool DrawPoints(const std::vector<POINT>& points, DWORD pixel) override {
    return window->DrawPoints(points, pixel);
  }
};

HWND RegisterWindow(std::shared_ptr<X11Window> window) {
  std::unique_ptr<WindowObject> object(new (std::nothrow) WindowObject(std::move(window)));
  if (!object) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HWND>(Register(std::move(object)));
}

}  // namespace

HWND KQCreateWindow(LPCSTR displayName, LPCSTR title, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Display* display = XOpenDisplay(displayName);
  if (!display) {
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return nullptr;
  }
  const int screen = DefaultScreen(display);
  XVisualInfo info{};
  if (!XMatchVisualInfo(display, screen, 24, TrueColor, &info) ||
      !SuitableVisual(display, info.visual, info.depth)) {
    XCloseDisplay(display);
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const ::Window root = RootWindow(display, screen);
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display, root, info.visual, AllocNone);
  attributes.background_pixel = 0;
  attributes.border_pixel = 0;
  attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask;
  const ::Window window = XCreateWindow(
      display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, info.depth,
      InputOutput, info.visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
  std::shared_ptr<X11Window> shared;
  try {
    shared = std::make_shared<X11Window>(display, window, info.visual, info.depth, true);
  } catch (const std::bad_alloc&) {
    XDestroyWindow(display, window);
    XFreeColormap(display, attributes.colormap);
    XCloseDisplay(display);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  shared->colormap = attributes.colormap;
  shared->lastSize = SIZE{width, height};
  shared->deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &shared->deleteAtom, 1);
  if (title) XStoreName(display, window, title);
  XMapWindow(display, window);
  // Drawing before the window is mapped would be lost: wait until it is on the screen.
  XEvent event;
  do {
    XWindowEvent(display, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  return RegisterWindow(std::move(shared));
}

HWND KQAttachX11Window(_XDisplay* display, unsigned long window) {
  XWindowAttributes attributes{};
  if (!display || !window || !XGetWindowAttributes(display, window, &attributes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!SuitableVisual(display, attributes.visual, attributes.depth)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::shared_ptr<X11Window> shared;
  try {
    shared = std::make_shared<X11Window>(display, window, attributes.visual, attributes.depth, false);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return RegisterWindow(std::move(shared));
}

unsigned long KQGetX11Window(HWND window) {
  WindowObject* object = Find<WindowObject>(window);
  return object ? object->window->window() : 0;
}

BOOL DestroyWindow(HWND window) {
  std::unique_ptr<Object> object;
  {
    std::lock_guard<std::mutex> lock(HandleLock());
    if (!dynamic_cast<WindowObject*>(FindLocked(window))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    object = Unregister(window);
  }
  // Contexts of the window may outlive it: they refuse to draw from now on.
  static_cast<WindowObject*>(object.get())->window->Close();
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  WindowObject* object = Find<WindowObject>(window);
  if (!object) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const SIZE size = object->window->Size();
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

HDC GetDC(HWND window) {
  WindowObject* object = Find<WindowObject>(window);
  if (!object) return nullptr;
  std::unique_ptr<WindowDC> dc(new (std::nothrow) WindowDC(object->window));
  if (!dc) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return static_cast<HDC>(RegisterDC(std::move(dc)));
}

int ReleaseDC(HWND window, HDC dc) {
  WindowObject* object = Find<WindowObject>(window);
  WindowDC* context = Find<WindowDC>(dc);
  if (!object || !context || context->window != object->window) return 0;
  return DeleteDC(dc);
}

int KQWaitWindowEvent(HWND window) {
  WindowObject* object = Find<WindowObject>(window);
  if (!object) return KQ_WINDOW_ERROR;
  X11Window& w = *object->window;
  if (!w.owned() || !w.open()) {
    SetLastError(ERROR_NOT_SUPPORTED);  // the host reads the events of its own windows
    return KQ_WINDOW_ERROR;
  }
  XEvent event;
  XNextEvent(w.display(), &event);
  switch (event.type) {
    case Expose:
      return event.xexpose.count == 0 ? KQ_WINDOW_PAINT : KQ_WINDOW_OTHER;
    case ConfigureNotify: {
      const SIZE size{event.xconfigure.width, event.xconfigure.height};
      if (size.cx == w.lastSize.cx && size.cy == w.lastSize.cy) return KQ_WINDOW_OTHER;
      w.lastSize = size;
      return KQ_WINDOW_PAINT;
    }
    case ClientMessage:
      return static_cast<Atom>(event.xclient.data.l[0]) == w.deleteAtom ? KQ_WINDOW_CLOSE : KQ_WINDOW_OTHER;
    case KeyPress: {
      const KeySym key = XLookupKeysym(&event.xkey, 0);
      return key == XK_Escape || key == XK_q ? KQ_WINDOW_CLOSE : KQ_WINDOW_OTHER;
    }
    case DestroyNotify:
      return KQ_WINDOW_CLOSE;
    default:
      return KQ_WINDOW_OTHER;
  }
}
