#include "kernels/StreamingStores.h"

#include <cstdio>
#include <string>

namespace kq_kernels {
namespace {

// The size of the last-level cache the first processor sees, as the kernel describes it
// (sysconf may report the sum over the whole package); 32 MiB where it says nothing.
uint64_t LastLevelCacheBytes() {
  uint64_t bytes = 0;
  int deepest = 0;
  for (int index = 0; index < 8; ++index) {
    const std::string folder =
        "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
    int level = 0;
    unsigned long long size = 0;
    char unit = 0, type[16] = {};
    FILE* levelFile = std::fopen((folder + "level").c_str(), "r");
    FILE* sizeFile = std::fopen((folder + "size").c_str(), "r");
    FILE* typeFile = std::fopen((folder + "type").c_str(), "r");
    const bool read = levelFile && sizeFile && typeFile &&
                      std::fscanf(levelFile, "%d", &level) == 1 &&
                      std::fscanf(sizeFile, "%llu%c", &size, &unit) >= 1 &&
                      std::fscanf(typeFile, "%15s", type) == 1;
    for (FILE* f : {levelFile, sizeFile, typeFile})
      if (f) std::fclose(f);
    if (!read) continue;
    if (std::string(type) == "Instruction" || level <= deepest) continue;
    deepest = level;
    bytes = size << (unit == 'K' ? 10 : unit == 'M' ? 20 : unit == 'G' ? 30 : 0);
  }
  return bytes ? bytes : uint64_t{32} << 20;
}

uint64_t StreamingBytes() {
  static const uint64_t bytes = LastLevelCacheBytes() / 4 * 3;
  return bytes;
}

}  // namespace

bool StreamsTheDestination(uint64_t bytes) { return bytes > StreamingBytes(); }

}  // namespace kq_kernels
