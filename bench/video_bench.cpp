// kqtitle's video output against the ffmpeg command line encoding the same frames with the same
// codec settings, which is the ceiling for each codec: 50 transparent 1080p frames at 50 frames a
// second, written by the whole program (composing and encoding), by its writers alone from
// composed frames in memory, and by ffmpeg from the raw frames in a file (in the page cache).
// Every contender runs once per round, in a shuffled order; the table gives the median frames a
// second and the median per-round speed ratio to ffmpeg with its extremes.
//   taskset -c 8-11 video_bench [--rounds N] [--filter text]
#include "Title.h"
#include "VideoFile.h"

#include <KQCommon/KQCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 50;

struct Group {
  const char* name;
  const char* file;     // extension and codec choose the format
  const char* codec;    // --codec
  bool keyFill;
  const char* ffmpeg;   // the same encoding by the ffmpeg command line, after its input
  double target;        // frames a second the program must reach
};

// The codec options are kqtitle's own (see VideoFile.cpp).
const Group kGroups[] = {
    {"qtrle .mov", "out.mov", "qtrle", false, "-c:v qtrle -pix_fmt argb out.mov", 50},
    {"ffv1 .mov", "out.mov", "ffv1", false, "-c:v ffv1 -level 1 -g 1 -pix_fmt bgra out.mov", 50},
    {"ffv1 .mkv", "out.mkv", "ffv1", false, "-c:v ffv1 -level 3 -slices 16 -slicecrc 1 -pix_fmt bgra out.mkv", 50},
    {"prores .mov", "out.mov", "prores", false,
     "-c:v prores_ks -profile:v 4444 -vendor apl0 -alpha_bits 16 -qscale:v 2 -pix_fmt yuva444p10le out.mov", 50},
    {"qtrle .mov key-fill", "out.mov", "qtrle", true,
     "-filter_complex '[0:v]split=3[a][f][k0];[k0]alphaextract,format=rgb24[k]' "
     "-map '[a]' -c:v qtrle -pix_fmt argb out.mov -map '[f]' -c:v qtrle -pix_fmt rgb24 out-fill.mov "
     "-map '[k]' -c:v qtrle -pix_fmt rgb24 out-key.mov",
     25},
    {"ffv1 .mov key-fill", "out.mov", "ffv1", true,
     "-filter_complex '[0:v]split=3[a][f][k0];[k0]alphaextract,format=bgr0[k]' "
     "-map '[a]' -c:v ffv1 -level 1 -g 1 -pix_fmt bgra out.mov -map '[f]' -c:v ffv1 -level 1 -g 1 -pix_fmt bgr0 "
     "out-fill.mov -map '[k]' -c:v ffv1 -level 1 -g 1 -pix_fmt bgr0 out-key.mov",
     25},
    {"ffv1 .mkv key-fill", "out.mkv", "ffv1", true,
     "-filter_complex '[0:v]split=3[a][f][k0];[k0]alphaextract,format=bgr0[k]' "
     "-map '[a]' -c:v ffv1 -level 3 -slices 16 -slicecrc 1 -pix_fmt bgra out.mkv "
     "-map '[f]' -c:v ffv1 -level 3 -slices 16 -slicecrc 1 -pix_fmt bgr0 out-fill.mkv "
     "-map '[k]' -c:v ffv1 -level 3 -slices 16 -slicecrc 1 -pix_fmt bgr0 out-key.mkv",
     25},
    {"prores .mov key-fill", "out.mov", "prores", true,
     "-filter_complex '[0:v]split=3[a][f][k0];[k0]alphaextract,format=yuv444p10le[k]' "
     "-map '[a]' -c:v prores_ks -profile:v 4444 -vendor apl0 -alpha_bits 16 -qscale:v 2 -pix_fmt yuva444p10le out.mov "
     "-map '[f]' -c:v prores_ks -profile:v 4444 -vendor apl0 -qscale:v 2 -pix_fmt yuv444p10le out-fill.mov "
     "-map '[k]' -c:v prores_ks -profile:v 4444 -vendor apl0 -qscale:v 2 -pix_fmt yuv444p10le out-key.mov",
     25},
};

