// Real playback: sounds play through the sound system's wave-file writer, and the recorded file
// is checked for the sound. The recording is 16-bit stereo at 44,100 Hz.
//
// Tolerances: the mixer plays at unity gain (channels go straight to the speakers, no dither,
// no limiter), so the level of a -6 dBFS tone lands within 0.5 dB (the resampler's attenuation
// at 1 kHz is far below that). The pitch survives resampling exactly; counting rising zero
// crossings over a few hundred periods is good to one period, so 1 % is ample. The sounding
// stretch is found with a threshold of 1 % of full scale and can be shortened or lengthened by
// the mixer's short fades at start and stop and by the first quarter period below the
// threshold: 10 ms covers all of that.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "sound_test_support.h"

using namespace soundtest;

namespace {

const std::string kRecording = ConfigureSoundSystem(true);

constexpr uint32_t kRate = 22050;
constexpr double kAmplitude = 0.5;
constexpr double kFixtureAmplitude = 0.125 * 0.5;
const double kMinus6dB = std::pow(10.0, -6.0 / 20);

// Appends one sample of value v (full scale 1) in the given encoding.
void AppendSample(std::vector<uint8_t>& out, double v, bool isFloat, int bits) {
  if (isFloat) {
    if (bits == 64) {
      uint8_t b[8];
      std::memcpy(b, &v, 8);
      out.insert(out.end(), b, b + 8);
    } else {
      const float f = static_cast<float>(v);
      uint8_t b[4];
      std::memcpy(b, &f, 4);
      out.insert(out.end(), b, b + 4);
    }
    return;
  }
  const int64_t scaled = std::llround(v * (std::pow(2.0, bits - 1) - 1));
  if (bits == 8) {
    out.push_back(static_cast<uint8_t>(scaled + 128));
    return;
  }
  for (int i = 0; i < bits / 8; ++i) out.push_back(static_cast<uint8_t>(scaled >> (8 * i)));
}

std::vector<uint8_t> PcmWave(const std::vector<uint8_t>& samples, uint16_t ch, uint32_t rate,
                             uint16_t bits) {
  std::vector<uint8_t> chunks;
  Chunk(chunks, "fmt ", FormatBody(WAVE_FORMAT_PCM, ch, rate, bits));
  Chunk(chunks, "data", samples);
  return Riff(chunks);
}

void WaitUntilStopped(CDSoundWave& wave) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (wave.IsPlaying() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

DWORD PlayPosition(CDSoundWave& wave) {
  DWORD play = 0;
  DWORD write = 0;
  wave.m_pSoundBuffer->GetCurrentPosition(&play, &write);
  return play;
}

// Waits (20 s at most) until the play position of a looping sound has wrapped this many times:
// the sound has then played over that many times. Returns the wraps seen.
int WaitForWraps(CDSoundWave& wave, int wanted) {
  int wraps = 0;
  DWORD last = PlayPosition(wave);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (wraps < wanted && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const DWORD now = PlayPosition(wave);
    if (now < last) ++wraps;
    last = now;
  }
  return wraps;
}

// Each test opens the device, plays, closes the device (which completes the file) and reads
// what was recorded.
class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DirectSoundCreate(nullptr, &m_device, nullptr), DS_OK);
    ASSERT_EQ(m_device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    if (m_device) m_device->Release();
  }
  // Loads a wave file of these bytes into wave.
  void Load(CDSoundWave& wave, const std::vector<uint8_t>& file) {
    const std::string path = TempDir() + "/kqsound_play_" + std::to_string(getpid()) + ".wav";
    WriteFile(path, file);
    ASSERT_EQ(wave.SetFile(path.c_str()), 1);
    std::remove(path.c_str());
  }
  Recording CloseAndRecord(CDSoundWave& wave) {
    wave.ClearData();
    m_device->Release();
    m_device = nullptr;
    Recording r;
    EXPECT_TRUE(ReadRecording(kRecording, r));
    EXPECT_EQ(r.rate, 44100u);
    return r;
  }
  // One channel of a recording holds a tone of this pitch (within pitchTolerance), length
  // (within 10 ms) and level (within levelTolerance dB).
  static void ExpectChannelTone(const std::vector<int16_t>& channel, double freq, double seconds,
                                double amplitude, double pitchTolerance,
                                double levelTolerance = 0.5) {
    const Sound s = FindSound(channel);
    ASSERT_GT(s.count, 0u);
    EXPECT_NEAR(s.count / 44100.0, seconds, 0.010);
    EXPECT_NEAR(Frequency(channel, s.first, s.count, 44100) / freq, 1.0, pitchTolerance);
    EXPECT_NEAR(20 * std::log10(Rms(channel, s.first, s.count) / (amplitude / std::sqrt(2.0))),
                0.0, levelTolerance);
  }
  static void ExpectTone(const Recording& r, double freq, double seconds, double amplitude) {
    for (const auto* channel : {&r.left, &r.right}) {
      const Sound s = FindSound(*channel);
      ASSERT_GT(s.count, 0u);
      EXPECT_NEAR(s.count / 44100.0, seconds, 0.010);
      EXPECT_NEAR(Frequency(*channel, s.first, s.count, 44100) / freq, 1.0, 0.01);
      EXPECT_NEAR(20 * std::log10(Rms(*channel, s.first, s.count) / (amplitude / std::sqrt(2.0))),
                  0.0, 0.5);
    }
  }

