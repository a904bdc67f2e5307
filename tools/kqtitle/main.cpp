// kqtitle: composes an on-air title frame with the library and writes it as PNG, optionally as a
// fade-in sequence or a video with alpha, shows it in a window and plays a cue sound.
#include "Cue.h"
#include "Interrupt.h"
#include "Png.h"
#include "Soundtrack.h"
#include "Title.h"
#include "VideoFile.h"
#include "Viewer.h"

#include <KQCommon/KQCommon.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
  std::string outDir = "kqtitle-out";
  int frames = 1;
  TitleSources sources;
  std::string sound;
  bool noSound = false;
  bool show = false;
  std::string video;
  std::string codec;
  const VideoFormat* videoFormat = nullptr;
  const FrameRate* rate = FrameRateOf("25");
  bool rateGiven = false;
  bool progressive = false;  // asked for; 50 and 59.94 frames a second are progressive anyway
  bool keyFill = false;
  bool shapedFill = false;
  std::string timecode;  // as the file writes it
  bool withSound = false;
  bool silentAudio = false;
};

// Frames at 50 and 59.94 a second are whole pictures (1080p): interlaced video exists only at
// 25 and 29.97.
bool Interlaced(const Options& options) {
  return !options.progressive && options.rate->numerator < 50 * options.rate->denominator;
}

