// Memory devices made, drawn on and deleted by many threads at once, sharing one pen and the
// stock objects; each thread keeps its own last-error value.
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include "display_surface.h"

#include <atomic>
#include <thread>
#include <vector>

TEST(DisplayParallel, ThreadsShareObjectsSafely) {
  HPEN shared = CreatePen(PS_SOLID, 1, RGB(0x11, 0x22, 0x33));
  ASSERT_NE(shared, nullptr);
  const std::vector<DWORD> source = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
  const BITMAPINFO info = Info(2, -2);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        Surface s(16, 8, (i + t) % 2 == 0);
        SetLastError(1000 + t);
        HGDIOBJ previous = SelectObject(s.dc(), shared);
        MoveToEx(s.dc(), 0, 7, nullptr);
        LineTo(s.dc(), 16, 7);
        SetStretchBltMode(s.dc(), STRETCH_DELETESCANS);
        StretchDIBits(s.dc(), 0, 0, 16, 4, 0, 0, 2, 2, source.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        SelectObject(s.dc(), GetStockObject(i % 2 ? WHITE_PEN : NULL_PEN));
        LineTo(s.dc(), 0, 6);
        SelectObject(s.dc(), previous);
        const bool ok = GetLastError() == DWORD(1000 + t) && s.Pixel(3, 7) == 0x112233 &&
                        s.Pixel(0, 0) == 0x102030 && s.Pixel(15, 3) == 0xA0B0C0 &&
                        s.Pixel(5, 6) == (i % 2 ? 0xFFFFFFu : kUntouched);
        if (!ok) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(DeleteObject(shared));  // every selection was undone
}
