// Choosing the output device from the INI file beside the executable, against the devices the
// sound system really reports (here its wave-file writer, "Wave File Writer"). This program
// lives in a folder of its own, since it writes InitFile\Pendrax.Ini next to itself; its cases
// share that file and so run in one test, one after the other.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Module.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "sound_test_support.h"

using namespace soundtest;

namespace {

const std::string kRecording = ConfigureSoundSystem(true);

std::string HostIniFolder() {
  char exe[300];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string host = KQHostPath(exe).GetString();
  return host.substr(0, host.rfind('/')) + "/InitFile";
}

// The number of bytes the device has recorded when a short sound has played on the manager's
// device: the sound reached the device that was opened.
bool ManagerDevicePlays() {
  if (!CDSoundWave::m_dsManager.m_pDirectSound) return false;
  CDSoundWave wave;
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  std::vector<uint8_t> tone = Tone16(1000, 0.05, 22050, 1, 0.5);
  if (!wave.PlayBuffer(&f, tone.data(), static_cast<DWORD>(tone.size()), 0, 0)) return false;
  while (wave.IsPlaying()) usleep(2000);
  wave.ClearData();
  // Close the device: the writer completes the file.
  CDSoundWave::m_dsManager.m_pDirectSound->Release();
  CDSoundWave::m_dsManager.m_pDirectSound = nullptr;
  Recording r;
  return ReadRecording(kRecording, r) && FindSound(r.left).count > 0;
}

TEST(SoundDevice, DeviceChosenByTheIniName) {
  const std::string folder = HostIniFolder();
  const std::string ini = folder + "/Pendrax.Ini";
  std::remove(ini.c_str());
  struct Case {
    const char* what;
    const char* iniText;  // null: no INI file
    int source;           // what the manager reports
  };
  const Case cases[] = {
      {"no INI file: the default device", nullptr, KQ_SOUND_DEVICE_DEFAULT},
      {"no key: the default device", "[SETUP]\nOther=1\n", KQ_SOUND_DEVICE_DEFAULT},
      {"an empty name: the default device", "[SETUP]\nWaveDeviceName=\n", KQ_SOUND_DEVICE_DEFAULT},
      {"a part of the writer's name", "[setup]\nwavedevicename = File Writer\n",
       KQ_SOUND_DEVICE_NAMED},
      {"the default entry's name", "[SETUP]\nWaveDeviceName=Primary\n", KQ_SOUND_DEVICE_DEFAULT},
      {"no match (case-sensitive): the all-zero identifier, the default device",
       "[SETUP]\nWaveDeviceName=wave file\n", KQ_SOUND_DEVICE_DEFAULT},
  };
  // The sound system's one device, which is also its default.
  std::string writer;
  DirectSoundEnumerateA(
      [](GUID* guid, const char* description, const char*, void* out) -> BOOL {
        if (guid) *static_cast<std::string*>(out) = description;
        return guid == nullptr;
      },
      &writer);
  ASSERT_EQ(writer, "Wave File Writer");
  mkdir(folder.c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.iniText) {
      std::ofstream(ini, std::ios::trunc) << c.iniText;
    } else {
      std::remove(ini.c_str());
    }
    CDSoundWave::InitDSoundManagerDevice();
    ASSERT_NE(CDSoundWave::m_dsManager.m_pDirectSound, nullptr);
    CString description = "stale";
    EXPECT_EQ(CDSoundWave::m_dsManager.GetDeviceDescription(description), c.source);
    EXPECT_STREQ(description, writer.c_str());
    EXPECT_TRUE(ManagerDevicePlays());
    EXPECT_EQ(CDSoundWave::m_dsManager.GetDeviceDescription(description), KQ_SOUND_DEVICE_NONE);
    EXPECT_STREQ(description, "");
  }
  std::remove(ini.c_str());
  rmdir(folder.c_str());
}

TEST(SoundDevice, ReinitialisingReplacesTheDevice) {
  CDSoundManager manager;
  EXPECT_EQ(manager.m_pDirectSound, nullptr);
  EXPECT_EQ(manager.CreateDevice(nullptr, nullptr, DSSCL_PRIORITY), 1);
  IDirectSound* first = manager.m_pDirectSound;
  ASSERT_NE(first, nullptr);
  first->AddRef();  // keep it countable: the manager's release leaves this one reference
  EXPECT_EQ(manager.CreateDevice(nullptr, nullptr, DSSCL_NORMAL), 1);
  EXPECT_EQ(first->Release(), 0u);
  // A failed cooperative level keeps the opened device.
  EXPECT_EQ(manager.CreateDevice(nullptr, nullptr, 99), 0);
  EXPECT_NE(manager.m_pDirectSound, nullptr);
  // A device that does not exist leaves the manager without one.
  GUID unknown{0x12345679, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  EXPECT_EQ(manager.CreateDevice(&unknown, nullptr, DSSCL_PRIORITY), 0);
  EXPECT_EQ(manager.m_pDirectSound, nullptr);
  CString description;
  EXPECT_EQ(manager.GetDeviceDescription(description), KQ_SOUND_DEVICE_NONE);
}

// A device the host made itself and stored in the manager: the library cannot name it.
TEST(SoundDevice, ForeignDeviceIsReportedAsSuch) {
  struct HostDevice final : IDirectSound {
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC*, IDirectSoundBuffer**, void*) override {
      return DSERR_UNSUPPORTED;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DS_OK; }
  } host;
  CDSoundManager manager;
  manager.m_pDirectSound = &host;
  CString description = "stale";
  EXPECT_EQ(manager.GetDeviceDescription(description), KQ_SOUND_DEVICE_FOREIGN);
  EXPECT_STREQ(description, "");
  manager.m_pDirectSound = nullptr;
}

}  // namespace