  IDirectSound* m_device = nullptr;
};

TEST_F(Playback, StereoToneLandsInTheRecording) {
  CDSoundWave wave(m_device);
  Load(wave, PcmWave(Tone16(1000, 0.4, kRate, 2, kAmplitude), 2, kRate, 16));
  EXPECT_EQ(wave.Play(0, 0), 1);
  EXPECT_EQ(wave.IsPlaying(), 1);
  EXPECT_EQ(wave.IsLooping(), 0);
  EXPECT_EQ(wave.IsBufferLost(), 0);
  // A second Play neither restarts nor moves the sound.
  const DWORD before = PlayPosition(wave);
  EXPECT_EQ(wave.Play(0, 0), 1);
  EXPECT_GE(PlayPosition(wave), before);
  WaitUntilStopped(wave);
  EXPECT_EQ(wave.IsPlaying(), 0);
  EXPECT_EQ(wave.Stop(), 1);  // stopping a stopped wave
  ExpectTone(CloseAndRecord(wave), 1000, 0.4, kAmplitude);
}

TEST_F(Playback, MonoPlaysAtFullLevelOnBothChannels) {
  struct Case {
    uint16_t bits;
    uint32_t rate;
  };
  for (const Case c : {Case{16, 11025}, Case{8, 22050}}) {
    SCOPED_TRACE(c.bits);
    if (!m_device) SetUp();
    CDSoundWave wave(m_device);
    std::vector<uint8_t> samples = Tone16(1000, 0.3, c.rate, 1, kAmplitude);
    if (c.bits == 8) {  // unsigned 8-bit samples from the high bytes
      std::vector<uint8_t> narrow;
      for (size_t i = 0; i + 1 < samples.size(); i += 2) narrow.push_back(samples[i + 1] ^ 0x80);
      samples = narrow;
    }
    Load(wave, PcmWave(samples, 1, c.rate, c.bits));
    EXPECT_EQ(wave.Play(0, 0), 1);
    WaitUntilStopped(wave);
    ExpectTone(CloseAndRecord(wave), 1000, 0.3, kAmplitude);
  }
}

TEST_F(Playback, TwentyFourBitSamplesPlay) {
  CDSoundWave wave(m_device);
  std::vector<uint8_t> samples;
  const std::vector<uint8_t> tone = Tone16(1000, 0.3, kRate, 2, kAmplitude);
  for (size_t i = 0; i + 1 < tone.size(); i += 2) samples.insert(samples.end(), {0, tone[i], tone[i + 1]});
  Load(wave, PcmWave(samples, 2, kRate, 24));
  EXPECT_EQ(wave.Play(0, 0), 1);
  WaitUntilStopped(wave);
  ExpectTone(CloseAndRecord(wave), 1000, 0.3, kAmplitude);
}

TEST_F(Playback, PlayFromAPositionPlaysTheRest) {
  // 0.2 s at 500 Hz, then 0.2 s at 1000 Hz; playing from the middle gives the second half only.
  std::vector<uint8_t> samples = Tone16(500, 0.2, kRate, 2, kAmplitude);
  const DWORD half = static_cast<DWORD>(samples.size());
  const std::vector<uint8_t> second = Tone16(1000, 0.2, kRate, 2, kAmplitude);
  samples.insert(samples.end(), second.begin(), second.end());
  CDSoundWave wave(m_device);
  Load(wave, PcmWave(samples, 2, kRate, 16));
  EXPECT_EQ(wave.Play(half, 0), 1);
  WaitUntilStopped(wave);
  ExpectTone(CloseAndRecord(wave), 1000, 0.2, kAmplitude);
}

