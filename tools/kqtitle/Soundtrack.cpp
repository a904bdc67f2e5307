#include "Soundtrack.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cstring>

namespace {

constexpr int kRate = 48000;

// One sample of a PCM or float container, as a float from -1 to 1.
float SampleAt(const BYTE* p, int bytes, bool isFloat) {
  if (isFloat) {
    if (bytes == 4) {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    double d;
    std::memcpy(&d, p, 8);
    return static_cast<float>(d);
  }
  if (bytes == 1) return (p[0] - 128) / 128.0f;
  int32_t v = 0;  // the top bytes of a little-endian integer of any width
  std::memcpy(reinterpret_cast<BYTE*>(&v) + 4 - bytes, p, static_cast<size_t>(bytes));
  return static_cast<float>(v / 2147483648.0);
}

}  // namespace

std::vector<int16_t> SilentSoundtrack(int frames, const FrameRate& rate) {
  return std::vector<int16_t>(static_cast<size_t>(SamplesBefore(frames, rate)) * 2, 0);
}

bool CueSoundtrack(const CDSoundWave& cue, int frames, const FrameRate& rate, std::vector<int16_t>& samples,
                   std::string& error) {
  const WAVEFORMATEX* format = cue.m_pFormat;
  bool isFloat = format && format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  if (format && KQIsExtensiblePcmOrFloat(format)) {
    GUID sub;
    std::memcpy(&sub, reinterpret_cast<const BYTE*>(format) + offsetof(WAVEFORMATEXTENSIBLE, SubFormat), sizeof sub);
    isFloat = sub.Data1 == WAVE_FORMAT_IEEE_FLOAT;
  }
  const int bytes = format ? format->wBitsPerSample / 8 : 0;
  const int channels = format ? format->nChannels : 0;
  const bool known = format && (format->wFormatTag == WAVE_FORMAT_PCM || isFloat || KQIsExtensiblePcmOrFloat(format));
  const bool readable = known && channels >= 1 && format->nBlockAlign >= channels * bytes &&
                        format->nSamplesPerSec > 0 && (isFloat ? bytes == 4 || bytes == 8 : bytes >= 1 && bytes <= 4);
  if (!readable) {
    error = "the cue's sound is in a layout the sound track cannot take";
    return false;
  }
  // Stereo floats at the cue's own rate, then resampled.
  const size_t count = cue.m_nDataSize / format->nBlockAlign;
  std::vector<float> stereo(count * 2);
  for (size_t i = 0; i < count; ++i) {
    const BYTE* frame = cue.m_pData + i * format->nBlockAlign;
    stereo[2 * i] = SampleAt(frame, bytes, isFloat);
    stereo[2 * i + 1] = channels == 1 ? stereo[2 * i] : SampleAt(frame + bytes, bytes, isFloat);
  }
  const int64_t wanted = SamplesBefore(frames, rate);
  samples.assign(static_cast<size_t>(wanted) * 2, 0);
  SwrContext* swr = nullptr;
  AVChannelLayout layout = AV_CHANNEL_LAYOUT_STEREO;
  int status = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, kRate, &layout, AV_SAMPLE_FMT_FLT,
                                   static_cast<int>(format->nSamplesPerSec), 0, nullptr);
  if (status >= 0) status = swr_init(swr);
  int64_t done = 0;
  if (status >= 0) {
    // The whole cue, then the resampler's tail; what reaches past the video's end is dropped.
    const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(stereo.data())};
    for (int pass = 0; pass < 2 && status >= 0 && done < wanted; ++pass) {
      uint8_t* out[] = {reinterpret_cast<uint8_t*>(samples.data() + done * 2)};
      status = swr_convert(swr, out, static_cast<int>(wanted - done), pass == 0 ? in : nullptr,
                           pass == 0 ? static_cast<int>(count) : 0);
      if (status > 0) done += status;
    }
  }
  swr_free(&swr);
  if (status < 0) {
    error = "the cue's sound cannot be resampled to 48 kHz";
    return false;
  }
  return true;
}
