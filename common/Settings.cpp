#include <KQCommon/common/KQSettings.h>

#include <atomic>

namespace {

// Callers read and write these from any thread without a lock: each access is one relaxed
// atomic 32-bit load or store, so a reader sees an old or a new value, never a torn one.
// Load-time values: only the background colour is non-zero before InitSystemDatas.
std::atomic<int> g_systemType{0};
std::atomic<int> g_systemWidth{0};
std::atomic<int> g_systemHeight{0};
std::atomic<DWORD> g_bkColor{0x343434};
std::atomic<DWORD> g_selColor{0};
std::atomic<DWORD> g_borderColor{0};

template <class T>
T Get(const std::atomic<T>& setting) {
  return setting.load(std::memory_order_relaxed);
}

template <class T>
void Put(std::atomic<T>& setting, T value) {
  setting.store(value, std::memory_order_relaxed);
}

struct Raster {
  int width;
  int height;
};

// Raster of a system type; false for a type outside the table.
bool RasterOfType(int type, Raster& raster) {
  if (type == 0) raster = {720, 576};
  else if (type >= 1 && type <= 2) raster = {720, 486};
  else if (type >= 3 && type <= 8) raster = {1920, 1080};
  else if (type >= 9 && type <= 13) raster = {1280, 720};
  else return false;
  return true;
}

}  // namespace

// The build-number marker stays in the library file; nothing reads it.
__attribute__((used)) static const char kBuildNumberMarker[] = "PendraxBuildNumber00000000EndOfBuildNumber";

int InitSystemDatas() {
  Put(g_systemType, 0);
  Put(g_systemWidth, 720);
  Put(g_systemHeight, 576);
  Put<DWORD>(g_bkColor, 0x343434);
  Put<DWORD>(g_selColor, 0x0066FF);
  Put<DWORD>(g_borderColor, 0xC2C2C2);
  return 1;
}

int KQGetSystemType() { return Get(g_systemType); }

void KQSetSystemType(int type) {
  Put(g_systemType, type);
  Raster raster{};
  if (RasterOfType(type, raster)) {
    Put(g_systemWidth, raster.width);
    Put(g_systemHeight, raster.height);
  }
}

int KQGetSystemWidth() { return Get(g_systemWidth); }
void KQSetSystemWidth(int width) { Put(g_systemWidth, width); }
int KQGetSystemHeight() { return Get(g_systemHeight); }
void KQSetSystemHeight(int height) { Put(g_systemHeight, height); }
DWORD KQGetSystemBKColor() { return Get(g_bkColor); }
void KQSetSystemBKColor(DWORD colour) { Put(g_bkColor, colour); }
DWORD KQGetSystemSelColor() { return Get(g_selColor); }
void KQSetSystemSelColor(DWORD colour) { Put(g_selColor, colour); }
DWORD KQGetSystemBorderColor() { return Get(g_borderColor); }
void KQGetSystemBorderColor(DWORD colour) { Put(g_borderColor, colour); }