TEST_F(Playback, LoopingPlaysUntilStopped) {
  CDSoundWave wave(m_device);
  // Whole periods, so that the loop joins without a step.
  Load(wave, PcmWave(Tone16(1050, 0.1, kRate, 2, kAmplitude), 2, kRate, 16));
  EXPECT_EQ(wave.Play(0, DSBPLAY_LOOPING), 1);
  EXPECT_EQ(wave.IsPlaying(), 1);
  EXPECT_EQ(wave.IsLooping(), 4);
  ASSERT_EQ(WaitForWraps(wave, 3), 3);
  EXPECT_EQ(wave.IsPlaying(), 1);
  EXPECT_EQ(wave.IsLooping(), 4);
  EXPECT_EQ(wave.Stop(), 1);
  EXPECT_EQ(wave.IsPlaying(), 0);
  EXPECT_EQ(wave.IsLooping(), 0);
  // Stopped, the position stays where it was.
  const DWORD stoppedAt = PlayPosition(wave);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(PlayPosition(wave), stoppedAt);
  EXPECT_EQ(wave.Stop(), 1);
  const Recording r = CloseAndRecord(wave);
  const Sound s = FindSound(r.left);
  EXPECT_GE(s.count / 44100.0, 0.3);
  EXPECT_NEAR(Frequency(r.left, s.first, s.count, 44100) / 1050, 1.0, 0.01);
}

TEST_F(Playback, GenerateSoundBufferStoresTheSoundOnlyWhenAsked) {
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
  std::vector<uint8_t> tone = Tone16(1000, 0.05, kRate, 2, kAmplitude);
  const DWORD size = static_cast<DWORD>(tone.size());
  CDSoundWave wave(m_device);
  EXPECT_EQ(wave.GenerateSoundBuffer(&f, tone.data(), size, 0), 1);
  EXPECT_NE(wave.m_pSoundBuffer, nullptr);
  EXPECT_EQ(wave.m_pData, nullptr);  // played from the caller's data, nothing kept
  EXPECT_EQ(wave.GenerateSoundBuffer(), 0);
  EXPECT_EQ(wave.GenerateSoundBuffer(&f, tone.data(), size, 1), 1);
  ASSERT_NE(wave.m_pData, nullptr);
  EXPECT_EQ(wave.m_nDataSize, size);
  EXPECT_EQ(std::memcmp(wave.m_pData, tone.data(), size), 0);
  EXPECT_EQ(wave.GenerateSoundBuffer(), 1);
  // A buffer too small for one sample frame is refused.
  EXPECT_EQ(wave.GenerateSoundBuffer(&f, tone.data(), 3, 0), 0);
  EXPECT_EQ(wave.m_pSoundBuffer, nullptr);
  EXPECT_EQ(wave.Play(0, 0), 1);  // the first Play makes the buffer from the kept sound
  WaitUntilStopped(wave);
}

// A block that makes no buffer fails, and the sound the wave holds does not play in its place.
TEST_F(Playback, PlayBufferOfAnUnplayableBlockFails) {
  CDSoundWave wave(m_device);
  Load(wave, PcmWave(Tone16(1000, 0.3, kRate, 2, kAmplitude), 2, kRate, 16));
  WAVEFORMATEX nineChannels{WAVE_FORMAT_PCM, 9, kRate, kRate * 18, 18, 16, 0};
  std::vector<uint8_t> samples(1800, 0);
  EXPECT_EQ(wave.PlayBuffer(&nineChannels, samples.data(), static_cast<DWORD>(samples.size()), 0,
                            DSBPLAY_LOOPING),
            0);
  EXPECT_EQ(wave.IsPlaying(), 0);
  EXPECT_EQ(wave.m_pSoundBuffer, nullptr);
  EXPECT_EQ(wave.Play(0, 0), 1);  // the held sound is still there to play on request
  WaitUntilStopped(wave);
}