const char kUsageFormat[] =  // with the video names and rates offered
    "usage: kqtitle [options]\n"
    "Composes a 1920 x 1080 on-air title frame (colour bars, a lower third of boxes and styled\n"
    "type laid field by field, a stretched logo, a corner tag built up in a background buffer)\n"
    "and writes it as PNG.\n"
    "\n"
    "  --title-file FILE  a title description (TOML) instead of the built-in one\n"
    "                     (tools/kqtitle/titles/default.toml)\n"
    "  --title TEXT       the title's text (UTF-8), shrunk to fit its box if need be\n"
    "  --subtitle TEXT    the subtitle's text\n"
    "  --font NAME        the face of every text: a fontconfig name (\"DejaVu Sans:bold\",\n"
    "                     \"Noto Sans CJK SC\") or a font file; a face that is missing is\n"
    "                     replaced by the closest one, with a message\n"
    "  --lang LANG        the language of every text (\"en\", \"zh\"): shaping and face choice\n"
    "  --out DIR          output folder (default: kqtitle-out)\n"
    "  --frames N         write an N-frame fade-in sequence frame-0001.png ... (default: 1,\n"
    "                     a single title.png); 1 to 1000\n"
    "  --background PNG   8-bit RGB or RGBA picture instead of the colour bars (scaled to the frame)\n"
    "  --lower-third PNG  8-bit RGBA picture with alpha instead of the title's boxes and text,\n"
    "                     placed at the bottom left of the graphics-safe area\n"
    "  --sound FILE       wave file to play on the device named in the INI file\n"
    "                     (default: a built-in chime)\n"
    "  --no-sound         play nothing\n"
    "  --show             show the frames in a window when a display is present\n"
    "  --transparent      compose onto a fully transparent frame instead of the colour bars,\n"
    "                     so the alpha channel carries the graphics\n"
    "  --video FILE       write the --frames sequence as one video with alpha instead of PNG\n"
    "                     frames; FILE ends in %s\n"
    "  --codec NAME       the codec of --video other than its name's default\n"
    "  --rate R           frames per second of the video: %s (default: 25);\n"
    "                     25 and 29.97 are interlaced, top (even) field first, 50 and 59.94 progressive\n"
    "  --progressive      compose and mark 25 or 29.97 frames a second as progressive\n"
    "  --key-fill         with --video, also write NAME-fill.EXT (the colour, unshaped) and\n"
    "                     NAME-key.EXT (the alpha as grey) beside FILE, as a keyer takes them\n"
    "  --shaped-fill      with --key-fill, the fill's colour multiplied by the key (shaped)\n"
    "  --timecode T       the video's start timecode HH:MM:SS:FF (drop-frame at 29.97 and 59.94)\n"
    "  --with-sound       put the cue sound into the video as stereo 48 kHz PCM, cut or padded\n"
    "                     with silence to the video's length\n"
    "  --silent-audio     give the video a silent stereo 48 kHz PCM track\n"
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
      std::printf(kUsageFormat, VideoFormatsOffered().c_str(), FrameRatesOffered().c_str());
      return -1;
    } else if (arg == "--title-file" && value(options.sources.titleFile)) {
    } else if (arg == "--title" && value(options.sources.title)) {
    } else if (arg == "--subtitle" && value(options.sources.subtitle)) {
    } else if (arg == "--font" && value(options.sources.font)) {
    } else if (arg == "--lang" && value(options.sources.lang)) {
    } else if (arg == "--out" && value(options.outDir)) {
    } else if (arg == "--frames" && value(text)) {
      if (!ParseInt(text.c_str(), 1, 1000, options.frames)) {
        std::fprintf(stderr, "kqtitle: --frames: '%s' is not a number from 1 to 1000\n", text.c_str());
        return 2;
      }
    } else if (arg == "--background" && value(options.sources.backgroundPng)) {
    } else if (arg == "--lower-third" && value(options.sources.lowerThirdPng)) {
    } else if (arg == "--sound" && value(options.sound)) {
    } else if (arg == "--no-sound") {
      options.noSound = true;
    } else if (arg == "--show") {
      options.show = true;
    } else if (arg == "--transparent") {
      options.sources.transparent = true;
    } else if (arg == "--video" && value(options.video)) {
    } else if (arg == "--codec" && value(options.codec)) {
    } else if (arg == "--progressive") {
      options.progressive = true;
    } else if (arg == "--shaped-fill") {
      options.shapedFill = true;
    } else if (arg == "--timecode" && value(options.timecode)) {
    } else if (arg == "--with-sound") {
      options.withSound = true;
    } else if (arg == "--silent-audio") {
      options.silentAudio = true;
    } else if (arg == "--rate" && value(text)) {
      options.rate = FrameRateOf(text);
      options.rateGiven = true;
      if (!options.rate) {
        std::fprintf(stderr, "kqtitle: --rate: '%s' is not one of %s\n", text.c_str(), FrameRatesOffered().c_str());
        return 2;
      }
    } else if (arg == "--key-fill") {
      options.keyFill = true;
    } else {
      std::fprintf(stderr, "kqtitle: unknown option or missing value: %s (see --help)\n", arg.c_str());
      return 2;
    }
  }
  std::string conflict;
  const bool video = !options.video.empty();
  const std::pair<bool, const char*> needsVideo[] = {
      {options.keyFill, "--key-fill"},        {options.rateGiven, "--rate"},
      {!options.codec.empty(), "--codec"},     {!options.timecode.empty(), "--timecode"},
      {options.withSound, "--with-sound"},    {options.silentAudio, "--silent-audio"}};
  for (const auto& [given, name] : needsVideo)
    if (given && !video && conflict.empty()) conflict = std::string(name) + " needs --video";
  if (options.shapedFill && !options.keyFill) conflict = "--shaped-fill needs --key-fill";
  if (options.withSound && options.silentAudio) conflict = "--with-sound and --silent-audio exclude each other";
  if (options.sources.transparent && !options.sources.backgroundPng.empty())
    conflict = "--transparent and --background exclude each other";
  if (conflict.empty() && video) {
    options.videoFormat = VideoFormatOf(options.video, options.codec, conflict);
    if (options.videoFormat) HoldsRateExactly(*options.videoFormat, *options.rate, conflict);
    if (conflict.empty() && !options.timecode.empty())
      options.timecode = TimecodeAt(options.timecode, *options.rate, conflict);
  }
  if (!conflict.empty()) {
    std::fprintf(stderr, "kqtitle: %s\n", conflict.c_str());
    return 2;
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

// Frames done of the whole, with the speed so far: one line kept up to date on a terminal, a line
// a frame otherwise (a log or a pipe).
class Progress {
 public:
  explicit Progress(int total)
      : total_(total), terminal_(isatty(STDOUT_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
  void FrameDone(int done) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double perSecond = seconds > 0 ? done / seconds : 0;
    std::printf(terminal_ ? "\rframe %d/%d, %.1f frames/s" : "frame %d/%d, %.1f frames/s\n", done, total_,
                perSecond);
    std::fflush(stdout);
    open_ = terminal_;
  }
  // Ends the terminal line, before the closing message or an error.
  void End() {
    if (open_) std::printf("\n");
    std::fflush(stdout);
    open_ = false;
  }

 private:
  int total_;
  bool terminal_;
  bool open_ = false;
  std::chrono::steady_clock::time_point start_;
};

// FILE, and with --key-fill NAME-fill.EXT and NAME-key.EXT beside it.
struct VideoOutput {
  std::string path;
  VideoPicture picture;
  VideoWriter writer;
};

std::vector<VideoOutput> VideoOutputs(const Options& options) {
  std::vector<VideoOutput> outputs;
  outputs.push_back({options.video, VideoPicture::kColourAndAlpha, {}});
  if (options.keyFill) {
    const std::string& file = options.video;
    const size_t dot = file.rfind('.');
    outputs.push_back({file.substr(0, dot) + "-fill" + file.substr(dot),
                       options.shapedFill ? VideoPicture::kShapedFill : VideoPicture::kFill, {}});
    outputs.push_back({file.substr(0, dot) + "-key" + file.substr(dot), VideoPicture::kKey, {}});
  }
  return outputs;
}

// A progressive frame is one picture: both fields at the fade of the first.
FieldFades FadesOf(const Options& options, int index) {
  FieldFades fades = FadesOfFrame(index, options.frames);
  if (!Interlaced(options)) fades.odd = fades.even;
  return fades;
}

std::string FrameName(const Options& options, int index) {
  if (options.frames == 1) return options.outDir + "/title.png";
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%04d.png", index + 1);
  return options.outDir + name;
}

// Writes the sequence as PNG frames in the output folder.
bool WritePngFrames(const Options& options, TitleLayers& layers, CKQBuffer& frame, CKQBuffer& program,
                    Viewer* viewer, std::string& error) {
  Progress progress(options.frames);
  for (int i = 0; i < options.frames; ++i) {
    ComposeFrame(layers, FadesOf(options, i), frame, program);
    const std::string name = FrameName(options, i);
    if (!SavePng(name, program, error)) {
      progress.End();
      error = name + ": " + error;
      return false;
    }
    if (viewer) viewer->Show(program);
    if (options.frames > 1) progress.FrameDone(i + 1);
  }
  progress.End();
  std::printf("wrote %d frame%s of %d x %d to %s (%s)\n", options.frames, options.frames == 1 ? "" : "s",
              kFrameWidth, kFrameHeight, options.outDir.c_str(), FrameName(options, options.frames - 1).c_str());
  return true;
}

// Writes the sequence as video files; each appears complete or not at all, and all of them or none.
// The files are encoded on their own threads while the next frame is composed.
bool WriteVideos(const Options& options, TitleLayers& layers, CKQBuffer& frame, CKQBuffer& program, Viewer* viewer,
                 const CueSound& cue, std::string& error) {
  std::vector<int16_t> sound;
  if (options.withSound && !CueSoundtrack(cue.Wave(), options.frames, *options.rate, sound, error)) return false;
  if (options.silentAudio) sound = SilentSoundtrack(options.frames, *options.rate);
  VideoSettings settings;
  settings.format = options.videoFormat;
  settings.rate = options.rate;
  settings.interlaced = Interlaced(options);
  settings.timecode = options.timecode;
  if (options.withSound || options.silentAudio) settings.sound = &sound;
  std::vector<VideoOutput> outputs = VideoOutputs(options);
  settings.files = static_cast<int>(outputs.size());
  for (VideoOutput& out : outputs) {
    if (!out.writer.Open(out.path, out.picture, kFrameWidth, kFrameHeight, settings, error)) {
      error = out.path + ": " + error;
      return false;
    }
  }
  Progress progress(options.frames);
  for (int i = 0; i < options.frames; ++i) {
    ComposeFrame(layers, FadesOf(options, i), frame, program);
    const SharedPicture picture = PictureOf(program);
    for (VideoOutput& out : outputs) {
      if (!out.writer.Write(picture, error)) {
        progress.End();
        error = out.path + ": " + error;
        return false;
      }
    }
    if (viewer) viewer->Show(program);
    progress.FrameDone(i + 1);
  }
  progress.End();
  for (VideoOutput& out : outputs) {
    if (!out.writer.Finish(error)) {
      error = out.path + ": " + error;
      return false;
    }
  }
  for (VideoOutput& out : outputs) {
    if (!out.writer.Commit(error)) {
      error = out.path + ": " + error;
      for (VideoOutput& other : outputs) other.writer.Discard();
      return false;
    }
  }
  std::printf("wrote %d frame%s of %d x %d, %s frames/s, %s, to %s (%s)\n", options.frames,
              options.frames == 1 ? "" : "s", kFrameWidth, kFrameHeight, options.rate->text,
              settings.interlaced ? "interlaced top field first" : "progressive", options.video.c_str(),
              options.videoFormat->description);
  if (!options.timecode.empty()) std::printf("its timecode starts at %s\n", options.timecode.c_str());
  if (settings.sound)
    std::printf("its sound track is %s, stereo 48 kHz PCM\n", options.withSound ? "the cue" : "silence");
  if (options.keyFill)
    std::printf("wrote its %s fill to %s and its key to %s\n", options.shapedFill ? "shaped" : "unshaped",
                outputs[1].path.c_str(), outputs[2].path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseOptions(argc, argv, options)) return status < 0 ? 0 : status;
  // A file-size limit then fails the write, which is reported and cleaned up, instead of ending
  // the program with a half-written file.
  std::signal(SIGXFSZ, SIG_IGN);
  RemoveWrittenFilesOnInterrupt();

  InitSystemDatas();
  KQSetSystemType(3);
  InitColorMixTable();

  // Every input is checked before anything is written.
  std::string error;
  TitleLayers layers;
  if (!BuildLayers(options.sources, layers, error)) {
    std::fprintf(stderr, "kqtitle: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& note : layers.notes) std::fprintf(stderr, "kqtitle: %s\n", note.c_str());
  CueSound cue;
  if ((!options.noSound || options.withSound) && !cue.Load(options.sound, error)) {
    std::fprintf(stderr, "kqtitle: %s\n", error.c_str());
    return 1;
  }
  if (options.video.empty() && !MakeFolder(options.outDir, error)) {
    std::fprintf(stderr, "kqtitle: %s: %s\n", options.outDir.c_str(), error.c_str());
    return 1;
  }

  CKQBuffer frame(KQGetSystemWidth(), KQGetSystemHeight());
  CKQBuffer program(KQGetSystemWidth(), KQGetSystemHeight());
  frame.m_dwFlags = program.m_dwFlags = BUFFER_FLAG_MMX;
  Viewer viewer;
  const bool showing = options.show && viewer.Open(kFrameWidth / 2, kFrameHeight / 2, error);
  if (options.show && !showing) std::printf("kqtitle: not showing the frames: %s\n", error.c_str());
  Viewer* shown = showing ? &viewer : nullptr;
  const bool written = options.video.empty() ? WritePngFrames(options, layers, frame, program, shown, error)
                                             : WriteVideos(options, layers, frame, program, shown, cue, error);
  if (!written) {
    std::fprintf(stderr, "kqtitle: %s\n", error.c_str());
    ReleaseColorMixTable();
    return 1;
  }

  if (!options.noSound) std::printf("%s\n", cue.Play().c_str());
  if (showing) viewer.Linger();
  ReleaseColorMixTable();
  return 0;
}
