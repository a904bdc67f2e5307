// kqcue: a cue played on the sound device the application's INI file names, and waited for.
//
// The device is named in <folder of this program>/InitFile/Pendrax.Ini, section SETUP, key
// WaveDeviceName: the first output device whose description contains that text. A name that
// matches no device opens the default device; this program says which device opened and why.
//
//   kqcue [--check] [WAVE-FILE]
//
// Without a file it plays a short built-in tone. --check exits non-zero when a result is wrong;
// a machine without any sound device is not wrong: it says so and exits 0.
#include <KQCommon/KQCommon.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// 0.4 s of a 880 Hz tone, 16-bit mono PCM at 22,050 samples a second, faded in and out.
std::vector<int16_t> Tone() {
  const int rate = 22050;
  std::vector<int16_t> samples(rate * 2 / 5);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double edge = std::fmin(1.0, std::fmin(t, 0.4 - t) / 0.02);
    samples[i] = static_cast<int16_t>(std::lround(8000.0 * edge * std::sin(2 * M_PI * 880.0 * t)));
  }
  return samples;
}

const char* SourceText(int source) {
  switch (source) {
    case KQ_SOUND_DEVICE_NAMED: return "named by WaveDeviceName";
    case KQ_SOUND_DEVICE_DEFAULT: return "the default device (no WaveDeviceName, or it matched no device)";
    case KQ_SOUND_DEVICE_FOREIGN: return "a device the host set";
    default: return "none";
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--check")) {
      check = true;
    } else if (argv[i][0] != '-' && !file) {
      file = argv[i];
    } else {
      std::fprintf(stderr, "usage: kqcue [--check] [WAVE-FILE]\n");
      return 2;
    }
  }

  // Open the device before the first wave is made: a wave takes the device that is open when
  // it is constructed, and one made earlier loads but never plays.
  CDSoundWave::InitDSoundManagerDevice();
  CString description;
  const int source = CDSoundWave::m_dsManager.GetDeviceDescription(description);
  if (source == KQ_SOUND_DEVICE_NONE) {
    std::printf("no sound device: nothing is played\n");
    return 0;
  }
  std::printf("sound device \"%s\": %s\n", description.GetString(), SourceText(source));

  CDSoundWave cue;
  int loaded;
  if (file) {
    loaded = cue.SetFile(KQLibraryPath(file));  // library texts use backslashes
  } else {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 22050 * 2, 2, 16, 0};
    std::vector<int16_t> samples = Tone();
    loaded = cue.PrepareBuffer(&format, samples.data(), static_cast<DWORD>(samples.size() * sizeof(int16_t)));
  }
  if (!loaded) {
    std::fprintf(stderr, "kqcue: %s: not a wave file the library can load\n", file ? file : "the tone");
    return 1;
  }
  const double length = cue.GetLength();
  if (!cue.Play(0, 0)) {
    std::fprintf(stderr, "kqcue: the device refused the cue\n");
    return check ? 1 : 0;
  }
  // The sound plays on by itself; poll until it ends, with a deadline in case the device stops
  // without saying so.
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + std::chrono::milliseconds(static_cast<long>(length) + 2000);
  while (cue.IsPlaying() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double waited =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  const bool ended = !cue.IsPlaying();
  std::printf("played %.0f ms of sound, waited %.0f ms%s\n", length, waited, ended ? "" : ", stopped at the deadline");
  cue.Stop();
  return check && !ended ? 1 : 0;
}