// The fixtures (a 440 Hz tone of 0.6 s, amplitude 1/16 of full scale, written by the ffmpeg
// command) play after conversion. Lossy coding and the conversion to 8,000 samples per second
// keep the level within 1 dB (GSM within 2 dB); the length and pitch tolerances are those above.
TEST_F(Playback, EveryCompressedFormatPlaysAfterConversion) {
  const char* names[] = {"ima_mono", "ima_stereo", "ima_low", "msadpcm_mono", "alaw_stereo",
                         "mulaw_mono", "gsm_mono", "mp3_mono", "mp3_stereo"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    if (!m_device) SetUp();
    CDSoundWave wave(m_device);
    ASSERT_EQ(wave.SetFile((std::string(KQ_SOUND_FIXTURES "/") + name + ".wav").c_str()), 1);
    EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(wave.Play(0, 0), 1);
    WaitUntilStopped(wave);
    const Recording r = CloseAndRecord(wave);
    for (const auto* channel : {&r.left, &r.right}) {
      const Sound s = FindSound(*channel, 100);
      ASSERT_GT(s.count, 0u);
      EXPECT_NEAR(s.count / 44100.0, 0.6, std::string(name).find("mp3") == 0 ? 0.08 : 0.015);
      EXPECT_NEAR(Frequency(*channel, s.first, s.count, 44100) / 440, 1.0, 0.01);
      const double db = 20 * std::log10(Rms(*channel, s.first, s.count) / (kFixtureAmplitude / std::sqrt(2.0)));
      EXPECT_NEAR(db, 0.0, std::string(name) == "gsm_mono" ? 2.0 : 1.0);
    }
  }
}

// Cues written by sox (tests/sound.cmake): a tone at -6 dBFS on each channel for 0.5 s, among
// them a 48 kHz float stereo cue with 7 kHz on the left, which must come out at 7 kHz (at the
// lowest listed rate it would be gone). Each plays at its level within 0.5 dB, its pitch within
// 0.5 % and its length within 10 ms.
TEST_F(Playback, SoxCuesPlayAtTheirLevelPitchAndLength) {
  std::ifstream list(std::string(KQ_SOUND_FIXTURES "/sox_cues.txt"));
  std::string name;
  DWORD rate = 0;
  int channels = 0;
  double left = 0, right = 0;
  int played = 0;
  while (list >> name >> rate >> channels >> left >> right) {
    SCOPED_TRACE(name);
    if (!m_device) SetUp();
    CDSoundWave wave(m_device);
    ASSERT_EQ(wave.SetFile((std::string(KQ_SOUND_FIXTURES "/") + name + ".wav").c_str()), 1);
    EXPECT_GE(wave.m_pFormat->nSamplesPerSec, rate * 9 / 10);  // kept, or the nearest below
    EXPECT_EQ(wave.Play(0, 0), 1);
    WaitUntilStopped(wave);
    const Recording r = CloseAndRecord(wave);
    ExpectChannelTone(r.left, left, 0.5, kMinus6dB, 0.005);
    ExpectChannelTone(r.right, channels == 2 ? right : left, 0.5, kMinus6dB, 0.005);
    ++played;
  }
  EXPECT_GE(played, 6);
}

// Waves in the extensible form, with headers written here: integer samples of every container
// size and float ones, with and without speaker positions, play as tones at their level.
TEST_F(Playback, ExtensibleWavesPlay) {
  const ExtensibleShape cases[] = {
      {"16-bit stereo, front pair", 1, 2, 22050, 16, 16, 0x3},
      {"8-bit mono, no positions", 1, 1, 11025, 8, 8, 0},
      {"24-bit stereo in 32-bit containers", 1, 2, 44100, 32, 24, 0x3},
      {"32-bit float mono at the centre", 3, 1, 48000, 32, 32, 0x4},
      {"64-bit float stereo", 3, 2, 32000, 64, 64, 0x3},
  };
  for (const ExtensibleShape& c : cases) {
    SCOPED_TRACE(c.what);
    if (!m_device) SetUp();
    const size_t frames = c.rate * 3 / 10;
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < frames; ++i) {
      const double v = kAmplitude * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / c.rate);
      for (int ch = 0; ch < c.channels; ++ch) AppendSample(samples, v, c.subTag == 3, c.bits);
    }
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", ExtensibleBody(c));
    Chunk(chunks, "data", samples);
    CDSoundWave wave(m_device);
    Load(wave, Riff(chunks));
    EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_EXTENSIBLE);  // stored as the file says
    EXPECT_EQ(wave.m_nFormatSize, 40u);
    EXPECT_EQ(wave.Play(0, 0), 1);
    WaitUntilStopped(wave);
    const Recording r = CloseAndRecord(wave);
    ExpectChannelTone(r.left, 1000, 0.3, kAmplitude, 0.005);
    ExpectChannelTone(r.right, 1000, 0.3, kAmplitude, 0.005);
  }
}

