// What an on-air machine lives through for weeks, in one process for a while: the 1080i frame
// composed field by field (colour bars, a lower third fading in and out, a stretched logo, a
// corner tag built up as the background of BitBltWithBk), sound cues started, stopped and
// replaced on the wave-file device, and the path table changed and saved now and then. Resident
// memory (where the allocator is the program's own), open descriptors and threads must stay flat
// once the first frames have set everything up. KQ_SOAK_SECONDS sets the length (scripts/soak.sh
// --minutes N); the figures are printed at the start, the middle and the end.
#include <KQCommon/KQCommon.h>

#include "paths/PathPersistence.h"
#include "sound_test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// AddressSanitizer's allocator keeps freed blocks in a quarantine and in pools of its own that
// fill for minutes, so resident memory says nothing of the program's there; LeakSanitizer checks
// at exit instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsTheProgramsOwn = false;
#else
constexpr bool kResidentMemoryIsTheProgramsOwn = true;
#endif

const std::string kRecording = soundtest::ConfigureSoundSystem(true);

struct Figures {
  long residentKiB = 0;
  int descriptors = 0;
  int threads = 0;
};

Figures Measure() {
  Figures f;
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  f.residentKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* e = readdir(fds))
      if (e->d_name[0] != '.') ++f.descriptors;
    closedir(fds);
    --f.descriptors;  // the listing's own
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) f.threads = std::atoi(line.c_str() + 8);
  return f;
}

void Print(const char* when, const Figures& f, long frames) {
  std::printf("soak %-6s after %6ld frames: resident %7ld KiB, %3d descriptors, %3d threads\n",
              when, frames, f.residentKiB, f.descriptors, f.threads);
  std::fflush(stdout);
}

double SoakSeconds() {
  const char* s = std::getenv("KQ_SOAK_SECONDS");
  return s && *s ? std::atof(s) : 120.0;
}

CKQBuffer Layer(int width, int height, std::mt19937& rng, DWORD alphaMask) {
  CKQBuffer b;
  b.Create(width, height, BUFFER_FLAG_MMX);
  for (int i = 0; i < width * height; ++i) b.m_pBits[i] = (rng() | 0x3F000000u) & alphaMask;
  return b;
}

TEST(Soak, OnAirFieldByFieldStaysFlat) {
  const fs::path home = fs::temp_directory_path() / ("kqsoak_" + std::to_string(getpid()));
  fs::create_directories(home);
  const std::string root = KQLibraryPath(home.string().c_str()).GetString();
  ASSERT_EQ(InitPathTableFor((root + "\\libKQCommon.so.1").c_str()), 1);
  InitSystemDatas();
  KQSetSystemType(1);
  InitColorMixTable();
  CDSoundWave::InitDSoundManagerDevice();

  // A cue file: half a second of a tone.
  const std::string cue = (home / "cue.wav").string();
  {
    std::vector<uint8_t> chunks;
    soundtest::Chunk(chunks, "fmt ", soundtest::FormatBody(WAVE_FORMAT_PCM, 2, 22050, 16));
    soundtest::Chunk(chunks, "data", soundtest::Tone16(880, 0.5, 22050, 2, 0.25));
    soundtest::WriteFile(cue, soundtest::Riff(chunks));
  }

  std::mt19937 rng(7);
  CKQBuffer frame, bars, tag;
  frame.Create(1920, 1080, BUFFER_FLAG_MMX);
  bars.Create(1920, 1080, BUFFER_FLAG_MMX);
  bars.ColorBar(nullptr);
  tag.Create(400, 100, BUFFER_FLAG_MMX);
  CKQBuffer lowerThird = Layer(1600, 200, rng, 0xC0FFFFFFu);
  CKQBuffer logo = Layer(180, 120, rng, 0xFFFFFFFFu);
  CKQBuffer tagText = Layer(400, 100, rng, 0x7FFFFFFFu);
  std::vector<std::unique_ptr<CDSoundWave>> cues;

  const auto start = std::chrono::steady_clock::now();
  const double seconds = SoakSeconds();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  long frames = 0;
  Figures first{}, middle{};
  bool middlePrinted = false;
  const double warmUp = std::min(5.0, seconds / 10);
  for (; elapsed() < seconds || frames < 50; ++frames) {
    const int fade = static_cast<int>(frames % 300 < 150 ? frames % 150 * 2 : 300 - frames % 300);
    for (FIELD field : {FIELD_EVEN, FIELD_ODD}) {
      frame.BitBlt(0, 0, &bars, 0, 0, -1, -1, BLT_COPY, 255, nullptr, field);
      frame.BitBlt(160, 820, &lowerThird, 0, 0, -1, -1, BLT_MIX, fade, nullptr, field);
      frame.StretchBltForField(1620, 60, 1890, 240, &logo, 0, 0, -1, -1, BLT_MIX, 255, nullptr,
                               field);
      tag.BitBltWithBk(0, 0, &tagText, &tag, 0, 0, -1, -1, BLT_MIX, 40, nullptr, field, 1);
      frame.StretchBlt(60, 60, 360, 135, &tag, 0, 0, -1, -1, BLT_MIX, 255, nullptr, field);
    }
    if (frames % 8 == 0) tag.ClearAll(0, nullptr, FIELD_BOTH);
    // Cues: one started every 5 frames, the oldest stopped, the others replaced now and then.
    if (frames % 5 == 0) {
      auto wave = std::make_unique<CDSoundWave>();
      if (wave->SetFile(cue.c_str())) wave->Play(0, frames % 15 == 0 ? DSBPLAY_LOOPING : 0);
      cues.push_back(std::move(wave));
    }
    if (frames % 5 == 2 && !cues.empty()) cues.front()->Stop();
    if (cues.size() > 4) cues.erase(cues.begin());
    if (frames % 25 == 0) {
      const std::string folder = root + "\\Shows\\" + std::to_string(frames % 7);
      KQSetPath(KQPATH_TEMP, folder.c_str());
      ASSERT_EQ(KQSavePath(), 1);
    }
    if (first.threads == 0 && elapsed() >= warmUp) {
      first = Measure();
      Print("start", first, frames);
    }
    if (!middlePrinted && elapsed() >= seconds / 2) {
      middle = Measure();
      Print("middle", middle, frames);
      middlePrinted = true;
    }
  }
  cues.clear();
  const Figures last = Measure();
  Print("end", last, frames);

  // Set up by the warm-up: the scheduler's workers, the device's mixer, the allocator's arenas.
  if (kResidentMemoryIsTheProgramsOwn) {
    EXPECT_LE(last.residentKiB, first.residentKiB + 16 * 1024) << "resident memory grew";
    EXPECT_LE(middle.residentKiB, first.residentKiB + 16 * 1024) << "resident memory grew";
  }
  EXPECT_EQ(last.descriptors, first.descriptors) << "descriptors leaked";
  EXPECT_EQ(last.threads, first.threads) << "threads were left behind";

  KQReleasePath(1);
  ReleaseColorMixTable();
  std::error_code ignored;
  fs::remove_all(home, ignored);
}

}  // namespace
