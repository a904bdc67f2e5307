// Conversion of compressed wave files to PCM, checked against the files decoded by their
// encoder: files written by the ffmpeg command at build time against its own decode, and
// files of an independent encoder (sox) against sox's decode.
//
// Tolerances of the ffmpeg files: both sides decode with the same decoders and resample with the same default
// resampler, so the difference is rounding (a few units in the last place) plus, at most, a
// few samples at the very end where the resampler's flush may differ: the RMS of the difference
// must stay below 0.5 % of the tone's RMS, and the lengths agree within 1 ms.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/Memory.h>

#include <gtest/gtest.h>

#include "sound_test_support.h"

#include <fstream>
#include <sstream>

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

// The target is 16-bit PCM of the source's channels at the source's own rate, whether the
// driver lists that rate (8,000, 11,025, 16,000, 22,050, 32,000, 44,100, 48,000) or not
// (6,000 Hz, below every listed one).
const Fixture kFixtures[] = {
    {"ima_mono", WAVE_FORMAT_IMA_ADPCM, 1, 11025, 11025, 1},
    {"ima_stereo", WAVE_FORMAT_IMA_ADPCM, 2, 22050, 22050, 2},
    {"ima_low", WAVE_FORMAT_IMA_ADPCM, 1, 6000, 6000, 1},
    {"msadpcm_mono", WAVE_FORMAT_ADPCM, 1, 11025, 11025, 1},
    {"alaw_stereo", WAVE_FORMAT_ALAW, 2, 8000, 8000, 2},
    {"mulaw_mono", WAVE_FORMAT_MULAW, 1, 16000, 16000, 1},
    {"gsm_mono", WAVE_FORMAT_GSM610, 1, 8000, 8000, 1},
    {"mp3_mono", WAVE_FORMAT_MPEGLAYER3, 1, 22050, 22050, 1},
    {"mp3_stereo", WAVE_FORMAT_MPEGLAYER3, 2, 44100, 44100, 2},
};

// Compares converted PCM with the reference, which has the source's channel count: a mono
// reference is expected on every channel of the converted sound.
void ExpectMatchesReference(const CDSoundWave& wave, const std::vector<int16_t>& ref,
                            int refChannels, double tolerance = 0.005) {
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
  EXPECT_LT(std::sqrt(diff / energy), tolerance);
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
    // The ffmpeg command's IMA ADPCM decoder rounds each step its own way (about 1 % RMS
    // apart); the library decodes by the published algorithm, exactly as sox does (below).
    ExpectMatchesReference(wave, Samples(refBytes.data(), refBytes.size()), f.channels,
                           f.tag == WAVE_FORMAT_IMA_ADPCM ? 0.02 : 0.005);
    // The tone lasts 0.6 s; the codecs add padding to a whole block (up to 2,041 samples of
    // an ADPCM block) and the MPEG coder its delay.
    const double refMs = refBytes.size() / 2.0 / f.channels * 1000.0 / f.targetRate;
    EXPECT_NEAR(wave.GetLength(), refMs, 1.0);
    EXPECT_GE(wave.GetLength(), 600.0 - 1.0);
    EXPECT_LE(wave.GetLength(), 600.0 + 2041 * 1000.0 / f.sourceRate);
  }
}

// A mono source below every listed rate keeps its rate and its one channel, and the whole
// sound: two 1,024-byte blocks of 2,041 samples each at 6,000 Hz, the tone still sounding at
// its level in its last tenth of a second (0.5 to 0.6 s).
TEST(SoundConvert, SourceBelowEveryListedRateKeepsItsRateAndWholeSound) {
  CDSoundWave wave;
  ASSERT_EQ(wave.SetFile(FixturePath("ima_low.wav").c_str()), 1);
  EXPECT_EQ(wave.m_pFormat->nChannels, 1);
  EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 6000u);
  EXPECT_NEAR(wave.GetLength(), 2 * 2041 * 1000.0 / 6000, 1.0);
  const std::vector<int16_t> s = Samples(wave.m_pData, wave.m_nDataSize);
  EXPECT_NEAR(Rms(s, 6000 / 2, 6000 / 10), 0.0625 / std::sqrt(2.0), 0.005);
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
  EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 22050u);  // kept: 22,050 Hz is listed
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
  const KQOwned<BYTE[]> handedOver(out);
  EXPECT_EQ(outSize, 0u);
}

// The sox fixtures (tests/sound.cmake): every codec the library shares with sox at every listed
// rate in mono and stereo, and rates no driver lists, which are resampled.
struct SoxCase {
  std::string name;
  WORD tag;
  WORD bits;
  DWORD rate;
  WORD channels;
  DWORD targetRate;
  WORD targetChannels;
};

