// Frames shown in real X11 windows, read back from the server and compared pixel for pixel with
// the same drawing on a memory device. Skipped only when no X display can be opened.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "display_surface.h"
#include "prompt_call.h"

#include <random>
#include <thread>
#include <vector>

// After the test framework: the X headers define None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

constexpr LONG kWidth = 320, kHeight = 200;

// A mapped 24-bit window of a connection of the test's own, as a host program makes one.
class HostWindow {
 public:
  explicit HostWindow(Display* display) : display_(display) {
    const int screen = DefaultScreen(display);
    XVisualInfo visual{};
    if (!XMatchVisualInfo(display, screen, 24, TrueColor, &visual)) return;
    XSetWindowAttributes attributes{};
    colormap_ = XCreateColormap(display, RootWindow(display, screen), visual.visual, AllocNone);
    attributes.colormap = colormap_;
    attributes.event_mask = StructureNotifyMask;
    id = XCreateWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight, 0, visual.depth,
                       InputOutput, visual.visual, CWColormap | CWBackPixel | CWEventMask, &attributes);
    XMapWindow(display, id);
    XEvent event;
    do XWindowEvent(display, id, StructureNotifyMask, &event);
    while (event.type != MapNotify);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  ~HostWindow() {
    Destroy();
    if (colormap_) XFreeColormap(display_, colormap_);
  }
  // Destroys the window; its id then names no window.
  void Destroy() {
    if (!alive_ || !id) return;
    XDestroyWindow(display_, id);
    XSync(display_, False);
    alive_ = false;
  }

  Window id = 0;

 private:
  Display* display_;
  Colormap colormap_ = 0;
  bool alive_ = true;
};

// Drawing calls on a window context, inside the window and clipped away from it entirely, with
// what each returns while the window is there.
const DWORD kPixels[16] = {0x123456, 0x654321};
const BITMAPINFO kFourByFour = Info(4, -4);
struct DrawingCall {
  const char* name;
  int (*call)(HDC);
  int live;
};
const DrawingCall kDrawingCalls[] = {
    {"SetDIBitsToDevice inside",
     [](HDC dc) { return SetDIBitsToDevice(dc, 10, 10, 4, 4, 0, 0, 0, 4, kPixels, &kFourByFour, DIB_RGB_COLORS); },
     4},
    {"SetDIBitsToDevice above and left of the window",
     [](HDC dc) { return SetDIBitsToDevice(dc, -100, -100, 4, 4, 0, 0, 0, 4, kPixels, &kFourByFour, DIB_RGB_COLORS); },
     4},
    {"StretchDIBits inside",
     [](HDC dc) { return StretchDIBits(dc, 20, 20, 8, 8, 0, 0, 4, 4, kPixels, &kFourByFour, DIB_RGB_COLORS, SRCCOPY); },
     4},
    {"StretchDIBits below and right of the window",
     [](HDC dc) {
       return StretchDIBits(dc, kWidth + 10, kHeight + 10, 8, 8, 0, 0, 4, 4, kPixels, &kFourByFour,
                            DIB_RGB_COLORS, SRCCOPY);
     },
     4},
    {"LineTo inside",
     [](HDC dc) {
       MoveToEx(dc, 5, 5, nullptr);
       return static_cast<int>(LineTo(dc, 50, 30));
     },
     TRUE},
    {"LineTo above the window",
     [](HDC dc) {
       MoveToEx(dc, -50, -50, nullptr);
       return static_cast<int>(LineTo(dc, 400, -10));
     },
     TRUE},
    {"LineTo with the null pen",
     [](HDC dc) {
       HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
       const BOOL drawn = LineTo(dc, 60, 60);
       SelectObject(dc, pen);
       return static_cast<int>(drawn);
     },
     TRUE},
    {"GetDeviceCaps HORZRES", [](HDC dc) { return GetDeviceCaps(dc, HORZRES); }, kWidth},
};

