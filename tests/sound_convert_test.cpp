// Conversion of compressed wave files (written by the ffmpeg command at build time) to PCM,
// checked against the same files decoded by the ffmpeg command to the chosen target rate.
//
// Tolerances: both sides decode with the same decoders and resample with the same default
// resampler, so the difference is rounding (a few units in the last place) plus, at most, a
// few samples at the very end where the resampler's flush may differ: the RMS of the difference
// must stay below 0.5 % of the tone's RMS, and the lengths agree within 1 ms.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>

#include <gtest/gtest.h>

#include "sound_test_support.h"

using namespace soundtest;

namespace {

const std::string kUnused = ConfigureSoundSystem(false);  // no device is needed here

struct Fixture {
  const char* name;
  WORD tag;
  WORD channels;
  DWORD sourceRate;
  DWORD targetRate;
  WORD targetChannels;
};

// The target follows the driver list's rule: the lowest PCM rate listed (8,000, 11,025, 22,050,
// 44,100) not above the source's, same channels, the later 16-bit record of equal rates; with
// none (6,000 Hz), the default PCM 22,050 Hz stereo 16-bit.
const Fixture kFixtures[] = {
    {"ima_mono", WAVE_FORMAT_IMA_ADPCM, 1, 11025, 8000, 1},
    {"ima_stereo", WAVE_FORMAT_IMA_ADPCM, 2, 22050, 8000, 2},
    {"ima_low", WAVE_FORMAT_IMA_ADPCM, 1, 6000, 22050, 2},
    {"msadpcm_mono", WAVE_FORMAT_ADPCM, 1, 11025, 8000, 1},
    {"alaw_stereo", WAVE_FORMAT_ALAW, 2, 8000, 8000, 2},
    {"mulaw_mono", WAVE_FORMAT_MULAW, 1, 16000, 8000, 1},
    {"gsm_mono", WAVE_FORMAT_GSM610, 1, 8000, 8000, 1},
    {"mp3_mono", WAVE_FORMAT_MPEGLAYER3, 1, 22050, 8000, 1},
    {"mp3_stereo", WAVE_FORMAT_MPEGLAYER3, 2, 44100, 8000, 2},
};

std::string FixturePath(const std::string& file) { return std::string(KQ_SOUND_FIXTURES "/") + file; }

std::vector<int16_t> Samples(const BYTE* data, size_t bytes) {
  std::vector<int16_t> s(bytes / 2);
  if (!s.empty()) std::memcpy(s.data(), data, s.size() * 2);
  return s;
}

// Compares converted PCM with the reference, which has the source's channel count: a mono
// reference is expected on every channel of the converted sound.
void ExpectMatchesReference(const CDSoundWave& wave, const std::vector<int16_t>& ref,
                            int refChannels) {
  const int channels = wave.m_pFormat->nChannels;
  const std::vector<int16_t> got = Samples(wave.m_pData, wave.m_nDataSize);
  const size_t refFrames = ref.size() / refChannels;
  const size_t frames = got.size() / channels;
  EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(refFrames),
              wave.m_pFormat->nSamplesPerSec / 1000.0);
  double diff = 0, energy = 0;
  const size_t n = std::min(frames, refFrames);
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double r = ref[i * refChannels + (refChannels == 1 ? 0 : c)];
      const double d = got[i * channels + c] - r;
      diff += d * d;
      energy += r * r;
    }
  }
  ASSERT_GT(energy, 0);
  EXPECT_LT(std::sqrt(diff / energy), 0.005);
}

TEST(SoundConvert, EachCompressedFormatConvertsToTheChosenPcmFormat) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    CDSoundWave wave;
    ASSERT_EQ(wave.SetFile(FixturePath(std::string(f.name) + ".wav").c_str()), 1);
    ASSERT_NE(wave.m_pFormat, nullptr);
    const WAVEFORMATEX& fmt = *wave.m_pFormat;
    EXPECT_EQ(fmt.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(fmt.nChannels, f.targetChannels);
    EXPECT_EQ(fmt.nSamplesPerSec, f.targetRate);
    EXPECT_EQ(fmt.wBitsPerSample, 16);
    EXPECT_EQ(fmt.nBlockAlign, 2 * f.targetChannels);
    EXPECT_EQ(fmt.nAvgBytesPerSec, f.targetRate * 2 * f.targetChannels);
    EXPECT_EQ(wave.m_nFormatSize, 18u);
    const std::vector<uint8_t> refBytes = ReadFile(FixturePath(std::string(f.name) + ".ref"));
    ExpectMatchesReference(wave, Samples(refBytes.data(), refBytes.size()), f.channels);
    // The tone lasts 0.6 s; the codecs add padding to a whole block (up to 2,041 samples of
    // an ADPCM block) and the MPEG coder its delay.
    const double refMs = refBytes.size() / 2.0 / f.channels * 1000.0 / f.targetRate;
    EXPECT_NEAR(wave.GetLength(), refMs, 1.0);
    EXPECT_GE(wave.GetLength(), 600.0 - 1.0);
    EXPECT_LE(wave.GetLength(), 600.0 + 2041 * 1000.0 / f.sourceRate);
  }
}

