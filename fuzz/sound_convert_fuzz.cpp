// Converts arbitrary data declared as each compressed format. The first bytes pick the format
// (tag among the listed ones, channels, rate, block size, bits); the rest is the data.
#include <KQCommon/sound/WaveConvert.h>

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/Memory.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  static const WORD tags[] = {WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_ADPCM,   WAVE_FORMAT_ALAW,
                              WAVE_FORMAT_MULAW,     WAVE_FORMAT_GSM610,  WAVE_FORMAT_MPEGLAYER3,
                              WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM};
  static const DWORD rates[] = {1000, 6000, 8000, 11025, 22050, 44100, 48000, 96000};
  const WORD tag = tags[data[0] % 8];
  const WORD channels = static_cast<WORD>(1 + (data[1] & 1));
  const DWORD rate = rates[data[2] % 8];
  WORD align;
  std::memcpy(&align, data + 3, 2);
  WORD bits = data[5];
  // Mostly the values a driver lists, so that the conversion is reached.
  if (data[6] & 1) {
    switch (tag) {
      case WAVE_FORMAT_IMA_ADPCM:
      case WAVE_FORMAT_ADPCM:
        bits = 4;
        align = static_cast<WORD>((align % 8 + 1) * 64 * channels);
        break;
      case WAVE_FORMAT_GSM610:
        bits = 0;
        align = 65;
        break;
      case WAVE_FORMAT_MPEGLAYER3:
        bits = 0;
        break;
      case WAVE_FORMAT_IEEE_FLOAT:
        bits = 32;
        align = static_cast<WORD>(4 * channels);
        break;
      default:
        bits = tag == WAVE_FORMAT_PCM ? 16 : 8;
        align = static_cast<WORD>(channels * bits / 8);
        break;
    }
  }
  // The format block with the extra bytes a driver may read (MS ADPCM coefficients among them).
  const WORD extra = static_cast<WORD>(data[7] % 40);
  if (size < 8u + extra) return 0;
  std::vector<BYTE> block(sizeof(WAVEFORMATEX) + extra);
  WAVEFORMATEX f{tag, channels, rate, rate * align, align, bits, extra};
  std::memcpy(block.data(), &f, sizeof f);
  std::memcpy(block.data() + sizeof f, data + 8, extra);
  const uint8_t* payload = data + 8 + extra;
  const DWORD payloadSize = static_cast<DWORD>(size - 8 - extra);

  CWaveConvert convert;
  BYTE* out = nullptr;
  DWORD outSize = 0;
  WAVEFORMATEX* target = nullptr;
  convert.Convert(reinterpret_cast<WAVEFORMATEX*>(block.data()), payload, payloadSize, &out,
                  &outSize, &target, WAVE_FORMAT_PCM);
  if (out && outSize) {
    volatile BYTE last = out[outSize - 1];  // the whole reported length is readable
    (void)last;
  }
  KQFreeArray(out);
  return 0;
}