// On a live window every call gives its result and leaves the last error alone; once the window
// is gone every call fails with ERROR_INVALID_WINDOW_HANDLE and a line leaves the position alone.
void ExpectDrawingCalls(HDC dc, bool windowLive) {
  for (const DrawingCall& c : kDrawingCalls) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    if (windowLive) {
      EXPECT_EQ(c.call(dc), c.live);
      EXPECT_EQ(GetLastError(), 0u);
    } else {
      EXPECT_EQ(c.call(dc), 0);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
  }
  if (!windowLive) {
    MoveToEx(dc, 7, 8, nullptr);
    EXPECT_FALSE(LineTo(dc, 9, 9));
    POINT at{};
    EXPECT_TRUE(GetCurrentPositionEx(dc, &at));
    EXPECT_EQ(at.x, 7);
    EXPECT_EQ(at.y, 8);
  }
}

// The errors that reach the host's own error handler.
std::vector<XErrorEvent> g_hostErrors;
int NoteHostError(Display*, XErrorEvent* error) {
  g_hostErrors.push_back(*error);
  return 0;
}

class X11Display : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no X display";
    buffer_.Create(96, 64, 0);
    std::mt19937 random(5);
    for (int i = 0; i < 96 * 64; ++i) buffer_.m_pBits[i] = static_cast<DWORD>(random());
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // The same sequence on any device: unscaled and scaled frames, lines and an outline.
  void Draw(HDC dc) {
    const POINT at{3, 2};
    const RECT left{-5, 0, 40, 30};
    EXPECT_EQ(buffer_.BitBltToDC(dc, &at, &left), 1);
    const RECT dest{60, 20, 250, 150}, source{5, 5, 45, 35};
    EXPECT_EQ(buffer_.StretchBltToDC(dc, &dest, &source, SRCCOPY), 1);
    const RECT mirrored{300, 199, 200, 120};  // negative extents on both axes
    EXPECT_EQ(buffer_.StretchBltToDC(dc, &mirrored, nullptr, SRCCOPY), 1);
    CPen pen(PS_SOLID, 1, RGB(0x20, 0xC0, 0x60));
    CDC cdc;
    cdc.Attach(dc);
    HGDIOBJ previous = cdc.SelectObject(&pen);
    DrawRect(&cdc, CRect(10, 100, 50, 190));
    cdc.MoveTo(-20, 250);
    cdc.LineTo(330, 5);
    cdc.LineTo(100, 60);
    EXPECT_EQ(cdc.GetCurrentPosition().x, 100);
    cdc.SelectObject(previous);
    cdc.Detach();
  }

  // The window's pixels as the server has them.
  std::vector<DWORD> ReadBack(unsigned long window) {
    XImage* image = XGetImage(display_, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    std::vector<DWORD> out;
    if (!image) return out;
    for (LONG y = 0; y < kHeight; ++y)
      for (LONG x = 0; x < kWidth; ++x) out.push_back(static_cast<DWORD>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
  }

  // Keeps the window's contents in a pixmap of its own, so that windows of tests running beside
  // this one cannot cover what it reads back.
  void KeepContents(unsigned long window) {
    int event, error;
    if (XCompositeQueryExtension(display_, &event, &error))
      XCompositeRedirectWindow(display_, window, CompositeRedirectAutomatic);
    XSync(display_, False);
  }

  // Draws on the window and on a memory device cleared to the window's black, then compares.
  void ExpectSameAsMemoryDevice(HWND window) {
    KeepContents(KQGetX11Window(window));
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), kWidth);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), kHeight);
    Draw(dc);
    Surface memory(kWidth, kHeight);
    memory.Clear(0);
    Draw(memory.dc());
    const std::vector<DWORD> shown = ReadBack(KQGetX11Window(window));
    const std::vector<DWORD> expected = memory.Picture();
    ASSERT_EQ(shown.size(), expected.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] != expected[i] && differing++ < 5) {
        ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": window " << std::hex
                      << shown[i] << ", memory " << expected[i];
      }
    }
    EXPECT_EQ(differing, 0u);

    // The whole window, scaled from the frame with no destination given.
    EXPECT_EQ(buffer_.StretchBltToDC(dc, nullptr, nullptr, SRCCOPY), 1);
    memory.Clear(0);
    EXPECT_EQ(buffer_.StretchBltToDC(memory.dc(), nullptr, nullptr, SRCCOPY), 1);
    EXPECT_EQ(ReadBack(KQGetX11Window(window)), memory.Picture());
    EXPECT_EQ(ReleaseDC(window, dc), 1);
  }

  Display* display_ = nullptr;
  CKQBuffer buffer_;
};

