// The sound track of a video file: stereo 48 kHz 16-bit PCM, exactly as long as the video.
#pragma once

#include "VideoFile.h"

#include <KQCommon/KQCommon.h>

#include <cstdint>
#include <string>
#include <vector>

// The cue's sound for `frames` frames at `rate`: resampled to 48 kHz, mono on both channels (of
// more channels the first two, front left and right), cut at the video's end or padded with
// silence up to it; samples interleaved. False, with the reason, for a layout it cannot read.
bool CueSoundtrack(const CDSoundWave& cue, int frames, const FrameRate& rate, std::vector<int16_t>& samples,
                   std::string& error);
// Silence for `frames` frames at `rate`.
std::vector<int16_t> SilentSoundtrack(int frames, const FrameRate& rate);
