// Running out of memory while loading or copying a wave, or converting through a stream of the
// codec service: each allocation of the operation in turn is made to fail (the library's
// allocator, operator new and the C allocator, which the decoders and FFmpeg use). Every run
// either succeeds completely (the very sound an unhindered load gives) or fails with
// CMemoryException or the result 0; the wave is left usable, and LeakSanitizer (in the
// sanitizer build) finds nothing left behind.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alloc_failure.h"
#include "sound_test_support.h"

using namespace soundtest;

// FFmpeg's libraries keep no frame pointers: only the slow unwinder finds the calls of FFmpeg
// in which a leaked block was made, which the leak suppressions of alloc_failure.cpp name.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

namespace {

const std::string kUnused = ConfigureSoundSystem(false);

struct Loaded {
  std::vector<BYTE> format;
  std::vector<BYTE> data;
};

Loaded Contents(const CDSoundWave& wave) {
  Loaded l;
  if (wave.m_pFormat) {
    const BYTE* f = reinterpret_cast<const BYTE*>(wave.m_pFormat);
    l.format.assign(f, f + wave.m_nFormatSize);
  }
  if (wave.m_pData) l.data.assign(wave.m_pData, wave.m_pData + wave.m_nDataSize);
  return l;
}

bool operator==(const Loaded& a, const Loaded& b) { return a.format == b.format && a.data == b.data; }

// One file of each compressed format, float, the extensible form, and a rate no driver lists.
const char* const kFiles[] = {"ima_stereo.wav",         "msadpcm_mono.wav",
                              "alaw_stereo.wav",        "mulaw_mono.wav",
                              "gsm_mono.wav",           "mp3_mono.wav",
                              "sox_float32_8000_2.wav", "sox_pcm24_8000_2.wav",
                              "sox_ima_12000_1.wav"};

TEST(SoundAllocationFailure, SetFileOfEachFormatSucceedsCompletelyOrFails) {
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const std::string path = FixturePath(file);
    Loaded reference;
    {
      CDSoundWave wave;  // also sets up what decoders initialise once
      ASSERT_EQ(wave.SetFile(path.c_str()), 1);
      reference = Contents(wave);
    }
    int failures = 0;
    const uint64_t runs = alloc_failure::Sweep([&](uint64_t n) {
      CDSoundWave wave;
      int result = -1;
      const alloc_failure::Outcome o =
          alloc_failure::RunArmed(n, [&] { result = wave.SetFile(path.c_str()); });
      SCOPED_TRACE(testing::Message() << "allocation " << n);
      if (o.memoryException) {
        ++failures;
      } else if (result == 0) {
        ++failures;
        EXPECT_TRUE(o.reached);
        EXPECT_EQ(wave.m_pFormat, nullptr);  // no sound is claimed
      } else {
        ASSERT_EQ(result, 1);
        EXPECT_TRUE(Contents(wave) == reference) << "a load reported success with another sound";
      }
      // Whatever happened, the wave loads again.
      wave.ClearData();
      ASSERT_EQ(wave.SetFile(path.c_str()), 1);
      EXPECT_TRUE(Contents(wave) == reference);
    });
    EXPECT_GT(runs, 1u);
    EXPECT_GT(failures, 0);
  }
}

WAVEFORMATEX Format(WORD tag, WORD channels, DWORD rate, WORD bits) {
  const WORD align = static_cast<WORD>(channels * bits / 8);
  return WAVEFORMATEX{tag, channels, rate, rate * align, align, bits, 0};
}

