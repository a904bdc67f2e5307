// kqtitle: composes an on-air title frame with the library and writes it as PNG, optionally as a
// fade-in sequence, shows it in a window and plays a cue sound.
#include "Cue.h"
#include "Png.h"
#include "Title.h"
#include "Viewer.h"

#include <KQCommon/KQCommon.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

struct Options {
  std::string outDir = "kqtitle-out";
  int frames = 1;
  std::string background;
  std::string lowerThird;
  std::string sound;
  bool noSound = false;
  bool show = false;
};

const char kUsage[] =
    "usage: kqtitle [options]\n"
    "Composes a 1920 x 1080 on-air title frame (colour bars, a translucent lower third laid\n"
    "field by field, a stretched logo, a corner tag built up in a background buffer) and\n"
    "writes it as PNG.\n"
    "\n"
    "  --out DIR          output folder (default: kqtitle-out)\n"
    "  --frames N         write an N-frame fade-in sequence frame-0001.png ... (default: 1,\n"
    "                     a single title.png); 1 to 1000\n"
    "  --background PNG   8-bit RGB or RGBA picture instead of the colour bars (scaled to the frame)\n"
    "  --lower-third PNG  8-bit RGBA picture with alpha instead of the built-in lower third,\n"
    "                     placed at the bottom left\n"
    "  --sound FILE       wave file to play on the device named in the INI file\n"
    "                     (default: a built-in chime)\n"
    "  --no-sound         play nothing\n"
    "  --show             show the frames in a window when a display is present\n"
    "  --help             this text\n";

bool ParseInt(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// Returns 0 to go on, otherwise the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    } else if (arg == "--out" && value(options.outDir)) {
    } else if (arg == "--frames" && value(text)) {
      if (!ParseInt(text.c_str(), 1, 1000, options.frames)) {
        std::fprintf(stderr, "kqtitle: --frames: '%s' is not a number from 1 to 1000\n", text.c_str());
        return 2;
      }
    } else if (arg == "--background" && value(options.background)) {
    } else if (arg == "--lower-third" && value(options.lowerThird)) {
    } else if (arg == "--sound" && value(options.sound)) {
    } else if (arg == "--no-sound") {
      options.noSound = true;
    } else if (arg == "--show") {
      options.show = true;
    } else {
      std::fprintf(stderr, "kqtitle: unknown option or missing value: %s (see --help)\n", arg.c_str());
      return 2;
    }
  }
  return 0;
}

bool MakeFolder(const std::string& dir, std::string& error) {
  if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    error = "exists and is not a folder";
    return false;
  }
  error = std::strerror(errno);
  return false;
}

std::string FrameName(const Options& options, int index) {
  if (options.frames == 1) return options.outDir + "/title.png";
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%04d.png", index + 1);
  return options.outDir + name;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseOptions(argc, argv, options)) return status < 0 ? 0 : status;

  InitSystemDatas();
  KQSetSystemType(3);
  InitColorMixTable();

  // Every input is checked before anything is written.
  std::string error;
  TitleLayers layers;
  if (!BuildLayers(options.background, options.lowerThird, layers, error)) {
    std::fprintf(stderr, "kqtitle: %s\n", error.c_str());
    return 1;
  }
  CueSound cue;
  if (!options.noSound && !cue.Load(options.sound, error)) {
    std::fprintf(stderr, "kqtitle: %s\n", error.c_str());
    return 1;
  }
  if (!MakeFolder(options.outDir, error)) {
    std::fprintf(stderr, "kqtitle: %s: %s\n", options.outDir.c_str(), error.c_str());
    return 1;
  }

  CKQBuffer frame(KQGetSystemWidth(), KQGetSystemHeight());
  CKQBuffer program(KQGetSystemWidth(), KQGetSystemHeight());
  frame.m_dwFlags = program.m_dwFlags = BUFFER_FLAG_MMX;
  Viewer viewer;
  const bool showing = options.show && viewer.Open(kFrameWidth / 2, kFrameHeight / 2, error);
  if (options.show && !showing) std::printf("kqtitle: not showing the frames: %s\n", error.c_str());
  for (int i = 0; i < options.frames; ++i) {
    ComposeFrame(layers, FadesOfFrame(i, options.frames), frame, program);
    const std::string name = FrameName(options, i);
    if (!SavePng(name, program, error)) {
      std::fprintf(stderr, "\nkqtitle: %s: %s\n", name.c_str(), error.c_str());
      return 1;
    }
    if (showing) viewer.Show(program);
    if (options.frames > 1) {
      std::printf("\rframe %d/%d written", i + 1, options.frames);
      std::fflush(stdout);
    }
  }
  if (options.frames > 1) std::printf("\n");
  std::printf("wrote %d frame%s of %d x %d to %s (%s)\n", options.frames, options.frames == 1 ? "" : "s",
              kFrameWidth, kFrameHeight, options.outDir.c_str(), FrameName(options, options.frames - 1).c_str());

  if (!options.noSound) std::printf("%s\n", cue.Play().c_str());
  if (showing) viewer.Linger();
  ReleaseColorMixTable();
  return 0;
}
