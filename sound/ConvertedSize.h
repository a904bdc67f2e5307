// The size estimate of a conversion, from the formats alone.
#pragma once

#include <KQCommon/platform/WinTypes.h>

// Bytes that sourceSize bytes of source take in the target format, in double precision with
// each step rounded and truncated to 32 bits: samples = sourceSize * 8 / bits; target samples
// = samples / rate * target rate; bytes = target samples * target bits / 8 * target channels /
// source channels. 0 when the source states no bits, rate or channels.
DWORD EstimateConvertedBytes(const WAVEFORMATEX& source, DWORD sourceSize,
                             const WAVEFORMATEX& target);