// More than two channels mix down to stereo by speaker position: left positions to the left,
// right ones to the right, centre ones to both at 0.7071, LFE dropped; each side divided by the
// sum of its gains (5.1: 1 + 0.7071 + 1 = 2.7071 a side).
TEST_F(Playback, MoreChannelsMixDownToStereoBySpeakerPosition) {
  struct Case {
    const char* what;
    uint16_t channels;
    uint32_t mask;
    int toneOn;  // the channel that carries the tone
    double left, right;  // expected amplitude a side, as a share of the tone's
  };
  const double side51 = 1 + 0.70710678 + 1;
  const Case cases[] = {
      {"5.1, front left", 6, 0x3F, 0, 1 / side51, 0},
      {"5.1, centre", 6, 0x3F, 2, 0.70710678 / side51, 0.70710678 / side51},
      {"5.1, LFE", 6, 0x3F, 3, 0, 0},
      {"5.1, back right", 6, 0x3F, 5, 0, 1 / side51},
      {"5.1 side layout, side left", 6, 0x60F, 4, 1 / side51, 0},
      {"three channels without positions, third (centre)", 3, 0, 2, 0.70710678 / 1.70710678,
       0.70710678 / 1.70710678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!m_device) SetUp();
    const uint32_t rate = 48000;
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < rate * 3 / 10; ++i) {
      const double v = kAmplitude * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / rate);
      for (int ch = 0; ch < c.channels; ++ch) AppendSample(samples, ch == c.toneOn ? v : 0.0, false, 16);
    }
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", ExtensibleBody(1, c.channels, rate, 16, 16, c.mask));
    Chunk(chunks, "data", samples);
    CDSoundWave wave(m_device);
    Load(wave, Riff(chunks));
    EXPECT_EQ(wave.m_pFormat->nChannels, c.channels);
    EXPECT_EQ(wave.Play(0, 0), 1);
    WaitUntilStopped(wave);
    const Recording r = CloseAndRecord(wave);
    for (const auto& side : {std::make_pair(&r.left, c.left), std::make_pair(&r.right, c.right)}) {
      if (side.second == 0) {
        EXPECT_EQ(FindSound(*side.first).count, 0u);
      } else {
        ExpectChannelTone(*side.first, 1000, 0.3, kAmplitude * side.second, 0.005);
      }
    }
  }
}

// The recordings of two sounds, aligned at their first sample that is not silent: the stretch
// from there on that both hold.
struct Aligned {
  std::vector<int16_t> a, b;
};
Aligned AlignAtFirstSound(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  auto first = [](const std::vector<int16_t>& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == 0) ++i;
    return i;
  };
  const size_t fa = first(a), fb = first(b);
  const size_t n = std::min(a.size() - fa, b.size() - fb);
  return {std::vector<int16_t>(a.begin() + fa, a.begin() + fa + n),
          std::vector<int16_t>(b.begin() + fb, b.begin() + fb + n)};
}

int LargestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// The same file with its format chunk replaced by an extensible one (sub-format and mask given)
// and its data chunk kept.
std::vector<uint8_t> AsExtensible(const std::string& path, uint16_t subTag, uint32_t mask) {
  const std::vector<uint8_t> file = ReadFile(path);
  uint32_t dataSize = 0;
  const size_t fmt = ChunkBody(file, "fmt ");
  const size_t data = ChunkBody(file, "data", &dataSize);
  uint16_t channels, bits;
  uint32_t rate;
  std::memcpy(&channels, &file[fmt + 2], 2);
  std::memcpy(&rate, &file[fmt + 4], 4);
  std::memcpy(&bits, &file[fmt + 14], 2);
  std::vector<uint8_t> chunks;
  Chunk(chunks, "fmt ", ExtensibleBody(subTag, channels, rate, bits, bits, mask));
  Chunk(chunks, "data", std::vector<uint8_t>(file.begin() + data, file.begin() + data + dataSize));
  return Riff(chunks);
}

