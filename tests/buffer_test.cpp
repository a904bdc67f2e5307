/*
 * Exercises how a pixel buffer is laid out, constructed, created, attached, copied, released and
 * used to clip a rectangle. The thread through the tests is ownership: m_bAutoDelete is 1 when the
 * buffer frees its pixels on release and 0 when it only borrows them. The checks read the flag and
 * the shape fields, then touch the caller's memory again after the buffer has gone. A leak or a
 * double free shows mainly when the tests run under the address and leak sanitizers.
 */
#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

void ExpectShape(const KQBuffer& b, int w, int h, int pitch) {
  EXPECT_EQ(b.m_nWidth, w);
  EXPECT_EQ(b.m_nHeight, h);
  EXPECT_EQ(b.m_nPitch, pitch);
}

// A record filled in by a caller, as callers do.
struct CallerRecord : KQBuffer {
  CallerRecord(int w, int h, DWORD* bits, DWORD flags) {
    // Differs from the 1 that a fresh record holds, so a buffer that took this field over when
    // attaching would be noticed.
    m_nReserved = 7;
    m_nWidth = w;
    m_nHeight = h;
    m_nPitch = w;
    m_dwFlags = flags;
    m_pBits = bits;
  }
};

}  // namespace

TEST(Buffer, RecordLayoutMatchesTheSharedInterface) {
  KQBuffer record;
  // Distances are measured on a live object because offsetof is only conditionally supported for a
  // class with virtual functions.
  auto offset = [&](const void* member) {
    return static_cast<const char*>(member) - reinterpret_cast<const char*>(&record);
  };
  // Virtual table pointer first, then the six members in order.
  EXPECT_EQ(offset(&record.m_nReserved), static_cast<ptrdiff_t>(sizeof(void*)));
  EXPECT_EQ(offset(&record.m_nWidth), offset(&record.m_nReserved) + 4);
  EXPECT_EQ(offset(&record.m_nHeight), offset(&record.m_nReserved) + 8);
  EXPECT_EQ(offset(&record.m_nPitch), offset(&record.m_nReserved) + 12);
  EXPECT_EQ(offset(&record.m_dwFlags), offset(&record.m_nReserved) + 16);
  // With 8-byte pointers the five 4-byte members end at 8 + 20 = 28 and the pointer is aligned up
  // to 32; with 4-byte pointers it follows directly at 4 + 20 = 24.
  EXPECT_EQ(offset(&record.m_pBits), static_cast<ptrdiff_t>(sizeof(void*) == 8 ? 32 : 24));
  EXPECT_EQ(sizeof(FIELD), 4u);
  EXPECT_EQ(record.m_nReserved, 1);
  EXPECT_EQ(record.QueryState(), 0u);
}

TEST(Buffer, ConstructorsStartAsTheLifecycleSays) {
  CKQBuffer empty;
  ExpectShape(empty, 0, 0, 0);
  EXPECT_EQ(empty.m_pBits, nullptr);
  EXPECT_EQ(empty.m_bAutoDelete, 0);
  EXPECT_EQ(empty.m_nReserved, 1);

  CKQBuffer owned(5, 2);
  ExpectShape(owned, 5, 2, 5);
  ASSERT_NE(owned.m_pBits, nullptr);
  EXPECT_EQ(owned.m_bAutoDelete, 1);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(owned.m_pBits[i], 0u);

  // A zero width yields no pixels, yet the flag is still 1: it tells which kind of buffer this is,
  // not whether memory is present.
  CKQBuffer none(0, 5);
  EXPECT_EQ(none.m_pBits, nullptr);
  EXPECT_EQ(none.m_bAutoDelete, 1);

  std::vector<DWORD> pixels(720 * 576, 0xAB);
  {
    CKQBuffer wrapped(720, 576, pixels.data());
    ExpectShape(wrapped, 720, 576, 720);
    EXPECT_EQ(wrapped.m_dwFlags, 0u);
    EXPECT_EQ(wrapped.m_bAutoDelete, 0);
  }
  EXPECT_EQ(pixels[0], 0xABu);  // destruction left the caller's memory alone

  CKQBuffer fromNull(static_cast<KQBuffer*>(nullptr));
  EXPECT_EQ(fromNull.m_pBits, nullptr);
}

TEST(Buffer, CreateAllocatesClearedOwnedPixels) {
  CKQBuffer b;
  b.Create(4, 3, 1);
  ExpectShape(b, 4, 3, 4);
  EXPECT_EQ(b.m_dwFlags, 1u);
  EXPECT_EQ(b.m_bAutoDelete, 1);
  EXPECT_EQ(b.m_nReserved, 1);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b.m_pBits[i], 0u);

  // 9 differs from the 1 passed below, which tells keeping the flags from storing the argument.
  b.m_dwFlags = 9;
  b.Create(0, 10, 1);  // non-positive: releases, empties, keeps the flags
  ExpectShape(b, 0, 0, 0);
  EXPECT_EQ(b.m_pBits, nullptr);
  EXPECT_EQ(b.m_dwFlags, 9u);
  EXPECT_EQ(b.m_bAutoDelete, 1);
}