// A mono source converted to the stereo default keeps the whole sound: both channels carry it
// for its full length (sizing the output without the channel ratio would cut it in half).
TEST(SoundConvert, MonoSourceToStereoDefaultKeepsTheWholeSound) {
  CDSoundWave wave;
  ASSERT_EQ(wave.SetFile(FixturePath("ima_low.wav").c_str()), 1);
  EXPECT_EQ(wave.m_pFormat->nChannels, 2);
  // Two 1,024-byte blocks of 2,041 samples each at 6,000 Hz.
  EXPECT_NEAR(wave.GetLength(), 2 * 2041 * 1000.0 / 6000, 1.0);
  const std::vector<int16_t> s = Samples(wave.m_pData, wave.m_nDataSize);
  const size_t frames = s.size() / 2;
  for (size_t i = 0; i < frames; ++i) ASSERT_EQ(s[2 * i], s[2 * i + 1]) << i;
  // The tone still sounds in its last tenth of a second (0.5 to 0.6 s), at its level.
  std::vector<int16_t> left;
  for (size_t i = 0; i < frames; ++i) left.push_back(s[2 * i]);
  EXPECT_NEAR(Rms(left, 22050 / 2, 22050 / 10), 0.0625 / std::sqrt(2.0), 0.005);
}

TEST(SoundConvert, FloatWaveConverts) {
  const std::vector<uint8_t> samples = ReadFile(FixturePath("float_stereo.f32"));
  ASSERT_FALSE(samples.empty());
  std::vector<uint8_t> chunks;
  std::vector<uint8_t> fmt;
  Put16(fmt, WAVE_FORMAT_IEEE_FLOAT);
  Put16(fmt, 2);
  Put32(fmt, 22050);
  Put32(fmt, 22050 * 8);
  Put16(fmt, 8);
  Put16(fmt, 32);
  Put16(fmt, 0);
  Chunk(chunks, "fmt ", fmt);
  Chunk(chunks, "data", samples);
  const std::string path = TempDir() + "/kqsound_float_" + std::to_string(getpid()) + ".wav";
  WriteFile(path, Riff(chunks));
  CDSoundWave wave;
  ASSERT_EQ(wave.SetFile(path.c_str()), 1);
  std::remove(path.c_str());
  EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 8000u);
  EXPECT_EQ(wave.m_pFormat->nChannels, 2);
  const std::vector<uint8_t> ref = ReadFile(FixturePath("float_stereo.ref"));
  ExpectMatchesReference(wave, Samples(ref.data(), ref.size()), 2);
  EXPECT_NEAR(wave.GetLength(), 600.0, 1.0);
}

TEST(SoundConvert, SourceThatNoDriverListsFails) {
  CDSoundWave wave;
  // Tag 0x1234, and IMA ADPCM with 3 bits a sample: no driver lists either.
  for (WAVEFORMATEX f : {WAVEFORMATEX{0x1234, 1, 8000, 4000, 256, 4, 0},
                         WAVEFORMATEX{WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4000, 256, 3, 0}}) {
    BYTE data[256] = {};
    BYTE* out = reinterpret_cast<BYTE*>(1);
    DWORD outSize = 77;
    WAVEFORMATEX* target = nullptr;
    CWaveConvert convert;
    EXPECT_EQ(convert.Convert(&f, data, sizeof data, &out, &outSize, &target, 1), 0);
    EXPECT_EQ(out, reinterpret_cast<BYTE*>(1));  // nothing allocated
    EXPECT_EQ(outSize, 77u);
    EXPECT_EQ(wave.PrepareBuffer(&f, data, sizeof data), 0);
    EXPECT_EQ(wave.m_pFormat, nullptr);
  }
}

// Formats a driver lists but whose stream cannot open (block sizes no decoder takes) fail
// without allocating.
TEST(SoundConvert, UnusableSourceFormatsFail) {
  const WAVEFORMATEX cases[] = {
      {WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4000, 0, 4, 0},      // no block size
      {WAVE_FORMAT_IMA_ADPCM, 2, 8000, 4000, 258, 4, 0},    // not whole 4-byte groups
      {WAVE_FORMAT_GSM610, 1, 8000, 1625, 64, 0, 0},        // GSM blocks are 65 bytes
      {WAVE_FORMAT_ALAW, 1, 0, 0, 1, 8, 0},                 // no rate
      {WAVE_FORMAT_IEEE_FLOAT, 2, 8000, 64000, 4, 32, 0},   // block of one float for two channels
  };
  for (const WAVEFORMATEX& f : cases) {
    SCOPED_TRACE(f.wFormatTag);
    BYTE data[512] = {};
    BYTE* out = nullptr;
    DWORD outSize = 0;
    WAVEFORMATEX* target = nullptr;
    CWaveConvert convert;
    EXPECT_EQ(convert.Convert(&f, data, sizeof data, &out, &outSize, &target, 1), 0);
    EXPECT_EQ(out, nullptr);
  }
}

// Data that does not decode reports failure; the array handed over stays the caller's.
TEST(SoundConvert, UndecodableDataReportsFailure) {
  WAVEFORMATEX mp3{WAVE_FORMAT_MPEGLAYER3, 1, 22050, 4000, 1, 0, 0};
  std::vector<BYTE> zeros(4096, 0);
  BYTE* out = nullptr;
  DWORD outSize = 0;
  WAVEFORMATEX* target = nullptr;
  CWaveConvert convert;
  EXPECT_EQ(convert.Convert(&mp3, zeros.data(), static_cast<DWORD>(zeros.size()), &out, &outSize,
                            &target, 1),
            0);
  EXPECT_EQ(outSize, 0u);
  KQFreeArray(out);
}

}  // namespace
