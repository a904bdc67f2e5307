// Critical sections: re-entrant per thread, on the host's recursive mutex.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// Opaque storage for the host mutex; initialise before use and delete after the last use.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

KQ_API void InitializeCriticalSection(CRITICAL_SECTION* section);
KQ_API void DeleteCriticalSection(CRITICAL_SECTION* section);
KQ_API void EnterCriticalSection(CRITICAL_SECTION* section);
// Enters when free or already held by this thread; never waits.
KQ_API BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
KQ_API void LeaveCriticalSection(CRITICAL_SECTION* section);

class KQ_API CCriticalSection {
 public:
  CCriticalSection() { InitializeCriticalSection(&m_sect); }
  ~CCriticalSection() { DeleteCriticalSection(&m_sect); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  BOOL Lock() {
    EnterCriticalSection(&m_sect);
    return TRUE;
  }
  BOOL Unlock() {
    LeaveCriticalSection(&m_sect);
    return TRUE;
  }
  operator CRITICAL_SECTION*() { return &m_sect; }  // NOLINT: as in the class library

  CRITICAL_SECTION m_sect;
};
