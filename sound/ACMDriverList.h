// The compression drivers and their formats, listed once when the library is loaded.
#pragma once

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/Collections.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// One driver: its identifier, its details as reported, and copies of the formats it reported
// (each record owns its format block).
struct CACMDriver {
  HACMDRIVERID hadid;
  ACMDRIVERDETAILSA details;
  CArray<tACMFORMATDETAILSA*> formats;
};

class CACMDriverList {
 public:
  CACMDriverList();   // enumerates the enabled drivers and their formats
  ~CACMDriverList();  // RemoveAll
  CACMDriverList(const CACMDriverList&) = delete;
  CACMDriverList& operator=(const CACMDriverList&) = delete;

  // The index of the first driver listing a format with the source's tag, channels and bits;
  // *formatIndex receives its format of tag wantedTag with the source's channels and the highest
  // rate not above the source's (the last of equal rates), or -1. -1 when no driver matches.
  int FindDriver(const WAVEFORMATEX* source, int* formatIndex, int wantedTag) const;
  // Frees every driver, record and block; the list is then empty.
  void RemoveAll();
  // The PCM format of these channels and bits at rate: the companion every PCM-producing driver
  // has at a source's own rate, so that no source is brought down to a listed rate below its
  // own. Made on first request and kept at the same address while the list exists. Safe to call
  // from several threads at once.
  const WAVEFORMATEX* PcmAtRate(WORD channels, WORD bits, DWORD rate) const;

  CArray<CACMDriver*> m_drivers;  // in the order the drivers were reported

 private:
  mutable std::mutex m_companionsMutex;
  mutable std::map<uint64_t, std::unique_ptr<WAVEFORMATEX>> m_companions;
};

// The library's driver list (a static object of the library, see common/StaticObjects.cpp).
extern CACMDriverList g_acmDriverList;