TEST(Buffer, CreateOnAttachedBufferLeavesCallerMemory) {
  std::vector<DWORD> pixels(6, 0x55);
  CKQBuffer b(3, 2, pixels.data());
  // The borrowed pointer must be dropped without being freed, since the vector frees that memory
  // itself.
  b.Create(2, 2, 0);
  EXPECT_NE(b.m_pBits, pixels.data());
  EXPECT_EQ(b.m_bAutoDelete, 1);
  EXPECT_EQ(pixels[0], 0x55u);
}

TEST(Buffer, CreateThatCannotBeSatisfiedThrowsWithTheNewSize) {
  CKQBuffer b(2, 2);
  // 65536 x 65536 x 4 bytes does not fit in 32 bits: refused, never wrapped.
  EXPECT_THROW(b.Create(65536, 65536, 0), CMemoryException);
  // The shape already holds the requested size although no memory came, so after the exception
  // only m_pBits tells whether there are pixels.
  ExpectShape(b, 65536, 65536, 65536);
  EXPECT_EQ(b.m_pBits, nullptr);
}

TEST(Buffer, AttachReleaseAndOwnershipTransfer) {
  CKQBuffer b(2, 2);
  EXPECT_EQ(b.Attach(nullptr), 0);
  EXPECT_EQ(b.m_bAutoDelete, 1);
  EXPECT_NE(b.m_pBits, nullptr);
  b.Release();

  // Allocated with the library's own allocator because the last block hands the pixels to a buffer
  // that frees them.
  DWORD* bits = KQAllocArray<DWORD>(16);
  CallerRecord record(4, 4, bits, 1);
  {
    CKQBuffer attached;
    EXPECT_EQ(attached.Attach(&record), 1);
    ExpectShape(attached, 4, 4, 4);
    EXPECT_EQ(attached.m_pBits, bits);
    EXPECT_EQ(attached.m_dwFlags, 1u);
    EXPECT_EQ(attached.m_nReserved, 1);  // not taken over from the record
    EXPECT_EQ(attached.m_bAutoDelete, 0);

    // The scale tables belong to the buffer even while its pixels are borrowed, so Release must
    // free them here.
    attached.m_pScaleX = KQAllocArray<DWORD>(3);
    attached.m_nScaleXSize = 3;
    attached.Release();  // attached: keeps its pixels, drops the tables
    EXPECT_EQ(attached.m_pBits, bits);
    ExpectShape(attached, 4, 4, 4);
    EXPECT_EQ(attached.m_pScaleX, nullptr);
    EXPECT_EQ(attached.m_nScaleXSize, 0);
  }
  bits[15] = 0x1234;  // still the caller's, still alive (ASan checks this)
  {
    CKQBuffer adopting(&record);
    adopting.SetAutoDeleteBuffer(1);
  }  // released by the buffer now; LeakSanitizer would report it otherwise
}

TEST(Buffer, ReleaseBufferFreesEvenAttachedMemory) {
  CKQBuffer b;
  CallerRecord record(2, 2, KQAllocArray<DWORD>(4), 0);
  b.Attach(&record);
  b.ReleaseBuffer();
  EXPECT_EQ(b.m_pBits, nullptr);
  ExpectShape(b, 0, 0, 0);
  EXPECT_EQ(b.m_bAutoDelete, 0);
}

TEST(Buffer, CopiesShareThePixelsAndNeverFreeThemTwice) {
  CKQBuffer original(3, 3);
  original.m_pScaleY = KQAllocArray<DWORD>(2);
  original.m_nScaleYSize = 2;
  original.m_pBits[4] = 0xFF00FF00;
  {
    CKQBuffer copy(original);
    EXPECT_EQ(copy.m_pBits, original.m_pBits);
    EXPECT_EQ(copy.m_bAutoDelete, 0);
    EXPECT_EQ(copy.m_pScaleY, nullptr);
    CKQBuffer assigned(2, 2);
    // The target still owns its 2 x 2 pixels at this point; the assignment has to free them before
    // borrowing the others, or they leak.
    assigned = original;
    EXPECT_EQ(assigned.m_pBits[4], 0xFF00FF00u);
    EXPECT_EQ(assigned.m_bAutoDelete, 0);
    CKQBuffer& same = assigned;
    assigned = same;  // self-assignment keeps the shared pixels
    EXPECT_EQ(assigned.m_pBits, original.m_pBits);
  }
  EXPECT_EQ(original.m_pBits[4], 0xFF00FF00u);  // both copies gone, pixels intact
}

TEST(Buffer, TrasfromRectToVisibleIntersectsWithBounds) {
  // The address is never read: clipping needs only the width and height, and a wrapped buffer does
  // not free its pointer.
  CKQBuffer b(720, 576, reinterpret_cast<DWORD*>(uintptr_t{16}));
  struct Case { CRect in, out; };
  const Case cases[] = {
      {CRect(-10, -10, 100, 100), CRect(0, 0, 100, 100)},
      {CRect(700, 500, 800, 600), CRect(700, 500, 720, 576)},
      {CRect(800, 0, 900, 10), CRect(0, 0, 0, 0)},
      {CRect(10, 10, 10, 20), CRect(0, 0, 0, 0)},
  };
  // A rectangle wholly outside, or empty such as 10 to 10, becomes all zeros instead of keeping
  // its clamped edges.
  for (const Case& c : cases) {
    CRect r = c.in;
    b.TrasfromRectToVisible(r);
    EXPECT_EQ(r, c.out) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
  }
}
