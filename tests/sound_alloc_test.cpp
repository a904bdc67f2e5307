// Running out of memory while loading or copying a wave: each allocation of the operation in
// turn is made to fail (the library's allocator, operator new and the C allocator, which the
// decoders use). Every run either succeeds completely (the very sound an unhindered load gives)
// or fails with CMemoryException or the result 0; the wave is left usable, and LeakSanitizer
// (in the sanitizer build) finds nothing left behind.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>

#include <gtest/gtest.h>

#include "alloc_failure.h"
#include "sound_test_support.h"

using namespace soundtest;

namespace {

const std::string kUnused = ConfigureSoundSystem(false);

std::string FixturePath(const std::string& file) { return std::string(KQ_SOUND_FIXTURES "/") + file; }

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

// One file of each compressed format, float, the extensible form, and a rate that is resampled.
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
