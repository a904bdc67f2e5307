// The codec drivers behind the ACM-shaped service, shared by driver enumeration and streams.
#pragma once

#include <KQCommon/platform/Acm.h>

#include <vector>

// Channels of PCM and float data the drivers keep (as many as a sound buffer mixes down by speaker
// position); the codecs carry one or two.
constexpr WORD kMaxPlainChannels = 8;

struct AcmDriver {
  WORD tag;  // the format tag the driver decodes (PCM for the PCM converter)
  const char* shortName;
  const char* longName;
  DWORD support;                            // ACMDRIVERDETAILS_SUPPORTF_*
  std::vector<std::vector<BYTE>> formats;   // format blocks, 18 + cbSize bytes each
  DWORD maxFormatSize;
};

// The drivers in enumeration order; built once, never changed.
const std::vector<AcmDriver>& AcmDrivers();
// The driver an identifier or an open driver handle stands for; null for anything else.
const AcmDriver* AcmDriverOfId(HACMDRIVERID id);
const AcmDriver* AcmDriverOfHandle(HACMDRIVER handle);
// The driver that decodes a format tag; null when there is none.
const AcmDriver* AcmDriverOfTag(WORD tag);
