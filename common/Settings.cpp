#include <KQCommon/common/KQSettings.h>

namespace {

// Load-time values: only the background colour is non-zero before InitSystemDatas.
int g_systemType = 0;
int g_systemWidth = 0;
int g_systemHeight = 0;
DWORD g_bkColor = 0x343434;
DWORD g_selColor = 0;
DWORD g_borderColor = 0;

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
  g_systemType = 0;
  g_systemWidth = 720;
  g_systemHeight = 576;
  g_bkColor = 0x343434;
  g_selColor = 0x0066FF;
  g_borderColor = 0xC2C2C2;
  return 1;
}

int KQGetSystemType() { return g_systemType; }

void KQSetSystemType(int type) {
  g_systemType = type;
  Raster raster{};
  if (RasterOfType(type, raster)) {
    g_systemWidth = raster.width;
    g_systemHeight = raster.height;
  }
}

int KQGetSystemWidth() { return g_systemWidth; }
void KQSetSystemWidth(int width) { g_systemWidth = width; }
int KQGetSystemHeight() { return g_systemHeight; }
void KQSetSystemHeight(int height) { g_systemHeight = height; }
DWORD KQGetSystemBKColor() { return g_bkColor; }
void KQSetSystemBKColor(DWORD colour) { g_bkColor = colour; }
DWORD KQGetSystemSelColor() { return g_selColor; }
void KQSetSystemSelColor(DWORD colour) { g_selColor = colour; }
DWORD KQGetSystemBorderColor() { return g_borderColor; }
void KQGetSystemBorderColor(DWORD colour) { g_borderColor = colour; }
