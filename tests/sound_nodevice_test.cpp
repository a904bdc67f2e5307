// A machine without any sound device: the device cannot open, and waves give failure results.
#include <KQCommon/sound/DSoundWave.h>

#include <gtest/gtest.h>

#include "sound_test_support.h"

using namespace soundtest;

namespace {

const std::string kUnused = ConfigureSoundSystem(false);

TEST(SoundWithoutDevice, EverySoundOperationFailsCleanly) {
  int reported = 0;
  EXPECT_EQ(DirectSoundEnumerateA(
                [](GUID*, const char*, const char*, void* n) -> BOOL {
                  ++*static_cast<int*>(n);
                  return TRUE;
                },
                &reported),
            DS_OK);
  EXPECT_EQ(reported, 0);
  IDirectSound* device = reinterpret_cast<IDirectSound*>(1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(device, nullptr);

  CDSoundWave::InitDSoundManagerDevice();
  EXPECT_EQ(CDSoundWave::m_dsManager.m_pDirectSound, nullptr);
  CString description;
  EXPECT_EQ(CDSoundWave::m_dsManager.GetDeviceDescription(description), KQ_SOUND_DEVICE_NONE);
  CDSoundWave wave;
  EXPECT_EQ(wave.m_pDirectSound, nullptr);
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
  std::vector<uint8_t> tone = Tone16(440, 0.1, 8000, 1, 0.5);
  EXPECT_EQ(wave.PrepareBuffer(&f, tone.data(), static_cast<DWORD>(tone.size())), 1);
  EXPECT_EQ(wave.GenerateSoundBuffer(), 0);
  EXPECT_EQ(wave.Play(0, 0), 0);
  EXPECT_EQ(wave.PlayBuffer(&f, tone.data(), static_cast<DWORD>(tone.size()), 0, DSBPLAY_LOOPING), 0);
  EXPECT_EQ(wave.IsPlaying(), 0);
  EXPECT_EQ(wave.IsLooping(), 0);
  EXPECT_EQ(wave.IsBufferLost(), 0);
  EXPECT_EQ(wave.Stop(), 0);
  EXPECT_NEAR(wave.GetLength(), 100.0, 1e-9);
}

}  // namespace
