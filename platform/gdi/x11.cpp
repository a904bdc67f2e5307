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

#include <atomic>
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

// Catches the X errors of the library's own requests on one connection, so that a window that
// is gone (an id that names no window, a window destroyed by its owner) fails the call instead of
// reaching Xlib's default handler, which ends the process. The error handler is one for the whole
// process: the host's is kept aside while a trap is alive and gets every error that is not the
// trap's: those of other connections and of the requests the connection had sent before the trap
// (they are waited for first, under the host's handler). One trap at a time in the process, never
// nested; the windows of several threads take turns here.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : lock_(Lock()) {
    if (Outstanding(display)) XSync(display, False);
    display_ = display;
    first_ = NextRequest(display);
    caught_ = 0;
    host_ = XSetErrorHandler(Catch);
  }
  ~ErrorTrap() {
    Sync();
    XSetErrorHandler(host_);
    display_ = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits until the server has handled the requests sent so far; returns the code of the first
  // error among them since the last call, 0 when there was none.
  int Sync() {
    Display* display = display_;
    if (Outstanding(display)) XSync(display, False);
    return caught_.exchange(0);
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static bool Outstanding(Display* display) {
    return LastKnownRequestProcessed(display) != NextRequest(display) - 1;
  }
  static int Catch(Display* display, XErrorEvent* event) {
    if (display != display_ || event->serial < first_) return host_.load()(display, event);
    int none = 0;
    caught_.compare_exchange_strong(none, event->error_code);
    return 0;
  }

  std::lock_guard<std::mutex> lock_;
  // Read by Catch, which Xlib may call on any thread that reads a connection.
  static inline std::atomic<Display*> display_{nullptr};
  static inline std::atomic<unsigned long> first_{0};
  static inline std::atomic<int> caught_{0};
  static inline std::atomic<XErrorHandler> host_{nullptr};
};

// True for an X error code of 0; otherwise false with the matching last error.
bool NoError(int code) {
  if (!code) return true;
  SetLastError(code == BadWindow || code == BadDrawable ? ERROR_INVALID_WINDOW_HANDLE
               : code == BadAlloc                       ? ERROR_NOT_ENOUGH_MEMORY
                                                        : ERROR_GEN_FAILURE);
  return false;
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

  // Frees what the layer made; an owned window and its connection go too. Called with no trap
  // alive: it sets one of its own.
  void Close() {
    if (!display_) return;
    {
      ErrorTrap trap(display_);  // someone else may have destroyed even an owned window
      DropSegment();
      XFreeGC(display_, gc_);
      if (owned_) {
        XDestroyWindow(display_, window_);
        if (colormap) XFreeColormap(display_, colormap);
      }
    }
    if (owned_) XCloseDisplay(display_);
    display_ = nullptr;
  }

  // The window's current size; false with ERROR_INVALID_WINDOW_HANDLE once it is gone, whether
  // destroyed through its handle or by its owner.
  bool Size(SIZE& size) const {
    if (!CheckOpen()) return false;
    ErrorTrap trap(display_);
    ::Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    if (!XGetGeometry(display_, window_, &root, &x, &y, &width, &height, &border, &depth)) {
      NoError(trap.Sync());
      return false;
    }
    size = SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
    return true;
  }

  bool DrawBlock(const RECT& block, const RowSource& source) {
    if (!CheckOpen()) return false;
    ErrorTrap trap(display_);
    const unsigned width = static_cast<unsigned>(block.right - block.left);
    const unsigned height = static_cast<unsigned>(block.bottom - block.top);
    const size_t bytes = size_t{width} * height * 4;
    if (XImage* image = SharedImage(trap, width, height, bytes)) {
      Fill(image, block, source);
      XShmPutImage(display_, window_, gc_, image, 0, 0, block.left, block.top, width, height, False);
      const int error = trap.Sync();  // the segment is reused by the next call
      XDestroyImage(image);           // frees the description only; the segment stays
      return NoError(error);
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
    const int error = trap.Sync();
    XDestroyImage(image);  // frees data too
    return NoError(error);
  }

  bool DrawPoints(const std::vector<POINT>& points, DWORD pixel) {
    if (!CheckOpen()) return false;
    std::vector<XPoint> xpoints;
    try {
      xpoints.reserve(points.size());
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    for (const POINT& p : points) xpoints.push_back(XPoint{static_cast<short>(p.x), static_cast<short>(p.y)});
    ErrorTrap trap(display_);
    XSetForeground(display_, gc_, pixel);
    XDrawPoints(display_, window_, gc_, xpoints.data(), static_cast<int>(xpoints.size()), CoordModeOrigin);
    return NoError(trap.Sync());
  }

 private:
  bool CheckOpen() const {
    if (!open()) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return open();
  }

  static void Fill(XImage* image, const RECT& block, const RowSource& source) {
    for (LONG y = block.top; y < block.bottom; ++y) {
      char* row = image->data + static_cast<size_t>(y - block.top) * static_cast<size_t>(image->bytes_per_line);
      source.Row(y, reinterpret_cast<DWORD*>(row));  // XImage rows are 32-bit aligned
    }
  }

  // A shared-memory image of the given size, or null when shared memory cannot be used.
  XImage* SharedImage(ErrorTrap& trap, unsigned width, unsigned height, size_t bytes) {
    if (!trySharedMemory_) return nullptr;
    if (bytes > segmentBytes_ && !MakeSegment(trap, bytes)) {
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

  // A server that cannot map the segment (another machine, another IPC namespace) only turns
  // shared memory off.
  bool MakeSegment(ErrorTrap& trap, size_t bytes) {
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
    const bool attached = XShmAttach(display_, &segment_) && !trap.Sync();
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

  bool SurfaceSize(SIZE& size) override { return window->Size(size); }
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
  if (!display || !window) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::shared_ptr<X11Window> shared;
  bool named = false;
  {
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (!SuitableVisual(display, attributes.visual, attributes.depth)) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    }
    try {
      shared = std::make_shared<X11Window>(display, window, attributes.visual, attributes.depth, false);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    named = !trap.Sync();  // the window may have gone while its graphics context was made
  }
  if (!named) {
    shared.reset();  // closes under a trap of its own
    SetLastError(ERROR_INVALID_PARAMETER);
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
  // Contexts of the window may outlive it: from now on they fail with ERROR_INVALID_WINDOW_HANDLE.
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
  SIZE size{};
  if (!object->window->Size(size)) return FALSE;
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
