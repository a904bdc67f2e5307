#include <KQCommon/sound/WaveConvert.h>

#include "sound/ACMDriverList.h"
#include "sound/ConvertedSize.h"

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/DSound.h>
#include <KQCommon/platform/Memory.h>

#include <cmath>
#include <cstring>

namespace {

// A double truncated to an unsigned 32-bit value; values beyond the range saturate.
DWORD TruncateToDword(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<DWORD>(v);
}

// Closes the stream however the conversion ends.
class StreamGuard {
 public:
  explicit StreamGuard(HACMSTREAM stream) : m_stream(stream) {}
  ~StreamGuard() { acmStreamClose(m_stream, 0); }
  StreamGuard(const StreamGuard&) = delete;
  StreamGuard& operator=(const StreamGuard&) = delete;

 private:
  HACMSTREAM m_stream;
};

// Converts into out[used, capacity) and adds the bytes produced to used.
MMRESULT ConvertInto(HACMSTREAM stream, const void* source, DWORD sourceSize, BYTE* out,
                     DWORD capacity, DWORD& used) {
  ACMSTREAMHEADER header;
  std::memset(&header, 0, sizeof header);
  header.cbStruct = sizeof header;
  header.pbSrc = static_cast<BYTE*>(const_cast<void*>(source));
  header.cbSrcLength = sourceSize;
  header.pbDst = out + used;
  header.cbDstLength = capacity - used;
  MMRESULT result = acmStreamPrepareHeader(stream, &header, 0);
  if (result != MMSYSERR_NOERROR) return result;
  result = acmStreamConvert(stream, &header, 0);
  used += header.cbDstLengthUsed;
  acmStreamUnprepareHeader(stream, &header, 0);
  return result;
}

// A new array of size bytes holding the first kept bytes of *block, which it replaces.
void ResizeArray(BYTE** block, DWORD kept, DWORD size) {
  BYTE* grown = KQAllocArray<BYTE>(size);
  if (kept) std::memcpy(grown, *block, kept);
  KQFreeArray(*block);
  *block = grown;
}

// The source's own rate, where a sound buffer plays it, with the channels and bits of the listed
// companion (the source's channels and 16 bits when none is listed): the companion at the
// source's rate that the rule "highest rate not above the source's" picks. Null when the source's
// rate or channels are beyond what a buffer plays.
WAVEFORMATEX* OwnRateCompanion(const WAVEFORMATEX& source, const WAVEFORMATEX* listed) {
  const DWORD rate = source.nSamplesPerSec;
  if (rate < DSBFREQUENCY_MIN || rate > DSBFREQUENCY_MAX) return nullptr;
  if (listed) {
    if (listed->nSamplesPerSec == rate) return const_cast<WAVEFORMATEX*>(listed);
    return const_cast<WAVEFORMATEX*>(
        g_acmDriverList.PcmAtRate(listed->nChannels, listed->wBitsPerSample, rate));
  }
  if (source.nChannels < 1 || source.nChannels > 2) return nullptr;
  return const_cast<WAVEFORMATEX*>(g_acmDriverList.PcmAtRate(source.nChannels, 16, rate));
}

}  // namespace

// The size of the converted data: the source's sample count brought to the target rate and
// sample size, and to the target's channel count (a mono source converted to stereo needs
// twice the bytes). 0 when the source states no bits per sample, rate or channels; the
// conversion then sizes the output itself.
DWORD EstimateConvertedBytes(const WAVEFORMATEX& source, DWORD sourceSize,
                          const WAVEFORMATEX& target) {
  if (source.wBitsPerSample == 0 || source.nSamplesPerSec == 0 || source.nChannels == 0) return 0;
  const DWORD samples =
      TruncateToDword(std::floor(sourceSize * 8.0 / source.wBitsPerSample + 0.5));
  const DWORD targetSamples = TruncateToDword(
      std::floor(static_cast<double>(samples) / source.nSamplesPerSec * target.nSamplesPerSec +
                 0.5));
  return TruncateToDword(std::floor(static_cast<double>(targetSamples) * target.wBitsPerSample *
                                        0.125 * target.nChannels / source.nChannels +
                                    0.5));
}

CWaveConvert::CWaveConvert() { std::memset(&m_wfxDefault, 0, sizeof m_wfxDefault); }

CWaveConvert::~CWaveConvert() = default;

int CWaveConvert::Convert(const WAVEFORMATEX* source, const void* sourceData, DWORD sourceSize,
                          BYTE** outData, DWORD* outSize, WAVEFORMATEX** outFormat,
                          int wantedTag) {
  int formatIndex = -1;
  const int driver = g_acmDriverList.FindDriver(source, &formatIndex, wantedTag);
  if (driver < 0) return 0;
  const WAVEFORMATEX* listed =
      formatIndex >= 0 ? g_acmDriverList.m_drivers[driver]->formats[formatIndex]->pwfx : nullptr;
  WAVEFORMATEX* target = OwnRateCompanion(*source, listed);
  if (!target && listed) target = const_cast<WAVEFORMATEX*>(listed);
  if (!target) {
    if (m_wfxDefault.wFormatTag == 0) {
      m_wfxDefault = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    }
    target = &m_wfxDefault;
  }
  *outFormat = target;

  HACMSTREAM stream = nullptr;
  if (acmStreamOpen(&stream, nullptr, source, target, nullptr, 0, 0, 0) != MMSYSERR_NOERROR) {
    return 0;
  }
  StreamGuard guard(stream);
  DWORD capacity = EstimateConvertedBytes(*source, sourceSize, *target);
  *outData = KQAllocArray<BYTE>(capacity);
  *outSize = capacity;

  DWORD used = 0;
  MMRESULT result = ConvertInto(stream, sourceData, sourceSize, *outData, capacity, used);
  // Output that did not fit stays in the stream: collect it, so that no part of the sound is
  // lost when the estimate fell short or could not be made.
  bool grown = false;
  while (result == MMSYSERR_NOERROR && used == capacity && capacity < 0xFFFFFFFFu) {
    const DWORD larger =
        capacity >= 0x80000000u ? 0xFFFFFFFFu : capacity < 0x10000 ? 0x20000 : capacity * 2;
    ResizeArray(outData, used, larger);
    capacity = larger;
    grown = true;
    const DWORD before = used;
    result = ConvertInto(stream, nullptr, 0, *outData, capacity, used);
    if (used == before) break;
  }
  if (grown && used < capacity) ResizeArray(outData, used, used);
  *outSize = used;
  return result == MMSYSERR_NOERROR ? 1 : 0;
}