// A stream of each path a conversion may take: the samples as they are, a sample format changed
// here, the rate or the channels changed by libswresample, a decoder of libavcodec before it.
// Each run opens the stream and converts the block exactly as an unhindered run does, or reports
// MMSYSERR_NOMEM and delivers nothing.
TEST(SoundAllocationFailure, StreamOfEachPathConvertsCompletelyOrReportsNoMemory) {
  struct Case {
    const char* what;
    WAVEFORMATEX source;
    WAVEFORMATEX target;
  };
  const Case cases[] = {
      {"as it is", Format(WAVE_FORMAT_PCM, 2, 22050, 16), Format(WAVE_FORMAT_PCM, 2, 22050, 16)},
      {"sample format", Format(WAVE_FORMAT_IEEE_FLOAT, 2, 22050, 32),
       Format(WAVE_FORMAT_PCM, 2, 22050, 8)},
      {"rate", Format(WAVE_FORMAT_PCM, 1, 12000, 16), Format(WAVE_FORMAT_PCM, 1, 11025, 16)},
      {"mono to stereo", Format(WAVE_FORMAT_PCM, 1, 22050, 16), Format(WAVE_FORMAT_PCM, 2, 22050, 16)},
      {"stereo to mono, 24 to 8 bits", Format(WAVE_FORMAT_PCM, 2, 22050, 24),
       Format(WAVE_FORMAT_PCM, 1, 22050, 8)},
      {"A-law decoder, rate and channels", Format(WAVE_FORMAT_ALAW, 1, 8000, 8),
       Format(WAVE_FORMAT_PCM, 2, 11025, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A quiet rising tone, valid in every source format.
    std::vector<BYTE> data(1500 * static_cast<size_t>(c.source.nBlockAlign));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 / 5);
    if (c.source.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
      for (size_t i = 0; i < data.size() / 4; ++i) {
        const float v = static_cast<float>(i % 200) / 400.0f - 0.25f;
        std::memcpy(data.data() + 4 * i, &v, 4);
      }
    }
    const size_t room = data.size() * 8 + 4096;
    std::vector<BYTE> reference(room);
    ASSERT_EQ(ConvertThroughStream(&c.source, data, c.target, reference), MMSYSERR_NOERROR);
    ASSERT_FALSE(reference.empty());
    int failures = 0;
    alloc_failure::Sweep([&](uint64_t n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n);
      std::vector<BYTE> out(room);
      MMRESULT r = MMSYSERR_ERROR;
      const alloc_failure::Outcome o =
          alloc_failure::RunArmed(n, [&] { r = ConvertThroughStream(&c.source, data, c.target, out); });
      EXPECT_FALSE(o.memoryException);
      if (r == MMSYSERR_NOERROR) {
        EXPECT_TRUE(out == reference) << "a conversion reported success with another sound";
      } else {
        ++failures;
        EXPECT_EQ(r, MMSYSERR_NOMEM);
        EXPECT_TRUE(o.reached);
        EXPECT_TRUE(out.empty());
      }
    });
    EXPECT_GT(failures, 0);
  }
}

TEST(SoundAllocationFailure, CopyingAWaveMakesBothBlocksOrNeither) {
  CDSoundWave source;
  ASSERT_EQ(source.SetFile(FixturePath("ima_stereo.wav").c_str()), 1);
  const Loaded reference = Contents(source);
  const uint64_t constructed = alloc_failure::Sweep([&](uint64_t n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] {
      CDSoundWave copy(source);
      alloc_failure::Paused paused;
      EXPECT_TRUE(Contents(copy) == reference);
    });
    EXPECT_EQ(o.reached, o.memoryException);
  });
  EXPECT_EQ(constructed, 3u);  // two blocks: runs 1 and 2 fail, run 3 completes

  // Assignment over a loaded wave: complete, or the target holds no half of the source.
  alloc_failure::Sweep([&](uint64_t n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    CDSoundWave target;
    ASSERT_EQ(target.SetFile(FixturePath("alaw_stereo.wav").c_str()), 1);
    const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { target = source; });
    EXPECT_EQ(o.reached, o.memoryException);
    if (o.memoryException) {
      EXPECT_EQ(target.m_pFormat, nullptr);
      EXPECT_EQ(target.m_pData, nullptr);
    } else {
      EXPECT_TRUE(Contents(target) == reference);
    }
  });
}

}  // namespace