// Six channels in plain PCM and plain float (libsndfile's files, one tone a channel) mix down
// exactly as their extensible twins with the 5.1 mask do: the recordings are the same, to the
// sample for PCM and within two units for float (brought to 16 bits before it is mixed).
TEST_F(Playback, PlainSixChannelFilesMixDownAsTheirExtensibleTwins) {
  struct Case {
    const char* file;
    uint16_t subTag;
    int tolerance;
  };
  for (const Case& c : {Case{"sf_pcm16_6ch.wav", 1, 0}, Case{"sf_float_6ch.wav", 3, 2}}) {
    SCOPED_TRACE(c.file);
    Recording r[2];
    for (int twin = 0; twin < 2; ++twin) {
      if (!m_device) SetUp();
      CDSoundWave wave(m_device);
      if (twin == 0) {
        ASSERT_EQ(wave.SetFile(FixturePath(c.file).c_str()), 1);
      } else {
        Load(wave, AsExtensible(FixturePath(c.file), c.subTag, 0x3F));
      }
      EXPECT_EQ(wave.m_pFormat->nChannels, 6);
      ASSERT_EQ(wave.Play(0, 0), 1);
      WaitUntilStopped(wave);
      r[twin] = CloseAndRecord(wave);
    }
    for (const auto side : {&Recording::left, &Recording::right}) {
      ASSERT_GT(FindSound(r[0].*side).count, 0u);
      EXPECT_NEAR(FindSound(r[0].*side).count / 44100.0, 0.4, 0.010);
      const Aligned aligned = AlignAtFirstSound(r[0].*side, r[1].*side);
      ASSERT_GT(aligned.a.size(), 44100u * 39 / 100);
      EXPECT_LE(LargestDifference(aligned.a, aligned.b), c.tolerance);
    }
  }
}

// Files of the field play: RF64 by the ffmpeg command (440 Hz left, 3 kHz right), extensible
// mu-law (440 Hz left, 1 kHz right) and A-law at 44,056 Hz with 17 kHz on the left, which a
// conversion to 32,000 Hz would lose. Each tone at -6 dBFS for 0.4 s: level within 0.5 dB, pitch
// within 0.5 %, length within 10 ms; the 17 kHz tone within 2 dB (the mixer's resampler takes
// about 1.2 dB off it on its way to 44,100 Hz).
TEST_F(Playback, Rf64ExtensibleG711AndUnlistedRatesPlay) {
  struct Case {
    const char* what;
    std::string file;
    bool extensibleMuLaw;
    double left, right;
  };
  const Case cases[] = {
      {"RF64", "ff_rf64_s16.wav", false, 440, 3000},
      {"extensible mu-law", "sf_ulaw_stereo.wav", true, 440, 1000},
      {"A-law at 44,056 Hz", "sf_alaw_44056.wav", false, 17000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!m_device) SetUp();
    CDSoundWave wave(m_device);
    if (c.extensibleMuLaw) {
      Load(wave, AsExtensible(FixturePath(c.file), WAVE_FORMAT_MULAW, 0x3));
    } else {
      ASSERT_EQ(wave.SetFile(FixturePath(c.file).c_str()), 1);
    }
    ASSERT_EQ(wave.Play(0, 0), 1);
    WaitUntilStopped(wave);
    const Recording r = CloseAndRecord(wave);
    ExpectChannelTone(r.left, c.left, 0.4, kMinus6dB, 0.005, c.left > 16000 ? 2.0 : 0.5);
    ExpectChannelTone(r.right, c.right, 0.4, kMinus6dB, 0.005);
  }
}

