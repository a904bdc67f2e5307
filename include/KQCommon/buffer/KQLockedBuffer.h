// A guard that holds a critical section for as long as a thread works on a frame buffer, and
// three operations that change the guarded record in place under that section.
#pragma once

#include <KQCommon/buffer/KQBuffer.h>
#include <KQCommon/platform/Sync.h>

class KQ_API KQCSLockedBuffer {
 public:
  // Enters `lock` (waiting, or only trying when tryOnly is non-zero); a failed try, or no lock,
  // leaves the guard holding nothing.
  KQCSLockedBuffer(KQBuffer* buffer = nullptr, CCriticalSection* lock = nullptr, int tryOnly = 0);
  // A copy guards the same record and enters the same section itself, waiting, so that each
  // guard leaves the section once for the once it entered it.
  KQCSLockedBuffer(const KQCSLockedBuffer& other);
  // Leaves the section held so far, then takes the other guard's record and enters its section
  // (waiting) for itself. Assigning a guard to itself changes nothing.
  KQCSLockedBuffer& operator=(const KQCSLockedBuffer& other);
  ~KQCSLockedBuffer();

  // Leaves the section held so far, then enters `lock`; 1 on success or with no lock, 0 when
  // the try failed (the guard then holds nothing).
  int SetLock(CCriticalSection* lock, int tryOnly);
  // Stores `buffer`, then does what SetLock(lock, tryOnly) does.
  int SetData(KQBuffer* buffer, CCriticalSection* lock, int tryOnly);
  void SetBuffer(KQBuffer* buffer);

  KQBuffer* operator->() { return m_pBuffer; }
  KQBuffer* operator*() { return m_pBuffer; }  // the pointer, not a reference

  // Exchanges width, height, pitch and pixel pointer with `other` (not flags).
  void TransInnerBuffer(KQBuffer* other);
  // Copies source's width x height pixels into the record, re-allocating it first when the sizes
  // differ; both records are taken to have pitch equal to width and the guarded one to own its
  // memory. Nothing happens when the two are one record or share their pixels.
  KQCSLockedBuffer& operator=(const KQBuffer& source);
  // Releases the record's pixels and gives it `bits` (width = pitch = width, flags 0), which it
  // then owns.
  void ChangeInnerData(DWORD* bits, int width, int height);

  KQBuffer* m_pBuffer;
  CCriticalSection* m_pLock;  // the section this guard holds, null when it holds none
};