TEST_F(X11Display, WindowMadeByTheLayer) {
  HWND window = KQCreateWindow(nullptr, "display test", kWidth, kHeight);
  ASSERT_NE(window, nullptr);
  RECT client{};
  EXPECT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  ExpectSameAsMemoryDevice(window);

  // A context that outlives its window refuses to draw.
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(SelectObject(dc, window), nullptr);  // a window is no drawing object
  EXPECT_FALSE(DeleteObject(window));
  ExpectDrawingCalls(dc, true);
  EXPECT_TRUE(DestroyWindow(window));
  ExpectDrawingCalls(dc, false);
  SetLastError(0);
  EXPECT_EQ(buffer_.StretchBltToDC(dc, nullptr, nullptr, SRCCOPY), 0);
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(X11Display, WindowTheHostAlreadyHas) {
  HostWindow window(display_);
  ASSERT_NE(window.id, 0u);
  HWND handle = KQAttachX11Window(display_, window.id);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(KQGetX11Window(handle), window.id);
  ExpectSameAsMemoryDevice(handle);
  SetLastError(0);
  EXPECT_EQ(KQWaitWindowEvent(handle), KQ_WINDOW_ERROR);  // the host reads its own events
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  HDC dc = GetDC(handle);
  EXPECT_TRUE(DestroyWindow(handle));
  // The host's window is still there; the context refuses to draw on it all the same.
  XWindowAttributes after{};
  EXPECT_TRUE(XGetWindowAttributes(display_, window.id, &after));
  ExpectDrawingCalls(dc, false);
  EXPECT_TRUE(DeleteDC(dc));
}

// A window id that names no window, and an attached window that the host destroys under its
// contexts, on a connection of its own with Xlib's default error handler.
bool GoneWindowsFail() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  {
    Window gone;
    {
      HostWindow window(display);
      gone = window.id;
    }
    SetLastError(0);
    EXPECT_EQ(KQAttachX11Window(display, gone), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    HostWindow window(display);
    HWND handle = KQAttachX11Window(display, window.id);
    HDC dc = GetDC(handle);
    ExpectDrawingCalls(dc, true);
    window.Destroy();
    ExpectDrawingCalls(dc, false);
    RECT client{1, 1, 1, 1};
    SetLastError(0);
    EXPECT_FALSE(GetClientRect(handle, &client));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DestroyWindow(handle));
  }
  XCloseDisplay(display);
  return !::testing::Test::HasFailure();
}

// That default handler ends the process on an error of a request that names no window: in a
// child, so that an ended process shows as a failure (the parent's connection stays unused there).
TEST_F(X11Display, WindowsThatAreGoneFailWithoutEndingTheProcess) {
  EXPECT_TRUE(ReturnsPromptly(GoneWindowsFail));
}

// A window of the layer's own that another client destroys: its contexts refuse to draw, and
// DestroyWindow still frees the handle and the connection.
TEST_F(X11Display, WindowMadeByTheLayerDestroyedFromOutside) {
  HWND window = KQCreateWindow(nullptr, "display test", kWidth, kHeight);
  ASSERT_NE(window, nullptr);
  HDC dc = GetDC(window);
  ExpectDrawingCalls(dc, true);
  XDestroyWindow(display_, KQGetX11Window(window));
  XSync(display_, False);
  ExpectDrawingCalls(dc, false);
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(DeleteDC(dc));
}

