// Wave files as broadcast recorders and archives deliver them, checked against a third,
// independent reader: libsndfile decodes every file here itself (its writer, sndfile-convert,
// and the ffmpeg command made them at build time; tests/sound.cmake), and the test writes the
// damaged and hand-made headers. 5.1 in plain PCM and float, RF64 and BW64 with their ds64
// sizes, ADPCM with damaged block headers and with fact counts, extensible G.711, and sources
// at rates no driver lists.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sound_test_support.h"

using namespace soundtest;

namespace {

const std::string kUnused = ConfigureSoundSystem(false);  // no device is needed here

// A file as libsndfile decodes it: 16-bit samples, samples at full 32-bit scale, or floats.
struct Decoded {
  int channels = 0;
  int rate = 0;
  std::vector<short> s16;
  std::vector<int> s32;
  std::vector<float> f32;
};

Decoded Sndfile(const std::string& path) {
  Decoded d;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  if (!file) return d;
  d.channels = info.channels;
  d.rate = info.samplerate;
  const size_t n = static_cast<size_t>(info.frames) * info.channels;
  d.s16.resize(n);
  d.s32.resize(n);
  d.f32.resize(n);
  d.s16.resize(static_cast<size_t>(sf_readf_short(file, d.s16.data(), info.frames)) * info.channels);
  sf_seek(file, 0, SEEK_SET);
  d.s32.resize(static_cast<size_t>(sf_readf_int(file, d.s32.data(), info.frames)) * info.channels);
  sf_seek(file, 0, SEEK_SET);
  d.f32.resize(static_cast<size_t>(sf_readf_float(file, d.f32.data(), info.frames)) * info.channels);
  sf_close(file);
  return d;
}

// A float brought to 16 bits as the converter does it: rounded to nearest, full scale 32768.
int16_t FloatTo16(float v) {
  return static_cast<int16_t>(std::max(-32768L, std::min(32767L, std::lrint(v * 32768.0f))));
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = TempDir() + "/kqsound_sf_" + std::to_string(getpid()) + "_" + name;
  WriteFile(path, bytes);
  return path;
}

// Loads the bytes of a file written here into wave and decodes the same file with libsndfile.
Decoded LoadAndDecode(const std::vector<uint8_t>& file, CDSoundWave& wave) {
  const std::string path = WriteTemp("written.wav", file);
  EXPECT_EQ(wave.SetFile(path.c_str()), 1);
  Decoded ref = Sndfile(path);
  std::remove(path.c_str());
  return ref;
}

// The loaded samples must be the first ones libsndfile decodes, sample for sample (16-bit PCM
// out of a conversion).
void ExpectConvertedAsSndfileDecodes(const CDSoundWave& wave, const Decoded& ref) {
  ASSERT_NE(wave.m_pFormat, nullptr);
  EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(wave.m_pFormat->wBitsPerSample, 16);
  EXPECT_EQ(wave.m_pFormat->nChannels, ref.channels);
  EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, static_cast<DWORD>(ref.rate));  // kept
  const std::vector<int16_t> got = Samples(wave.m_pData, wave.m_nDataSize);
  ASSERT_LE(got.size(), ref.s16.size());
  ASSERT_FALSE(got.empty());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], ref.s16[i]) << "sample " << i;
}

// Six channels as libsndfile writes them (plain PCM) and as the ffmpeg command writes them in
// RF64: loaded as they are, every sample the one libsndfile reads.
TEST(SndfileFiles, MultichannelPcmLoadsAsItIs) {
  for (const char* name : {"sf_pcm16_6ch.wav", "sf_pcm24_6ch.wav", "ff_rf64_s24_6ch.wav"}) {
    SCOPED_TRACE(name);
    CDSoundWave wave;
    ASSERT_EQ(wave.SetFile(FixturePath(name).c_str()), 1);
    const Decoded ref = Sndfile(FixturePath(name));
    ASSERT_EQ(ref.channels, 6);
    EXPECT_EQ(wave.m_pFormat->nChannels, 6);
    const size_t sampleBytes = wave.m_pFormat->wBitsPerSample / 8;
    ASSERT_EQ(wave.m_nDataSize / sampleBytes, ref.s32.size());
    for (size_t i = 0; i < ref.s32.size(); ++i) {
      uint32_t v = 0;
      std::memcpy(reinterpret_cast<BYTE*>(&v) + 4 - sampleBytes, wave.m_pData + i * sampleBytes,
                  sampleBytes);
      ASSERT_EQ(static_cast<int32_t>(v), ref.s32[i]) << "sample " << i;
    }
    EXPECT_NEAR(wave.GetLength(), ref.s32.size() / 6 * 1000.0 / ref.rate, 1e-9);
  }
}

