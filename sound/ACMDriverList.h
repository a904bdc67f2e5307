// The compression drivers and their formats, listed once when the library is loaded.
#pragma once

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/Collections.h>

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

  CArray<CACMDriver*> m_drivers;  // in the order the drivers were reported
};

// The library's driver list (a static object of the library, see common/StaticObjects.cpp).
extern CACMDriverList g_acmDriverList;
