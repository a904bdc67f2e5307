// KQCSLockedBuffer: holding, trying and re-entering critical sections, switching them, guard
// copies, and the three record operations, also from several threads at once.
#include <KQCommon/KQCommon.h>
#include <KQCommon/platform/Memory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Whether another thread could enter `section` right now.
bool FreeForOthers(CCriticalSection& section) {
  bool entered = false;
  // The try needs a thread of its own because a critical section lets its owner enter again, so a
  // try on the calling thread would succeed even while a guard there holds it. The join comes
  // before the result is read, and a successful try is undone at once.
  std::thread([&] {
    entered = TryEnterCriticalSection(&section.m_sect);
    if (entered) LeaveCriticalSection(&section.m_sect);
  }).join();
  return entered;
}

// Holds `section` on a thread of its own until released.
class Holder {
 public:
  // Returns only when the new thread is inside the section, so a test can rely on it being held
  // from the next statement on. If the section is already held by the caller, this wait does not
  // end.
  explicit Holder(CCriticalSection& section)
      : m_thread([this, &section] {
          // Lock and Unlock both run on this thread, since a critical section has to be left by
          // the thread that entered it.
          section.Lock();
          {
            std::unique_lock<std::mutex> hold(m_lock);
            m_held = true;
            m_changed.notify_all();
            // Waiting gives up m_lock but not the section, which lets the constructor and
            // destructor take m_lock meanwhile.
            m_changed.wait(hold, [this] { return m_release; });
          }
          section.Unlock();
        }) {
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate covers a notification sent before this wait began: m_held is then already true
    // and the wait returns at once.
    m_changed.wait(hold, [this] { return m_held; });
  }
  ~Holder() {
    {
      // Setting the flag under the mutex keeps the change from falling between the thread's check
      // of m_release and its sleep, where the notification would be lost.
      std::lock_guard<std::mutex> hold(m_lock);
      m_release = true;
    }
    m_changed.notify_all();
    // After the join the section has been left, so code following the Holder's scope finds it
    // free.
    m_thread.join();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_held = false, m_release = false;
  // Declared last, so that the mutex, the condition variable and the flags exist before the thread
  // that uses them starts.
  std::thread m_thread;
};

// A record owning memory from the library's allocator, as the record operations expect.
struct OwnedRecord : KQBuffer {
  // Pixels count up from `first`, so records made with distant starts can be told apart: (4, 3,
  // 100) holds 100 to 111.
  OwnedRecord(int w, int h, DWORD first) {
    m_nWidth = m_nPitch = w;
    m_nHeight = h;
    m_pBits = KQAllocArray<DWORD>(static_cast<uint64_t>(w) * h);
    for (int i = 0; i < w * h; ++i) m_pBits[i] = first + i;
  }
  // Frees whatever m_pBits points to at this moment, which may be memory that an operation put
  // there in place of the first allocation.
  ~OwnedRecord() { KQFreeArray(m_pBits); }
};

TEST(Guard, WithoutALockHoldsNothing) {
  KQBuffer record;
  KQCSLockedBuffer guard(&record);
  EXPECT_EQ(guard.m_pBuffer, &record);
  EXPECT_EQ(guard.m_pLock, nullptr);
  EXPECT_EQ(*guard, &record);
  EXPECT_EQ(guard.operator->(), &record);
  KQCSLockedBuffer none;
  EXPECT_EQ(none.m_pBuffer, nullptr);
  EXPECT_EQ(none.m_pLock, nullptr);
  KQCSLockedBuffer array[3];
  for (const KQCSLockedBuffer& g : array) EXPECT_EQ(g.m_pLock, nullptr);
}

TEST(Guard, TryOnASectionHeldElsewhere) {
  CCriticalSection section;
  {
    Holder other(section);
    // A last argument of 1 only tries to enter, while 0 waits. With 0 this line would hang,
    // because the Holder lets go only at the end of the block.
    KQCSLockedBuffer tried(nullptr, &section, 1);
    EXPECT_EQ(tried.m_pLock, nullptr);
    EXPECT_EQ(tried.SetLock(&section, 1), 0);
    EXPECT_EQ(tried.m_pLock, nullptr);
    KQBuffer record;
    // The record is stored although the try failed, so a set m_pBuffer does not show that the
    // section is held; m_pLock or the result does.
    EXPECT_EQ(tried.SetData(&record, &section, 1), 0);
    EXPECT_EQ(tried.m_pBuffer, &record);
  }
  KQCSLockedBuffer tried(nullptr, &section, 1);
  EXPECT_EQ(tried.m_pLock, &section);
  EXPECT_FALSE(FreeForOthers(section));
}

TEST(Guard, ReEntryOnOneThread) {
  CCriticalSection section;
  {
    KQCSLockedBuffer first(nullptr, &section, 0);
    {
      KQCSLockedBuffer second(nullptr, &section, 1);  // a try by the holder succeeds
      EXPECT_EQ(second.m_pLock, &section);
      EXPECT_FALSE(FreeForOthers(section));
    }
    // The second guard's exit undid its own entry only: two entries less one leaves the section
    // held by the first guard.
    EXPECT_FALSE(FreeForOthers(section));
  }
  EXPECT_TRUE(FreeForOthers(section));
}

TEST(Guard, SetLockLeavesTheSectionHeldSoFar) {
  CCriticalSection a, b;
  KQCSLockedBuffer guard(nullptr, &a, 0);
  EXPECT_FALSE(FreeForOthers(a));
  EXPECT_EQ(guard.SetLock(&b, 0), 1);
  EXPECT_TRUE(FreeForOthers(a));
  EXPECT_FALSE(FreeForOthers(b));
  // A null section counts as success: the result is 1 although the guard holds nothing afterwards.
  EXPECT_EQ(guard.SetLock(nullptr, 0), 1);
  EXPECT_EQ(guard.m_pLock, nullptr);
  EXPECT_TRUE(FreeForOthers(b));
  KQBuffer record;
  EXPECT_EQ(guard.SetData(&record, &a, 0), 1);
  EXPECT_EQ(guard.m_pBuffer, &record);
  EXPECT_EQ(guard.m_pLock, &a);
  // Changing the record alone leaves the section held.
  guard.SetBuffer(nullptr);
  EXPECT_EQ(guard.m_pBuffer, nullptr);
  EXPECT_EQ(guard.m_pLock, &a);
}

// Each guard leaves the section once for the once it entered it, also after copies.
TEST(Guard, CopiesEnterTheSectionThemselves) {
  CCriticalSection section, other;
  KQBuffer record;
  {
    KQCSLockedBuffer receiver(nullptr, &other, 0);
    {
      KQCSLockedBuffer source(&record, &section, 0);
      // The receiver leaves `other` and enters `section` a second time. This does not block,
      // because the source guard entered it on the same thread.
      receiver = source;
      EXPECT_EQ(receiver.m_pBuffer, &record);
      EXPECT_EQ(receiver.m_pLock, &section);
      EXPECT_TRUE(FreeForOthers(other));
      KQCSLockedBuffer copy(source);
      EXPECT_EQ(copy.m_pLock, &section);
      KQCSLockedBuffer& same = receiver;
      receiver = same;  // itself: changes nothing
      EXPECT_EQ(receiver.m_pLock, &section);
    }
    // Source, receiver and copy made three entries; two guards are gone, so one entry is left. A
    // missing entry on copying would show here as a free section.
    EXPECT_FALSE(FreeForOthers(section));  // still held by the receiver
    KQCSLockedBuffer holdsNothing(&record);
    receiver = holdsNothing;
    EXPECT_EQ(receiver.m_pLock, nullptr);
    EXPECT_TRUE(FreeForOthers(section));
  }
  EXPECT_TRUE(FreeForOthers(section));
}

TEST(Guard, TransInnerBufferExchangesSizeAndPixels) {
  // The sizes are pitch times height, 3 * 2 and 5 * 4. The pixels are left unset because the test
  // compares addresses, not contents.
  DWORD a[6], b[20];
  KQBuffer x, y;
  x.m_nWidth = x.m_nPitch = 3, x.m_nHeight = 2, x.m_pBits = a, x.m_dwFlags = 1, x.m_nReserved = 5;
  y.m_nWidth = 4, y.m_nPitch = 5, y.m_nHeight = 4, y.m_pBits = b, y.m_dwFlags = 0;
  CCriticalSection section;
  KQCSLockedBuffer guard(&x, &section, 0);
  guard.TransInnerBuffer(&y);
  EXPECT_EQ(x.m_nWidth, 4);
  EXPECT_EQ(x.m_nPitch, 5);
  EXPECT_EQ(x.m_nHeight, 4);
  EXPECT_EQ(x.m_pBits, b);
  // Flags and the reserved field stay with their record; only the sizes, the pitch and the pixel
  // pointer change places.
  EXPECT_EQ(x.m_dwFlags, 1u);
  EXPECT_EQ(x.m_nReserved, 5);
  EXPECT_EQ(y.m_pBits, a);
  EXPECT_EQ(y.m_dwFlags, 0u);
  guard.TransInnerBuffer(&y);
  EXPECT_EQ(x.m_pBits, a);
  EXPECT_EQ(x.m_nPitch, 3);
  EXPECT_EQ(y.m_pBits, b);
  EXPECT_EQ(y.m_nPitch, 5);
  guard.TransInnerBuffer(nullptr);  // nothing to exchange with
  EXPECT_EQ(x.m_pBits, a);
  EXPECT_FALSE(FreeForOthers(section));  // the guard still holds its section
  KQCSLockedBuffer noBuffer;
  noBuffer.TransInnerBuffer(&y);
  EXPECT_EQ(y.m_pBits, b);
}

TEST(Guard, AssignmentFromARecordCopiesThePixels) {
  OwnedRecord target(4, 3, 100), same(4, 3, 500), other(5, 2, 900);
  KQCSLockedBuffer guard(&target);
  DWORD* const kept = target.m_pBits;
  guard = same;
  EXPECT_EQ(target.m_pBits, kept);  // same size: no re-allocation
  for (int i = 0; i < 12; ++i) EXPECT_EQ(target.m_pBits[i], 500u + i);

  guard = other;
  EXPECT_EQ(target.m_nWidth, 5);
  EXPECT_EQ(target.m_nPitch, 5);
  EXPECT_EQ(target.m_nHeight, 2);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(target.m_pBits[i], 900u + i);

  DWORD* const now = target.m_pBits;
  guard = target;  // itself
  // The copy is a plain KQBuffer without OwnedRecord's destructor, so the shared pixels are still
  // freed once.
  KQBuffer sharing = target;
  guard = sharing;  // another record on the same pixels
  EXPECT_EQ(target.m_pBits, now);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(target.m_pBits[i], 900u + i);

  KQCSLockedBuffer noBuffer;
  noBuffer = other;  // nothing guarded: nothing happens
}

TEST(Guard, ChangeInnerDataHandsTheRecordNewMemory) {
  OwnedRecord record(3, 3, 0);
  record.m_dwFlags = 1;
  CCriticalSection section;
  KQCSLockedBuffer guard(&record, &section, 0);
  // Comes from the library's allocator because the record owns it from the next call on and
  // ~OwnedRecord frees it with KQFreeArray.
  DWORD* bits = KQAllocArray<DWORD>(720 * 576);
  guard.ChangeInnerData(bits, 720, 576);  // the old memory is released
  EXPECT_EQ(record.m_nWidth, 720);
  EXPECT_EQ(record.m_nPitch, 720);
  EXPECT_EQ(record.m_nHeight, 576);
  EXPECT_EQ(record.m_dwFlags, 0u);
  EXPECT_EQ(record.m_nReserved, 1);
  EXPECT_EQ(record.m_pBits, bits);
  // Its own memory again: kept, not released.
  guard.ChangeInnerData(bits, 576, 720);
  EXPECT_EQ(record.m_pBits, bits);
  bits[720 * 576 - 1] = 7;
  EXPECT_FALSE(FreeForOthers(section));
}

// Threads that guard one record with one section never meet inside the record operations.
TEST(Guard, OperationsAreAtomicAcrossThreads) {
  CCriticalSection section;
  DWORD first[4], second[9];
  KQBuffer shared;
  shared.m_nWidth = shared.m_nPitch = 2, shared.m_nHeight = 2, shared.m_pBits = first;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      KQBuffer mine;
      // All threads point at the same `second` array, which is harmless because only pointers and
      // sizes are exchanged and no pixel is touched.
      mine.m_nWidth = mine.m_nPitch = 3, mine.m_nHeight = 3, mine.m_pBits = second;
      for (int i = 0; i < 500; ++i) {
        // Even rounds wait for the section and odd rounds only try, so both ways of entering
        // compete.
        KQCSLockedBuffer guard(&shared, &section, i % 2);
        if (!guard.m_pLock) continue;  // a failed try holds nothing and must not touch it
        guard.TransInnerBuffer(&mine);
        if (shared.m_pBits != second || shared.m_nWidth != 3) mismatches.fetch_add(1);
        // The second exchange restores `shared` and `mine` before the guard leaves, so the next
        // thread to enter again finds `first` with a width of 2.
        guard.TransInnerBuffer(&mine);
        if (shared.m_pBits != first || shared.m_nWidth != 2) mismatches.fetch_add(1);
      }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
