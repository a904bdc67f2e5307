// Frames shown in real X11 windows, read back from the server and compared pixel for pixel with
// the same drawing on a memory device. Skipped only when no X display can be opened.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "display_surface.h"

#include <random>
#include <vector>

// After the test framework: the X headers define None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

constexpr LONG kWidth = 320, kHeight = 200;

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
  EXPECT_TRUE(DestroyWindow(window));
  SetLastError(0);
  EXPECT_EQ(buffer_.StretchBltToDC(dc, nullptr, nullptr, SRCCOPY), 0);
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(X11Display, WindowTheHostAlreadyHas) {
  const int screen = DefaultScreen(display_);
  XVisualInfo visual{};
  ASSERT_TRUE(XMatchVisualInfo(display_, screen, 24, TrueColor, &visual));
  XSetWindowAttributes attributes{};
  attributes.colormap = XCreateColormap(display_, RootWindow(display_, screen), visual.visual, AllocNone);
  attributes.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, kWidth, kHeight, 0,
                                      visual.depth, InputOutput, visual.visual,
                                      CWColormap | CWBackPixel | CWEventMask, &attributes);
  XMapWindow(display_, window);
  XEvent event;
  do XWindowEvent(display_, window, StructureNotifyMask, &event);
  while (event.type != MapNotify);

  HWND handle = KQAttachX11Window(display_, window);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(KQGetX11Window(handle), window);
  ExpectSameAsMemoryDevice(handle);
  SetLastError(0);
  EXPECT_EQ(KQWaitWindowEvent(handle), KQ_WINDOW_ERROR);  // the host reads its own events
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(DestroyWindow(handle));
  // The host's window is still there.
  XWindowAttributes after{};
  EXPECT_TRUE(XGetWindowAttributes(display_, window, &after));
  XDestroyWindow(display_, window);
  XFreeColormap(display_, attributes.colormap);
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