// Plain float of six channels converts to 16-bit PCM of six channels at its own rate (the
// sound buffer mixes it down as it mixes the extensible form), each sample libsndfile's float
// rounded to nearest.
TEST(SndfileFiles, MultichannelFloatConvertsKeepingItsChannels) {
  CDSoundWave wave;
  ASSERT_EQ(wave.SetFile(FixturePath("sf_float_6ch.wav").c_str()), 1);
  const Decoded ref = Sndfile(FixturePath("sf_float_6ch.wav"));
  ASSERT_EQ(ref.channels, 6);
  EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(wave.m_pFormat->nChannels, 6);
  EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 48000u);
  const std::vector<int16_t> got = Samples(wave.m_pData, wave.m_nDataSize);
  ASSERT_EQ(got.size(), ref.f32.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], FloatTo16(ref.f32[i])) << "sample " << i;
}

// RF64 written by libsndfile (16-bit and float, in the extensible form: loaded as they are) and
// by the ffmpeg command (plain 16-bit PCM as it is, A-law through the converter): every sample
// the one libsndfile reads.
TEST(SndfileFiles, Rf64FilesLoadWithTheirSizesFromDs64) {
  struct Case {
    const char* file;
    WORD tag;  // of the loaded format
    bool isFloat;
  };
  for (const Case& c : {Case{"sf_rf64_pcm16.rf64", WAVE_FORMAT_EXTENSIBLE, false},
                        Case{"sf_rf64_float.rf64", WAVE_FORMAT_EXTENSIBLE, true},
                        Case{"ff_rf64_s16.wav", WAVE_FORMAT_PCM, false},
                        Case{"ff_rf64_alaw.wav", WAVE_FORMAT_PCM, false}}) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> file = ReadFile(FixturePath(c.file));
    ASSERT_EQ(std::memcmp(file.data(), "RF64\xff\xff\xff\xff", 8), 0);
    CDSoundWave wave;
    ASSERT_EQ(wave.SetFile(FixturePath(c.file).c_str()), 1);
    EXPECT_EQ(wave.m_pFormat->wFormatTag, c.tag);
    const Decoded ref = Sndfile(FixturePath(c.file));
    if (c.isFloat) {
      ASSERT_EQ(wave.m_nDataSize, ref.f32.size() * 4);
      EXPECT_EQ(std::memcmp(wave.m_pData, ref.f32.data(), wave.m_nDataSize), 0);
    } else {
      const std::vector<int16_t> got = Samples(wave.m_pData, wave.m_nDataSize);
      ASSERT_EQ(got.size(), ref.s16.size());
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], ref.s16[i]) << "sample " << i;
    }
  }
}