// An MS ADPCM file (libsndfile's, 44,100 Hz stereo) with a predictor its table lacks in the
// fourth block plays as long as the intact file, and every block after the damaged one sounds
// at its own time: the two recordings are the same there.
TEST_F(Playback, DamagedAdpcmBlockKeepsTheLaterSoundAtItsTime) {
  std::vector<uint8_t> file = ReadFile(FixturePath("sf_ms_stereo.wav"));
  const size_t data = ChunkBody(file, "data");
  const size_t align = 2048;  // 2,036 frames a block
  Recording r[2];
  for (int damaged = 0; damaged < 2; ++damaged) {
    if (!m_device) SetUp();
    if (damaged) file[data + 3 * align] = 200;
    CDSoundWave wave(m_device);
    Load(wave, file);
    ASSERT_EQ(wave.Play(0, 0), 1);
    WaitUntilStopped(wave);
    r[damaged] = CloseAndRecord(wave);
  }
  for (const auto side : {&Recording::left, &Recording::right}) {
    const Sound intact = FindSound(r[0].*side), damaged = FindSound(r[1].*side);
    EXPECT_NEAR(damaged.count / 44100.0, 0.6, 0.010);
    EXPECT_NEAR(static_cast<double>(damaged.count), static_cast<double>(intact.count), 2.0);
    const Aligned aligned = AlignAtFirstSound(r[0].*side, r[1].*side);
    const size_t after = 4 * 2036 + 64;  // past the damaged block and the resampler's reach
    ASSERT_GT(aligned.a.size(), after + 44100 / 10);
    EXPECT_LE(LargestDifference(std::vector<int16_t>(aligned.a.begin() + after, aligned.a.end()),
                                std::vector<int16_t>(aligned.b.begin() + after, aligned.b.end())),
              1);
  }
}

// A 1.000 s IMA cue (a 1 kHz tone, whole periods) whose fact count ends it inside its last
// block loops without a gap: the encoder's padding of that block (879 frames, 20 ms) is not
// played. No run of quiet samples inside the looped sound is longer than the tone's own
// crossings of zero.
TEST_F(Playback, AdpcmCueEndingAtItsFactCountLoopsWithoutAGap) {
  std::vector<uint8_t> file = ReadFile(FixturePath("sf_ima_1s.wav"));
  const size_t fact = ChunkBody(file, "fact");
  ASSERT_GT(fact, 0u);
  for (int i = 0; i < 4; ++i) file[fact + i] = static_cast<uint8_t>(44100 >> (8 * i));
  CDSoundWave wave(m_device);
  Load(wave, file);
  EXPECT_DOUBLE_EQ(wave.GetLength(), 1000.0);
  ASSERT_EQ(wave.Play(0, DSBPLAY_LOOPING), 1);
  ASSERT_EQ(WaitForWraps(wave, 2), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(wave.Stop(), 1);
  const Recording r = CloseAndRecord(wave);
  const Sound s = FindSound(r.left);
  ASSERT_GT(s.count / 44100.0, 2.1);
  size_t quiet = 0, longestQuiet = 0;
  for (size_t i = s.first; i < s.first + s.count; ++i) {
    quiet = std::abs(r.left[i]) <= 300 ? quiet + 1 : 0;
    longestQuiet = std::max(longestQuiet, quiet);
  }
  EXPECT_LE(longestQuiet, 5u);
}

// The layer's rules for extensible formats.
TEST(PlaybackDevice, ExtensibleBufferRules) {
  IDirectSound* device = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  struct Case {
    const char* what;
    std::vector<uint8_t> format;
    HRESULT result;
  };
  std::vector<uint8_t> shortExtra = ExtensibleBody(1, 2, 22050, 16, 16, 3);
  shortExtra[16] = 21;  // cbSize too small for the extensible fields
  std::vector<uint8_t> adpcm = ExtensibleBody(0x11, 1, 22050, 4, 4, 0);
  adpcm[12] = 0;  // block alignment of ADPCM
  adpcm[13] = 1;
  const Case cases[] = {
      {"16-bit 5.1", ExtensibleBody(1, 6, 48000, 16, 16, 0x3F), DS_OK},
      {"24-bit stereo", ExtensibleBody(1, 2, 48000, 24, 24, 3), DS_OK},
      {"float 64 mono", ExtensibleBody(3, 1, 8000, 64, 64, 4), DS_OK},
      {"8 channels", ExtensibleBody(1, 8, 48000, 16, 16, 0x63F), DS_OK},
      {"9 channels", ExtensibleBody(1, 9, 48000, 16, 16, 0), DSERR_BADFORMAT},
      {"valid bits above the container", ExtensibleBody(1, 2, 48000, 16, 20, 3), DSERR_BADFORMAT},
      {"float of 16 bits", ExtensibleBody(3, 2, 48000, 16, 16, 3), DSERR_BADFORMAT},
      {"20-bit containers", ExtensibleBody(1, 1, 48000, 20, 20, 4), DSERR_BADFORMAT},
      {"ADPCM sub-format", adpcm, DSERR_BADFORMAT},
      {"extra bytes too few", shortExtra, DSERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS, 48000, 0,
                      reinterpret_cast<WAVEFORMATEX*>(const_cast<uint8_t*>(c.format.data())), {}};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), c.result);
    if (buffer) buffer->Release();
  }
  device->Release();
}