// The errors of the library's own requests stay its own: the host's handler gets the errors of
// the host's requests, also those sent just before a library call, and nothing else, and is the
// handler again after each call.
TEST_F(X11Display, HostErrorHandlerSeesOnlyTheHostsErrors) {
  g_hostErrors.clear();
  const XErrorHandler before = XSetErrorHandler(NoteHostError);
  Window gone;
  {
    HostWindow window(display_);
    gone = window.id;
  }
  const unsigned long hostRequest = NextRequest(display_);
  XMapWindow(display_, gone);  // the host's own mistake, not yet answered
  SetLastError(0);
  EXPECT_EQ(KQAttachX11Window(display_, gone), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(g_hostErrors.size(), 1u);
  if (!g_hostErrors.empty()) {
    EXPECT_EQ(g_hostErrors[0].serial, hostRequest);
    EXPECT_EQ(g_hostErrors[0].error_code, BadWindow);
  }

  HostWindow window(display_);
  HWND handle = KQAttachX11Window(display_, window.id);
  EXPECT_NE(handle, nullptr);
  HDC dc = GetDC(handle);
  window.Destroy();
  ExpectDrawingCalls(dc, false);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_TRUE(DestroyWindow(handle));
  EXPECT_EQ(g_hostErrors.size(), 1u);

  XMapWindow(display_, gone);  // and the host's later mistakes reach it as before
  XSync(display_, False);
  EXPECT_EQ(g_hostErrors.size(), 2u);
  EXPECT_EQ(XSetErrorHandler(before), &NoteHostError);
}

// Two threads drawing at once, one on a live window and one on a window another client destroyed,
// each on a connection of its own: each gets its own results, and the host's handler none of the
// library's errors.
TEST_F(X11Display, ThreadsOnLiveAndGoneWindowsKeepTheirResultsApart) {
  g_hostErrors.clear();
  const XErrorHandler before = XSetErrorHandler(NoteHostError);
  HWND live = KQCreateWindow(nullptr, "live", kWidth, kHeight);
  HWND gone = KQCreateWindow(nullptr, "gone", kWidth, kHeight);
  ASSERT_NE(live, nullptr);
  ASSERT_NE(gone, nullptr);
  XDestroyWindow(display_, KQGetX11Window(gone));
  XSync(display_, False);
  auto draw = [](HWND window, bool windowLive) {
    HDC dc = GetDC(window);
    for (int i = 0; i < 50; ++i) ExpectDrawingCalls(dc, windowLive);
    DeleteDC(dc);
  };
  std::thread onLive(draw, live, true), onGone(draw, gone, false);
  onLive.join();
  onGone.join();
  EXPECT_TRUE(DestroyWindow(live));
  EXPECT_TRUE(DestroyWindow(gone));
  EXPECT_TRUE(g_hostErrors.empty());
  EXPECT_EQ(XSetErrorHandler(before), &NoteHostError);
}

TEST(X11Window, Refusals) {
  SetLastError(0);
  EXPECT_EQ(KQCreateWindow(nullptr, "", 0, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(KQCreateWindow(nullptr, "", 10, 40000), nullptr);
  EXPECT_EQ(KQCreateWindow(":9876", "", 10, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(KQAttachX11Window(nullptr, 1), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  int local = 0;
  HWND stranger = reinterpret_cast<HWND>(&local);
  EXPECT_EQ(GetDC(stranger), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetClientRect(stranger, nullptr));
  EXPECT_EQ(KQGetX11Window(stranger), 0u);
  EXPECT_EQ(KQWaitWindowEvent(stranger), KQ_WINDOW_ERROR);
}

}  // namespace
