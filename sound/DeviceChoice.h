// Choosing the output device by the configured name, as the device manager does it.
#pragma once

#include <KQCommon/platform/WinTypes.h>

struct DeviceChoice {
  const char* name;  // the configured name, not empty
  GUID* guid;        // receives the identifier of the first matching device
};

// Enumeration callback: ends the enumeration at the first device whose description contains
// the name (byte-wise, case-sensitive), copying its identifier; an entry without identifier (the
// default device) leaves it as it is.
BOOL ChooseDeviceByName(GUID* guid, const char* description, const char* module, void* context);