// A BW64 file written here: 0xFFFFFFFF in the RIFF and data sizes and in a chunk before the
// format that the ds64 table sizes. Damaged ds64 sizes are handled like damaged 32-bit ones:
// what the file holds is played, nothing outside it is read, and a walk that ends before the
// format chunk refuses the file.
TEST(SndfileFiles, Bw64SizesComeFromDs64AndDamagedOnesAreBounded) {
  const std::vector<uint8_t> samples = Tone16(1000, 0.05, 22050, 2, 0.5);
  struct Case {
    const char* what;
    uint64_t riffSize;   // 0: the true size
    uint64_t dataSize;   // 0: the true size
    uint64_t junkSize;   // the table's size of the JUNK chunk (true: 6)
    int result;
    size_t loadedBytes;
  };
  const size_t n = samples.size();
  const Case cases[] = {
      {"true sizes", 0, 0, 6, 1, n},
      {"data size beyond the file", 0, 1ull << 40, 6, 1, n},
      {"data size of 2^64 - 2", 0, ~1ull, 6, 1, n},
      {"data size short", 0, n / 2, 6, 1, n / 2},
      {"RIFF size ends inside the data", 98 + n / 2, 0, 6, 1, n / 2},
      {"RIFF size ends before the format", 4 + 48 + 14, 0, 6, 0, 0},
      {"JUNK size beyond the file", 0, 0, 1ull << 50, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> chunks;
    std::vector<uint8_t> ds64;
    // "WAVE", ds64 (three sizes and one table entry), JUNK, fmt, data.
    const uint64_t trueRiff = 4 + (8 + 40) + (8 + 6) + (8 + 16) + (8 + n);
    for (uint64_t v : {c.riffSize ? c.riffSize : trueRiff, c.dataSize ? c.dataSize : n,
                       static_cast<uint64_t>(n / 4)}) {
      Put32(ds64, static_cast<uint32_t>(v));
      Put32(ds64, static_cast<uint32_t>(v >> 32));
    }
    Put32(ds64, 1);  // one table entry
    ds64.insert(ds64.end(), {'J', 'U', 'N', 'K'});
    Put32(ds64, static_cast<uint32_t>(c.junkSize));
    Put32(ds64, static_cast<uint32_t>(c.junkSize >> 32));
    Chunk(chunks, "ds64", ds64);
    Chunk(chunks, "JUNK", std::vector<uint8_t>(6, 0), 0xFFFFFFFFu);
    Chunk(chunks, "fmt ", FormatBody(WAVE_FORMAT_PCM, 2, 22050, 16));
    Chunk(chunks, "data", samples, 0xFFFFFFFFu);
    std::vector<uint8_t> file = Riff(chunks, 0xFFFFFFFFu);
    std::memcpy(file.data(), "BW64", 4);
    const std::string path = WriteTemp("bw64.wav", file);
    CDSoundWave wave;
    EXPECT_EQ(wave.SetFile(path.c_str()), c.result);
    std::remove(path.c_str());
    if (c.result == 0) {
      EXPECT_EQ(wave.m_pFormat, nullptr);
      continue;
    }
    ASSERT_EQ(wave.m_nDataSize, c.loadedBytes);
    EXPECT_EQ(std::memcmp(wave.m_pData, samples.data(), c.loadedBytes), 0);
  }
}

// Offsets of the header bytes of block k, channel c: the IMA step index, the MS predictor.
size_t ImaIndexByte(size_t data, size_t align, size_t k, int c) { return data + k * align + 4 * c + 2; }
size_t MsPredictorByte(size_t data, size_t align, size_t k, int c) { return data + k * align + c; }

// One damaged byte in an ADPCM block header (an IMA step index of 200, an MS ADPCM predictor
// the table lacks): the block is decoded with the value clamped to its table, and every later
// sample stays at its time, sample for sample what libsndfile decodes of the damaged file.
TEST(SndfileFiles, DamagedAdpcmHeadersDecodeTheBlockAndKeepLaterSamplesAtTheirTime) {
  struct Case {
    const char* what;
    const char* file;
    bool ima;
    int channel;
    BYTE value;
  };
  const Case cases[] = {
      {"IMA step index 200, left", "sf_ima_stereo.wav", true, 0, 200},
      {"IMA step index 89, right", "sf_ima_stereo.wav", true, 1, 89},
      {"MS ADPCM predictor 7, left", "sf_ms_stereo.wav", false, 0, 7},
      {"MS ADPCM predictor 200, right", "sf_ms_stereo.wav", false, 1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = ReadFile(FixturePath(c.file));
    const size_t data = ChunkBody(file, "data");
    const size_t fmt = ChunkBody(file, "fmt ");
    ASSERT_GT(data, 0u);
    const size_t align = file[fmt + 12] | file[fmt + 13] << 8;
    CDSoundWave intact;
    ASSERT_EQ(intact.SetFile(FixturePath(c.file).c_str()), 1);
    const size_t damagedBlock = 3;
    file[c.ima ? ImaIndexByte(data, align, damagedBlock, c.channel)
               : MsPredictorByte(data, align, damagedBlock, c.channel)] = c.value;
    CDSoundWave wave;
    const Decoded ref = LoadAndDecode(file, wave);
    ASSERT_NE(wave.m_pFormat, nullptr);
    ExpectConvertedAsSndfileDecodes(wave, ref);
    // As long as the intact file, and the same outside the damaged block.
    ASSERT_EQ(wave.m_nDataSize, intact.m_nDataSize);
    const std::vector<int16_t> got = Samples(wave.m_pData, wave.m_nDataSize),
                               before = Samples(intact.m_pData, intact.m_nDataSize);
    const size_t perBlock = c.ima ? 1 + (align - 8) * 2 / 2 : 2 + (align - 14) * 2 / 2;
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const size_t block = i / 2 / perBlock;
      if (block != damagedBlock) {
        ASSERT_EQ(got[i], before[i]) << "sample " << i;
      } else {
        differing += got[i] != before[i];
      }
    }
    EXPECT_GT(differing, 0u);
  }
}

// A fact count inside the last ADPCM block ends the sound there (the rest of the block is the
// encoder's padding), as sox and libsndfile's MS ADPCM writer give it; one elsewhere is not
// trusted: libsndfile 1.2 writes the count of whole IMA blocks, and half of it into stereo
// files, which still play whole. (sf_ima_1s holds 11 blocks of 4,089 frames at 44,100 Hz.)
TEST(SndfileFiles, FactCountEndsTheSoundOnlyInsideTheLastBlock) {
  struct Case {
    const char* what;
    const char* file;
    int64_t fact;  // written into the file; -1 keeps the writer's
    double lengthMs;  // 0: every frame libsndfile decodes
  };
  const Case cases[] = {
      {"IMA stereo 0.6 s by sox", "sox_ima_44100_2.wav", -1, 600.0},
      {"MS ADPCM mono 1.000 s by libsndfile", "sf_ms_1s.wav", -1, 1000.0},
      {"IMA mono with libsndfile's count of whole blocks", "sf_ima_1s.wav", -1, 0},
      {"IMA stereo with half that count", "sf_ima_stereo.wav", -1, 0},
      {"IMA mono, 1.000 s", "sf_ima_1s.wav", 44100, 1000.0},
      {"IMA mono, count 0", "sf_ima_1s.wav", 0, 0},
      {"IMA mono, count beyond the data", "sf_ima_1s.wav", 100000, 0},
      {"IMA mono, count at the first frame of the last block", "sf_ima_1s.wav", 10 * 4089, 0},
      {"IMA mono, count one frame into the last block", "sf_ima_1s.wav", 10 * 4089 + 1,
       (10 * 4089 + 1) * 1000.0 / 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = ReadFile(FixturePath(c.file));
    const size_t fact = ChunkBody(file, "fact");
    ASSERT_GT(fact, 0u);
    if (c.fact >= 0) {
      for (int i = 0; i < 4; ++i) file[fact + i] = static_cast<uint8_t>(c.fact >> (8 * i));
    }
    CDSoundWave wave;
    const Decoded ref = LoadAndDecode(file, wave);
    ASSERT_NE(wave.m_pFormat, nullptr);
    ExpectConvertedAsSndfileDecodes(wave, ref);
    const double whole = ref.s16.size() / ref.channels * 1000.0 / ref.rate;
    EXPECT_DOUBLE_EQ(wave.GetLength(), c.lengthMs > 0 ? c.lengthMs : whole);
  }
}

// G.711 in the extensible form (sub-formats A-law and mu-law): decoded as the plain tags, every
// sample the one libsndfile reads of the extensible file.
TEST(SndfileFiles, ExtensibleG711DecodesAsThePlainTags) {
  struct Case {
    const char* file;
    uint16_t subTag;
    uint16_t channels;
    uint32_t mask;
  };
  for (const Case& c : {Case{"sf_alaw_mono.wav", WAVE_FORMAT_ALAW, 1, 0x4},
                        Case{"sf_ulaw_stereo.wav", WAVE_FORMAT_MULAW, 2, 0x3},
                        Case{"sf_ulaw_stereo.wav", WAVE_FORMAT_MULAW, 2, 0}}) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> plain = ReadFile(FixturePath(c.file));
    uint32_t dataSize = 0;
    const size_t data = ChunkBody(plain, "data", &dataSize);
    ASSERT_GT(data, 0u);
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", ExtensibleBody(c.subTag, c.channels, 8000, 8, 8, c.mask));
    Chunk(chunks, "data", std::vector<uint8_t>(plain.begin() + data, plain.begin() + data + dataSize));
    CDSoundWave wave;
    const Decoded ref = LoadAndDecode(Riff(chunks), wave);
    ASSERT_NE(wave.m_pFormat, nullptr);
    ExpectConvertedAsSndfileDecodes(wave, ref);
    EXPECT_EQ(Samples(wave.m_pData, wave.m_nDataSize).size(), ref.s16.size());
  }
}

// Sources at rates between the listed ones (CD-ROM XA's 37,800 Hz, NTSC-locked 44,056 Hz) and
// below them all (5,000 Hz) convert at their own rate, so that the 17 kHz tone of the first two
// is kept, every sample the one libsndfile decodes.
TEST(SndfileFiles, RatesNoDriverListsAreKept) {
  for (const char* name :
       {"sf_ima_37800.wav", "sf_alaw_44056.wav", "sf_ulaw_5000.wav", "sf_float_37800.wav"}) {
    SCOPED_TRACE(name);
    CDSoundWave wave;
    ASSERT_EQ(wave.SetFile(FixturePath(name).c_str()), 1);
    const Decoded ref = Sndfile(FixturePath(name));
    if (std::string(name).find("float") != std::string::npos) {
      EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 37800u);
      const std::vector<int16_t> got = Samples(wave.m_pData, wave.m_nDataSize);
      ASSERT_EQ(got.size(), ref.f32.size());
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], FloatTo16(ref.f32[i])) << i;
    } else {
      ExpectConvertedAsSndfileDecodes(wave, ref);
      EXPECT_EQ(Samples(wave.m_pData, wave.m_nDataSize).size(), ref.s16.size());
    }
  }
}

}  // namespace
