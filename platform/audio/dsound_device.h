// What a device of the DirectSound-shaped layer opened, for the sound device manager's report.
#pragma once

#include <KQCommon/platform/DSound.h>

// The description of the output device behind `device`, as DirectSoundEnumerateA reports it,
// valid while the device lives, and in *chosen whether an identifier chose it (false: it was
// opened as the default device). Null, and *chosen untouched, for an interface that
// DirectSoundCreate did not make.
const char* DirectSoundDeviceDescription(IDirectSound* device, bool* chosen);
