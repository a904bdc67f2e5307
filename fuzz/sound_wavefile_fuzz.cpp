// Loads arbitrary bytes as a wave file: the chunk walk, the format checks and, for any format
// tag that a driver lists, the conversion to PCM.
#include <KQCommon/sound/DSoundWave.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The file each input is written to, removed when the fuzzer exits.
struct InputFile {
  std::string path = "/tmp/kqsound_fuzz_" + std::to_string(getpid()) + ".wav";
  ~InputFile() { std::remove(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const InputFile input;
  const std::string& path = input.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CDSoundWave wave;
  if (wave.SetFile(path.c_str())) {
    // What loaded is PCM with a consistent length, or a format with no data.
    volatile double length = wave.GetLength();
    (void)length;
    if (wave.m_pData && wave.m_nDataSize) {
      volatile BYTE last = wave.m_pData[wave.m_nDataSize - 1];
      (void)last;
    }
    CDSoundWave copy(wave);
  }
  return 0;
}
