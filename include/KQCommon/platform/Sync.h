/// @file
/// Critical sections: re-entrant per thread, on the host's recursive mutex.
///
/// Like Windows, a thread that holds a section may enter it again and must leave it as often as
/// it entered. Unlike Windows there is no spin count, no debug information and no detection of
/// an abandoned section; leaving a section the thread does not hold is refused by the host and
/// has no effect (Windows leaves such a section corrupt). None of these functions report
/// failure, and none set the last error.
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// Opaque storage for the host mutex; initialise before use and delete after the last use.
/// 64 bytes, 16-byte aligned; its layout differs from the Windows record, so do not read its
/// bytes, copy it or move it while initialised.
struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];  ///< The host mutex; not for callers.
};
/// Pointer to a critical section.
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

/// Makes `*section` a free, re-entrant section. Call once before any other use; initialising a
/// section again while it is in use is undefined.
KQ_API void InitializeCriticalSection(CRITICAL_SECTION* section);
/// Releases the host resources of a section nobody holds; it must be initialised again before
/// any further use. Deleting a held section is undefined.
KQ_API void DeleteCriticalSection(CRITICAL_SECTION* section);
/// Enters the section, waiting as long as another thread holds it; a thread that already holds
/// it enters again at once. No time-out, no failure.
KQ_API void EnterCriticalSection(CRITICAL_SECTION* section);
/// Enters when free or already held by this thread; never waits.
/// @return TRUE when the section was entered (leave it once for this), FALSE when another thread
///         holds it.
KQ_API BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
/// Leaves the section once; another thread may enter when the holder has left as often as it
/// entered. Only the holding thread may leave (another thread's call does nothing here).
KQ_API void LeaveCriticalSection(CRITICAL_SECTION* section);

/// The class library's critical section: a CRITICAL_SECTION made on construction and released
/// on destruction. Re-entrant per thread; neither copyable nor movable. KQCSLockedBuffer takes
/// one to guard a frame buffer shared between threads.
class KQ_API CCriticalSection {
 public:
  /// Initialises the section, free.
  CCriticalSection() { InitializeCriticalSection(&m_sect); }
  /// Releases the section; nobody may hold it then.
  ~CCriticalSection() { DeleteCriticalSection(&m_sect); }
  CCriticalSection(const CCriticalSection&) = delete;             ///< Not copyable.
  CCriticalSection& operator=(const CCriticalSection&) = delete;  ///< Not copyable.

  /// Enters, waiting as long as another thread holds the section (see EnterCriticalSection).
  /// @return TRUE always. The class library's time-out variant does not exist here.
  BOOL Lock() {
    EnterCriticalSection(&m_sect);
    return TRUE;
  }
  /// Leaves once (see LeaveCriticalSection). @return TRUE always, also when the calling thread
  /// did not hold the section.
  BOOL Unlock() {
    LeaveCriticalSection(&m_sect);
    return TRUE;
  }
  /// The underlying section, for TryEnterCriticalSection and the other plain functions.
  operator CRITICAL_SECTION*() { return &m_sect; }  // NOLINT: as in the class library

  CRITICAL_SECTION m_sect;  ///< The underlying section, public as in the class library.
};
