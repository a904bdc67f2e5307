/**
 * @file
 * KQCSLockedBuffer: a guard that holds a critical section for as long as a thread works on a
 * frame buffer, and three operations that change the guarded record in place under it.
 */
#pragma once

#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/platform/Sync.h>

/**
 * Holds a CCriticalSection for as long as the guard lives, beside a pointer to the record it
 * protects: the way threads of the host share a frame buffer. The library's drawing operations
 * take no lock themselves; every thread that touches a shared buffer makes a guard on the same
 * section first.
 *
 * The section is re-entrant for the thread that holds it, so two guards on one section in one
 * thread both succeed, and the section is free again only when both are gone. The guard owns
 * neither the record nor the section; both must outlive it. A guard is used by the thread that
 * made it (a critical section is left by the thread that entered it).
 *
 * TransInnerBuffer, operator=(const KQBuffer&) and ChangeInnerData enter the section once more
 * (waiting) for their work and leave it afterwards: for a holding guard this never blocks and
 * makes each of them atomic against every other thread using the section; a guard that holds
 * nothing runs them without any lock.
 *
 * `m_pLock` is set exactly while the guard holds the section once more than it has left it.
 */
class KQ_API KQCSLockedBuffer {
 public:
  /// Stores `buffer` and enters `lock`: waiting, or with tryOnly non-zero only trying (never
  /// waiting). A failed try, or no lock, leaves the guard holding nothing (m_pLock null); the
  /// constructor reports neither.
  /// @throws CMemoryException when a waiting entry cannot get what the wait needs; the guard
  ///         then holds nothing.
  KQCSLockedBuffer(KQBuffer* buffer = nullptr, CCriticalSection* lock = nullptr, int tryOnly = 0);
  /// A copy guards the same record and enters the same section itself, waiting, so that each
  /// guard leaves the section once for the once it entered it.
  KQCSLockedBuffer(const KQCSLockedBuffer& other);
  /// Leaves the section held so far, then takes the other guard's record and enters its section
  /// (waiting) for itself. Assigning a guard to itself changes nothing.
  KQCSLockedBuffer& operator=(const KQCSLockedBuffer& other);
  /// Leaves the section once if the guard holds it.
  ~KQCSLockedBuffer();

  /// Leaves the section held so far, then enters `lock` (waiting, or only trying when tryOnly is
  /// non-zero).
  /// @return 1 on success or with a null lock (the guard then holds nothing); 0 when the try
  ///         failed (the guard holds nothing).
  /// @throws CMemoryException as the constructor.
  int SetLock(CCriticalSection* lock, int tryOnly);
  /// Stores `buffer`, then does what SetLock(lock, tryOnly) does and returns its result.
  int SetData(KQBuffer* buffer, CCriticalSection* lock, int tryOnly);
  /// Replaces the guarded record; the lock is not touched.
  void SetBuffer(KQBuffer* buffer);

  /// The guarded record (may be null).
  KQBuffer* operator->() { return m_pBuffer; }
  /// The guarded record: the pointer, not a reference (may be null).
  KQBuffer* operator*() { return m_pBuffer; }  // the pointer, not a reference

  /// Exchanges width, height, pitch and pixel pointer with `other` (not flags, not m_nReserved),
  /// inside the guard's section; nothing is allocated, copied or released. Does nothing without
  /// a guarded record or with a null `other`. Only the guard's own section is entered, not any
  /// that protects `other`.
  void TransInnerBuffer(KQBuffer* other);
  /// Copies source's width x height pixels into the guarded record as one block, inside the
  /// guard's section, re-allocating it first (uncleared, pitch = width) when the sizes differ.
  /// Both records are taken to have pitch equal to width, and the guarded one to own its memory
  /// from the library's allocator (the old block is released). Nothing happens without a guarded
  /// record, or when the two are one record or share their pixels.
  /// @throws CMemoryException when the new pixels cannot be allocated.
  KQCSLockedBuffer& operator=(const KQBuffer& source);
  /// Inside the guard's section, releases the record's pixels (taken to come from the library's
  /// allocator; not when they are `bits` itself) and gives it `bits` (width = pitch = `width`, height `height`, flags 0,
  /// m_nReserved 1), which it then owns. Does nothing without a guarded record.
  void ChangeInnerData(DWORD* bits, int width, int height);

  /// The guarded record, or null.
  KQBuffer* m_pBuffer;
  /// The section this guard holds, null when it holds none.
  CCriticalSection* m_pLock;  // the section this guard holds, null when it holds none
};