std::vector<SoxCase> SoxCases() {
  std::vector<SoxCase> cases;
  std::ifstream in(FixturePath("sox_cases.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SoxCase c;
    if (fields >> c.name >> c.tag >> c.bits >> c.rate >> c.channels >> c.targetRate >>
        c.targetChannels) {
      cases.push_back(c);
    }
  }
  return cases;
}

// Signal-to-noise ratio of got against ref over their common length, in dB (infinite when
// they are equal).
double SnrDb(const std::vector<int16_t>& got, const std::vector<int16_t>& ref) {
  double noise = 0, signal = 0;
  for (size_t i = 0; i < std::min(got.size(), ref.size()); ++i) {
    const double d = static_cast<double>(got[i]) - ref[i];
    noise += d * d;
    signal += static_cast<double>(ref[i]) * ref[i];
  }
  return noise == 0 ? INFINITY : 10 * std::log10(signal / noise);
}

// Where the rate is kept, PCM, A-law, mu-law and both ADPCM codecs decode exactly as sox does,
// and the rest (IEEE float brought to 16 bits, GSM) within 60 dB; after resampling (two
// different resamplers) within 30 dB. The lengths agree within 1 ms.
void ExpectDecodesAsSox(const SoxCase& c) {
  CDSoundWave wave;
  ASSERT_EQ(wave.SetFile(FixturePath(c.name + ".wav").c_str()), 1);
  const WAVEFORMATEX& fmt = *wave.m_pFormat;
  EXPECT_EQ(fmt.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(fmt.wBitsPerSample, 16);
  EXPECT_EQ(fmt.nSamplesPerSec, c.targetRate);
  ASSERT_EQ(fmt.nChannels, c.targetChannels);
  const std::vector<uint8_t> refBytes = ReadFile(FixturePath(c.name + ".ref"));
  const std::vector<int16_t> ref = Samples(refBytes.data(), refBytes.size());
  const std::vector<int16_t> got = Samples(wave.m_pData, wave.m_nDataSize);
  // sox's decode keeps the encoder's padding of the last ADPCM block; the library ends at the
  // fact chunk's count, the masters' 0.6 s.
  const bool adpcm = c.tag == WAVE_FORMAT_IMA_ADPCM || c.tag == WAVE_FORMAT_ADPCM;
  EXPECT_NEAR(static_cast<double>(got.size()) / c.targetChannels,
              adpcm ? 0.6 * c.targetRate : static_cast<double>(ref.size()) / c.targetChannels,
              c.targetRate / 1000.0);
  const double snr = SnrDb(got, ref);
  const bool exact = c.tag == WAVE_FORMAT_ALAW || c.tag == WAVE_FORMAT_MULAW ||
                     c.tag == WAVE_FORMAT_IMA_ADPCM || c.tag == WAVE_FORMAT_ADPCM;
  if (c.rate != c.targetRate) {
    EXPECT_GE(snr, 30.0);
  } else if (exact) {
    EXPECT_EQ(snr, INFINITY);
  } else {
    EXPECT_GE(snr, 60.0);
  }
}

TEST(SoundConvert, SoxFilesDecodeAsSoxDecodesThem) {
  const std::vector<SoxCase> cases = SoxCases();
  ASSERT_FALSE(cases.empty());
  for (const SoxCase& c : cases) {
    if (c.tag == WAVE_FORMAT_PCM || c.tag == WAVE_FORMAT_EXTENSIBLE) continue;  // kept: below
    SCOPED_TRACE(c.name);
    ExpectDecodesAsSox(c);
  }
}

// PCM files, among them 24 and 32-bit ones in the extensible form, load as they are: the
// format record (the whole extensible block) and the samples, which are those sox decodes.
TEST(SoundConvert, SoxPcmFilesLoadAsTheyAre) {
  for (const SoxCase& c : SoxCases()) {
    if (c.tag != WAVE_FORMAT_PCM && c.tag != WAVE_FORMAT_EXTENSIBLE) continue;
    SCOPED_TRACE(c.name);
    CDSoundWave wave;
    ASSERT_EQ(wave.SetFile(FixturePath(c.name + ".wav").c_str()), 1);
    const std::vector<uint8_t> file = ReadFile(FixturePath(c.name + ".wav"));
    const bool extensible = c.tag == WAVE_FORMAT_EXTENSIBLE;
    ASSERT_EQ(wave.m_nFormatSize, extensible ? 40u : 18u);
    EXPECT_EQ(std::memcmp(wave.m_pFormat, file.data() + 20, extensible ? 40 : 16), 0);  // "fmt "
    EXPECT_EQ(wave.m_pFormat->wFormatTag, c.tag);
    EXPECT_EQ(wave.m_pFormat->wBitsPerSample, c.bits);
    const std::vector<uint8_t> refBytes = ReadFile(FixturePath(c.name + ".ref"));
    const std::vector<int16_t> ref = Samples(refBytes.data(), refBytes.size());
    const size_t sampleBytes = c.bits / 8;
    ASSERT_EQ(wave.m_nDataSize / sampleBytes, ref.size());
    EXPECT_NEAR(wave.GetLength(), ref.size() / c.channels * 1000.0 / c.rate, 1e-9);
    // Brought to 16 bits without dither, each sample is its top 16 bits (rounded; 8-bit
    // samples are unsigned).
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      int32_t v = 0;
      std::memcpy(reinterpret_cast<BYTE*>(&v) + 4 - sampleBytes, wave.m_pData + i * sampleBytes,
                  sampleBytes);
      if (sampleBytes == 1) v = static_cast<int32_t>(static_cast<uint32_t>(wave.m_pData[i] ^ 0x80) << 24);
      worst = std::max(worst, std::abs(static_cast<int>(std::lround(v / 65536.0)) - ref[i]));
    }
    EXPECT_LE(worst, c.bits <= 16 ? 0 : 1);
  }
}

}  // namespace