enum Contender { kProgram, kWriters, kFfmpeg, kContenders };
const char* const kContenderNames[] = {"kqtitle", "writers", "ffmpeg"};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The writers alone, as the program drives them, from frames composed beforehand.
bool WriteFromMemory(const Group& g, const fs::path& dir, const std::vector<SharedPicture>& frames) {
  std::string error;
  VideoSettings settings;
  settings.format = VideoFormatOf(g.file, g.codec, error);
  settings.rate = FrameRateOf("50");
  settings.interlaced = false;
  settings.files = g.keyFill ? 3 : 1;
  const std::string ext = fs::path(g.file).extension().string();
  const std::vector<std::pair<std::string, VideoPicture>> files =
      g.keyFill ? std::vector<std::pair<std::string, VideoPicture>>{{"out" + ext, VideoPicture::kColourAndAlpha},
                                                                    {"out-fill" + ext, VideoPicture::kFill},
                                                                    {"out-key" + ext, VideoPicture::kKey}}
                : std::vector<std::pair<std::string, VideoPicture>>{{"out" + ext, VideoPicture::kColourAndAlpha}};
  std::vector<VideoWriter> writers(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    if (!writers[i].Open((dir / files[i].first).string(), files[i].second, kFrameWidth, kFrameHeight, settings, error))
      return false;
  for (const SharedPicture& frame : frames)
    for (VideoWriter& writer : writers)
      if (!writer.Write(frame, error)) return false;
  for (VideoWriter& writer : writers)
    if (!writer.Finish(error)) return false;
  return true;  // the writers remove their partial files
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string filter;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::string(argv[i]) == "--filter") filter = argv[i + 1];
  }
  const fs::path dir = fs::temp_directory_path() / ("video_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);

  // The program's transparent fade-in, composed once, and its raw frames for ffmpeg.
  InitSystemDatas();
  KQSetSystemType(3);
  InitColorMixTable();
  TitleSources sources;
  sources.transparent = true;
  TitleLayers layers;
  std::string error;
  if (!BuildLayers(sources, layers, error)) {
    std::fprintf(stderr, "video_bench: %s\n", error.c_str());
    return 1;
  }
  CKQBuffer frame(kFrameWidth, kFrameHeight), program(kFrameWidth, kFrameHeight);
  frame.m_dwFlags = program.m_dwFlags = BUFFER_FLAG_MMX;
  std::vector<SharedPicture> frames;
  {
    std::ofstream raw(dir / "frames.bgra", std::ios::binary);
    for (int i = 0; i < kFrames; ++i) {
      FieldFades fades = FadesOfFrame(i, kFrames);
      fades.odd = fades.even;  // progressive, as the program composes 50 frames a second
      ComposeFrame(layers, fades, frame, program);
      frames.push_back(PictureOf(program));
      raw.write(reinterpret_cast<const char*>(frames.back()->words.data()),
                static_cast<std::streamsize>(frames.back()->words.size() * 4));
    }
  }
  const std::string cd = "cd '" + dir.string() + "' && ";
  const std::string ffmpegInput =
      "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s 1920x1080 -framerate 50 -i frames.bgra ";

  std::vector<const Group*> groups;
  for (const Group& g : kGroups)
    if (filter.empty() || std::string(g.name).find(filter) != std::string::npos) groups.push_back(&g);
  std::map<std::pair<const Group*, int>, std::vector<double>> times;
  std::vector<std::pair<const Group*, int>> order;
  for (const Group* g : groups)
    for (int c = 0; c < kContenders; ++c) order.emplace_back(g, c);
  std::mt19937 shuffle(20260102);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const auto& [g, c] : order) {
      const auto start = std::chrono::steady_clock::now();
      bool ok = false;
      if (c == kProgram)
        ok = Run(cd + KQTITLE_PROGRAM + " --no-sound --transparent --frames 50 --rate 50 --codec " + g->codec +
                 (g->keyFill ? " --key-fill" : "") + " --video " + g->file);
      else if (c == kWriters)
        ok = WriteFromMemory(*g, dir, frames);
      else
        ok = Run(cd + ffmpegInput + g->ffmpeg);
      const double seconds = Seconds(start);
      if (!ok) {
        std::fprintf(stderr, "video_bench: %s by %s failed\n", g->name, kContenderNames[c]);
        fs::remove_all(dir);
        return 1;
      }
      times[{g, c}].push_back(seconds);
    }
  }
  fs::remove_all(dir);

  std::printf("%d frames of 1920 x 1080 at 50 frames/s, %d rounds; frames/s are medians, ratios are the\n"
              "median per-round speed over ffmpeg's [lowest, highest]\n\n",
              kFrames, rounds);
  std::printf("%-22s %9s %9s %9s   %-22s %-22s %7s %s\n", "codec", "kqtitle", "writers", "ffmpeg", "kqtitle/ffmpeg",
              "writers/ffmpeg", "target", "met");
  for (const Group* g : groups) {
    auto fps = [&](int c) { return kFrames / Median(times[{g, c}]); };
    auto ratio = [&](int c) {
      std::vector<double> r;
      for (int i = 0; i < rounds; ++i) r.push_back(times[{g, kFfmpeg}][i] / times[{g, c}][i]);
      char text[64];
      std::snprintf(text, sizeof text, "%.2f [%.2f, %.2f]", Median(r), *std::min_element(r.begin(), r.end()),
                    *std::max_element(r.begin(), r.end()));
      return std::string(text);
    };
    std::printf("%-22s %9.1f %9.1f %9.1f   %-22s %-22s %7.0f %s\n", g->name, fps(kProgram), fps(kWriters),
                fps(kFfmpeg), ratio(kProgram).c_str(), ratio(kWriters).c_str(), g->target,
                fps(kProgram) >= g->target ? "yes" : "no");
  }
  ReleaseColorMixTable();
  return 0;
}