TEST(PlaybackDevice, EnumerationReportsTheWaveWriterWithAStableIdentifier) {
  struct Seen {
    std::vector<std::string> names;
    std::vector<bool> hasGuid;
    std::vector<GUID> guids;
  } seen;
  auto collect = [](GUID* guid, const char* description, const char*, void* ctx) -> BOOL {
    Seen* s = static_cast<Seen*>(ctx);
    s->names.push_back(description);
    s->hasGuid.push_back(guid != nullptr);
    s->guids.push_back(guid ? *guid : GUID{});
    return TRUE;
  };
  ASSERT_EQ(DirectSoundEnumerateA(collect, &seen), DS_OK);
  ASSERT_EQ(seen.names.size(), 2u);
  EXPECT_FALSE(seen.hasGuid[0]);  // the default device comes first, without identifier
  EXPECT_EQ(seen.names[1], "Wave File Writer");
  ASSERT_TRUE(seen.hasGuid[1]);
  Seen again;
  DirectSoundEnumerateA(collect, &again);
  EXPECT_EQ(std::memcmp(&seen.guids[1], &again.guids[1], sizeof(GUID)), 0);

  IDirectSound* byId = nullptr;
  ASSERT_EQ(DirectSoundCreate(&seen.guids[1], &byId, nullptr), DS_OK);
  byId->Release();
  GUID unknown = seen.guids[1];
  unknown.Data4[7] ^= 0x55;
  IDirectSound* none = reinterpret_cast<IDirectSound*>(1);
  EXPECT_EQ(DirectSoundCreate(&unknown, &none, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(none, nullptr);
}

TEST(PlaybackDevice, BufferRulesOfTheLayer) {
  IDirectSound* device = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(GetDesktopWindow(), 9), DSERR_INVALIDPARAM);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS, 4000, 0,
                    &format, {}};
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    DWORD bytes;
    HRESULT result;
  };
  const Case cases[] = {
      {"stereo 16", {1, 2, 22050, 88200, 4, 16, 0}, 4000, DS_OK},
      {"mono 8", {1, 1, 8000, 8000, 1, 8, 0}, 4000, DS_OK},
      {"stereo 32", {1, 2, 48000, 384000, 8, 32, 0}, 4000, DS_OK},
      {"six channels", {1, 6, 22050, 264600, 12, 16, 0}, 4800, DS_OK},
      {"nine channels", {1, 9, 22050, 396900, 18, 16, 0}, 4500, DSERR_BADFORMAT},
      {"12 bits", {1, 1, 22050, 0, 2, 12, 0}, 4000, DSERR_BADFORMAT},
      {"wrong alignment", {1, 2, 22050, 88200, 2, 16, 0}, 4000, DSERR_BADFORMAT},
      {"rate 50", {1, 2, 50, 200, 4, 16, 0}, 4000, DSERR_BADFORMAT},
      {"not PCM", {2, 1, 22050, 11025, 512, 4, 0}, 4000, DSERR_BADFORMAT},
      {"too small", {1, 2, 22050, 88200, 4, 16, 0}, 3, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    format = c.format;
    desc.dwBufferBytes = c.bytes;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), c.result);
    EXPECT_EQ(buffer != nullptr, c.result == DS_OK);
    if (buffer) buffer->Release();
  }
  // Locking across the end of the buffer gives two regions.
  format = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  desc.dwBufferBytes = 4000;
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  ASSERT_EQ(buffer->Lock(3000, 2000, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 1000u);
  EXPECT_EQ(static_cast<BYTE*>(p1) - static_cast<BYTE*>(p2), 3000);
  EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(buffer->Lock(4000, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetCurrentPosition(4000), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(&n1, 4, nullptr, 0), DSERR_INVALIDPARAM);
  // The buffer outlives the device object that made it.
  device->Release();
  EXPECT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD status = 0;
  EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(buffer->Release(), 0u);
}

}  // namespace
