#include "Cue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A two-note chime: 16-bit mono PCM at 44.1 kHz with soft attacks and exponential decays.
std::vector<int16_t> ChimeSamples(int rate) {
  const double notes[][2] = {{0.0, 987.77}, {0.28, 1318.51}};  // onset (s), frequency (Hz)
  std::vector<int16_t> samples(static_cast<size_t>(rate * 1.6));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 0;
    for (const auto& note : notes) {
      const double u = t - note[0];
      if (u < 0) continue;
      const double envelope = std::min(1.0, u / 0.005) * std::exp(-u * 3.2);
      v += envelope * (std::sin(2 * M_PI * note[1] * u) + 0.3 * std::sin(4 * M_PI * note[1] * u));
    }
    samples[i] = static_cast<int16_t>(std::lround(std::clamp(v * 0.35, -1.0, 1.0) * 32767));
  }
  return samples;
}

// Opens the sound device with this program's standard error silenced: the audio back ends
// report a missing sound card there on their own, and this program says it in one line instead.
void OpenSoundDevice() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int quiet = open("/dev/null", O_WRONLY);
  if (saved >= 0 && quiet >= 0) dup2(quiet, STDERR_FILENO);
  CDSoundWave::InitDSoundManagerDevice();
  if (saved >= 0) {
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
  if (quiet >= 0) close(quiet);
}

}  // namespace

CueSound::CueSound() = default;
CueSound::~CueSound() = default;

bool CueSound::Load(const std::string& path, std::string& error) {
  if (!path.empty()) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      std::fclose(f);
    } else {
      error = path + ": " + std::strerror(errno);
      return false;
    }
  }
  OpenSoundDevice();
  wave_ = std::make_unique<CDSoundWave>();
  if (path.empty()) {
    name_ = "the built-in chime";
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 44100 * 2, 2, 16, 0};
    std::vector<int16_t> samples = ChimeSamples(44100);
    if (!wave_->PrepareBuffer(&format, samples.data(), static_cast<DWORD>(samples.size() * 2))) {
      error = "the built-in chime could not be prepared";
      return false;
    }
    return true;
  }
  name_ = path;
  // The library takes library texts: host separators become backslashes.
  if (!wave_->SetFile(KQLibraryPath(path.c_str()))) {
    error = path + ": the library refuses this wave file (not a RIFF WAVE file it can read and convert)";
    return false;
  }
  return true;
}

std::string CueSound::Play() {
  if (!CDSoundWave::m_dsManager.m_pDirectSound)
    return "no sound device: " + name_ + " was not played";
  if (!wave_->GenerateSoundBuffer() || !wave_->Play(0, 0))
    return "the sound device refused " + name_ + ": it was not played";
  const double length = wave_->GetLength();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(length) + 2000);
  while (wave_->IsPlaying() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  char text[64];
  std::snprintf(text, sizeof text, " (%.1f s) on the sound device", length / 1000.0);
  return "played " + name_ + text;
}
