// Runs kqtitle's video output and reads what it writes back through FFmpeg's own demuxers and
// decoders: the stream as the container describes it, and every decoded frame against the PNG
// frame the program writes for the same options (both codecs are lossless). Also the transparent
// composition against the library's kernels, the key and fill pair, the progress line and the
// refusals.
#include "Png.h"
#include "Title.h"
#include "kqtitle_run.h"

#include <KQCommon/KQCommon.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pty.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Words = std::vector<DWORD>;  // a frame's 0xAARRGGBB pixels, row after row

// A video as FFmpeg reads it: the stream's description and its decoded frames. Pixel formats
// without alpha give alpha 0xFF.
struct DecodedVideo {
  std::string error;
  std::string codec;
  std::string pixelFormat;
  int width = 0;
  int height = 0;
  AVRational rate{0, 1};
  AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
  std::vector<Words> frames;
};

struct Unpacking {
  AVPixelFormat format;
  int bytes;
  int alpha, red, green, blue;  // byte positions; -1: not stored
};
const Unpacking kUnpackings[] = {{AV_PIX_FMT_ARGB, 4, 0, 1, 2, 3},
                                 {AV_PIX_FMT_BGRA, 4, 3, 2, 1, 0},
                                 {AV_PIX_FMT_RGB24, 3, -1, 0, 1, 2},
                                 {AV_PIX_FMT_BGR0, 4, -1, 2, 1, 0}};

bool Unpack(const AVFrame& frame, Words& words) {
  const Unpacking* u = nullptr;
  for (const Unpacking& candidate : kUnpackings)
    if (candidate.format == frame.format) u = &candidate;
  if (!u) return false;
  words.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* in = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < frame.width; ++x, in += u->bytes) {
      const DWORD alpha = u->alpha < 0 ? 0xFF : in[u->alpha];
      words[static_cast<size_t>(y) * frame.width + x] =
          alpha << 24 | DWORD{in[u->red]} << 16 | DWORD{in[u->green]} << 8 | in[u->blue];
    }
  }
  return true;
}

DecodedVideo DecodeVideo(const std::string& path) {
  DecodedVideo video;
  AVFormatContext* demuxer = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      Words words;
      if (!Unpack(*frame, words)) video.error = std::string("unexpected pixel format ") +
                                                av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
      video.frames.push_back(std::move(words));
      av_frame_unref(frame);
    }
  };
  int index = -1;
  if (avformat_open_input(&demuxer, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(demuxer, nullptr) < 0 ||
      (index = av_find_best_stream(demuxer, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0) {
    video.error = "cannot read " + path;
  } else {
    const AVStream* stream = demuxer->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder || avcodec_parameters_to_context(decoder, stream->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0) {
      video.error = "no decoder for " + path;
    } else {
      video.codec = codec->name;
      video.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
      video.width = stream->codecpar->width;
      video.height = stream->codecpar->height;
      video.rate = stream->avg_frame_rate;
      video.fieldOrder = stream->codecpar->field_order;
      while (av_read_frame(demuxer, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) == 0) receive();
        av_packet_unref(packet);
      }
      avcodec_send_packet(decoder, nullptr);
      receive();
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&demuxer);
  return video;
}

Words WordsOf(const KQBuffer& b) {
  Words words;
  for (int y = 0; y < b.m_nHeight; ++y) words.insert(words.end(), &b.m_pBits[y * b.m_nPitch], &b.m_pBits[y * b.m_nPitch] + b.m_nWidth);
  return words;
}

Words Transformed(const Words& words, const std::function<DWORD(DWORD)>& f) {
  Words out(words.size());
  std::transform(words.begin(), words.end(), out.begin(), f);
  return out;
}

// Equal word for word; otherwise where they first differ and in how many pixels.
::testing::AssertionResult SameFrame(const Words& got, const Words& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " pixels instead of " << want.size();
  size_t differing = 0, first = 0;
  for (size_t i = got.size(); i-- > 0;)
    if (got[i] != want[i]) ++differing, first = i;
  if (!differing) return ::testing::AssertionSuccess();
  char words[48];
  std::snprintf(words, sizeof words, "0x%08X instead of 0x%08X", got[first], want[first]);
  return ::testing::AssertionFailure() << differing << " pixels differ, first at (" << first % kFrameWidth << ", "
                                       << first / kFrameWidth << "): " << words;
}

class KqTitleVideo : public KqTitle {
 protected:
  // The PNG frames the program writes for these options.
  std::vector<Words> PngFrames(const std::string& options, int count) {
    const std::string dir = Path("png" + std::to_string(pngRuns_++));
    const ProgramRun run = RunProgram("--no-sound --frames " + std::to_string(count) + " " + options + " --out " + dir);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<Words> frames;
    for (int i = 1; i <= count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%04d.png", i);
      CKQBuffer png;
      std::string error;
      EXPECT_TRUE(LoadPng(dir + name, png, error)) << error;
      frames.push_back(WordsOf(png));
    }
    return frames;
  }
  // The names in the test's folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename().string());
    return names;
  }
  int pngRuns_ = 0;
};

// A row laid over another as BLT_MIX lays it with this fade.
void MixRow(DWORD* bottom, const DWORD* top, int count, int fade) {
  if (fade >= 1 && fade <= 254)
    MMX_ColorMixBufWithFade(bottom, top, count, fade);
  else if (fade != 0)
    MMX_ColorMixBuf(bottom, top, count);
}

int FadedAlpha(DWORD pixel, int fade) {
  const int alpha = static_cast<int>(pixel >> 24);
  return fade >= 1 && fade <= 254 ? alpha * fade / 256 : alpha;
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

TEST_F(KqTitleVideo, EveryDecodedFrameEqualsThePngFrame) {
  constexpr int kFrames = 4;
  struct Case {
    const char* file;
    const char* rate;
    AVRational expectedRate;
    bool transparent;
    const char* codec;
    const char* pixelFormat;
  };
  const Case cases[] = {
      {"bars.mov", "25", {25, 1}, false, "qtrle", "argb"},
      {"alpha.mov", "59.94", {60000, 1001}, true, "qtrle", "argb"},
      {"alpha.mkv", "29.97", {30000, 1001}, true, "ffv1", "bgra"},
      {"bars.mkv", "50", {50, 1}, false, "ffv1", "bgra"},
      {"bars-5994.mkv", "59.94", {60000, 1001}, false, "ffv1", "bgra"},
  };
  std::map<bool, std::vector<Words>> pngs;
  for (bool transparent : {false, true}) pngs[transparent] = PngFrames(transparent ? "--transparent" : "", kFrames);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = RunProgram(std::string("--no-sound --frames 4 --rate ") + c.rate +
                                      (c.transparent ? " --transparent" : "") + " --video " + Path(c.file));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("to " + Path(c.file)), std::string::npos) << run.output;
    const DecodedVideo video = DecodeVideo(Path(c.file));
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.pixelFormat, c.pixelFormat);
    EXPECT_EQ(video.width, kFrameWidth);
    EXPECT_EQ(video.height, kFrameHeight);
    EXPECT_EQ(video.fieldOrder, AV_FIELD_TT);
    if (std::string(c.file).find(".mov") != std::string::npos) {
      EXPECT_EQ(av_cmp_q(video.rate, c.expectedRate), 0) << video.rate.num << "/" << video.rate.den;
    } else {
      // Matroska keeps a frame's duration in whole nanoseconds: 60000/1001 comes back as FFmpeg's
      // nearest small fraction of 16683333 ns.
      EXPECT_NEAR(av_q2d(video.rate), av_q2d(c.expectedRate), 1e-6 * av_q2d(c.expectedRate))
          << video.rate.num << "/" << video.rate.den;
    }
    ASSERT_EQ(video.frames.size(), size_t{kFrames});
    for (int i = 0; i < kFrames; ++i)
      EXPECT_TRUE(SameFrame(video.frames[i], pngs[c.transparent][i])) << "frame " << i + 1;
    EXPECT_EQ(Names().count(std::string(c.file) + ".partial"), 0u);
  }
  // The fade-in changes from frame to frame, so a writer repeating a frame would not pass.
  EXPECT_FALSE(SameFrame(pngs[false][0], pngs[false][1]));
}

TEST_F(KqTitleVideo, TransparentFrameCarriesTheLayersInItsAlpha) {
  constexpr int kFrames = 4, kIndex = 1;  // a frame in the middle of the fade-in
  const Words written = PngFrames("--transparent", kFrames)[kIndex];
  TitleSources sources;
  sources.transparent = true;
  TitleLayers layers;
  std::string error;
  ASSERT_TRUE(BuildLayers(sources, layers, error)) << error;
  const FieldFades fades = FadesOfFrame(kIndex, kFrames);
  const auto fadeOf = [&](const BuiltLayer& layer, int y) {
    return LayerFade(layer.fade, y % 2 == 0 ? fades.even : fades.odd);
  };
  ASSERT_EQ(layers.layers.back().kind, LayerKind::kTag);  // laid last, as tags always are
  const BuiltLayer& tag = layers.layers.back();
  ASSERT_LT(fadeOf(tag, 0), 255);

  // Outside the layers nothing was laid: alpha 0 (and no colour).
  size_t outside = 0, transparent = 0;
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      if (std::none_of(layers.layers.begin(), layers.layers.end(),
                       [&](const BuiltLayer& layer) { return Inside(layer.place, x, y); }))
        ++outside, transparent += written[static_cast<size_t>(y) * kFrameWidth + x] == 0;
  EXPECT_EQ(transparent, outside);

  // Inside: the library's two-layer mix of the same layers onto alpha 0, field by field.
  CKQBuffer reference(kFrameWidth, kFrameHeight);
  reference.ClearAll(0x00000000, nullptr, FIELD_BOTH);
  const auto mixLayer = [&](const CKQBuffer& pixels, int left, int top, const BuiltLayer& layer) {
    for (int row = 0; row < pixels.m_nHeight; ++row)
      MixRow(&reference.m_pBits[(top + row) * reference.m_nPitch + left], &pixels.m_pBits[row * pixels.m_nPitch],
             pixels.m_nWidth, fadeOf(layer, top + row));
  };
  for (BuiltLayer& layer : layers.layers) {
    const RECT& at = layer.place;
    if (layer.kind == LayerKind::kLogo) {
      for (FIELD field : {FIELD_EVEN, FIELD_ODD})
        reference.StretchBlt(at.left, at.top, at.right, at.bottom, &layer.pixels, 0, 0, -1, -1, BLT_MIX,
                             fadeOf(layer, field == FIELD_EVEN ? 0 : 1), nullptr, field);
    } else {
      mixLayer(layer.pixels, at.left, at.top, layer);
    }
    if (layer.dot.m_pBits) mixLayer(layer.dot, layer.dotAt.x, layer.dotAt.y, layer);
  }
  EXPECT_TRUE(SameFrame(written, WordsOf(reference)));

  // Where the dot lies over the translucent tag both layers are partly transparent: the alpha is
  // the table's combined coverage of the two faded alphas, more than either of them.
  int bothPartial = 0;
  for (int y = 0; y < tag.dot.m_nHeight; ++y)
    for (int x = 0; x < tag.dot.m_nWidth; ++x) {
      const int fade = fadeOf(tag, tag.dotAt.y + y);
      const DWORD tagPixel = Pixel(tag.pixels, tag.dotAt.x - tag.place.left + x, tag.dotAt.y - tag.place.top + y);
      const int under = FadedAlpha(tagPixel, fade);
      const int over = FadedAlpha(Pixel(tag.dot, x, y), fade);
      if (under == 0 || over == 0) continue;
      const DWORD combined = lpdwColorMixCalTable[under * 256 + over] >> 24;
      EXPECT_EQ(written[static_cast<size_t>(tag.dotAt.y + y) * kFrameWidth + tag.dotAt.x + x] >> 24, combined)
          << x << "," << y;
      EXPECT_GT(combined, static_cast<DWORD>(std::max(under, over)));
      ++bothPartial;
    }
  EXPECT_GT(bothPartial, 100);
}

TEST_F(KqTitleVideo, KeyAndFillCarryTheColourAndTheAlpha) {
  constexpr int kFrames = 3;
  const std::vector<Words> pngs = PngFrames("--transparent", kFrames);
  for (const char* extension : {".mov", ".mkv"}) {
    SCOPED_TRACE(extension);
    const std::string name = Path(std::string("title") + extension);
    const ProgramRun run = RunProgram("--no-sound --transparent --key-fill --frames 3 --video " + name);
    ASSERT_EQ(run.status, 0) << run.output;
    const DecodedVideo video = DecodeVideo(name);
    const DecodedVideo fill = DecodeVideo(Path(std::string("title-fill") + extension));
    const DecodedVideo key = DecodeVideo(Path(std::string("title-key") + extension));
    for (const DecodedVideo* v : {&video, &fill, &key}) {
      ASSERT_EQ(v->error, "");
      ASSERT_EQ(v->frames.size(), size_t{kFrames});
      EXPECT_EQ(v->fieldOrder, AV_FIELD_TT);
    }
    EXPECT_EQ(fill.pixelFormat, key.pixelFormat);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(SameFrame(video.frames[i], pngs[i])) << "frame " << i + 1;
      EXPECT_TRUE(SameFrame(fill.frames[i], Transformed(pngs[i], [](DWORD p) { return p | 0xFF000000; })))
          << "fill frame " << i + 1;
      EXPECT_TRUE(SameFrame(key.frames[i], Transformed(pngs[i], [](DWORD p) { return 0xFF000000 | (p >> 24) * 0x010101; })))
          << "key frame " << i + 1;
    }
  }
}

TEST_F(KqTitleVideo, ProgressIsOneLineOnATerminalAndALineAFrameOtherwise) {
  const std::string args = "--no-sound --frames 3 --video " + Path("progress.mkv");
  const ProgramRun piped = RunProgram(args);
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
  for (const char* line : {"frame 1/3, ", "\nframe 2/3, ", "\nframe 3/3, "})
    EXPECT_NE(piped.output.find(line), std::string::npos) << line << "\n" << piped.output;
  EXPECT_NE(piped.output.find(" frames/s\nwrote 3 frames"), std::string::npos) << piped.output;

  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string command = std::string(KQTITLE_PROGRAM) + " " + args;
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char chunk[4096];
  ssize_t n;
  while ((n = read(terminal, chunk, sizeof chunk)) > 0) shown.append(chunk, static_cast<size_t>(n));
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  // The terminal turns each line end into "\r\n": the progress is the first of two lines.
  const size_t third = shown.find("\rframe 3/3, ");
  EXPECT_NE(shown.find("\rframe 1/3, "), std::string::npos) << shown;
  EXPECT_NE(third, std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), shown.find(" frames/s\r\n", third) + 10) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

TEST_F(KqTitleVideo, BadVideoRequestsAreRefusedAndLeaveNothing) {
  std::ofstream(Path("file.txt")) << "a file, not a folder";
  fs::create_directory(Path("folder.mov"));
  fs::create_directory(Path("pair-key.mkv"));
  const std::string offered = "'.mov' (QuickTime Animation, 32-bit ARGB) or '.mkv' (FFV1 with alpha)";
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"--video " + Path("title.avi"),
       "--video: '" + Path("title.avi") + "' is not a video name offered: it ends in " + offered},
      {"--video " + Path("title"), "--video: '" + Path("title") + "' is not a video name offered"},
      {"--video " + Path("t.mov") + " --rate 30", "--rate: '30' is not one of 25, 29.97, 50 or 59.94"},
      {"--video " + Path("t.mov") + " --rate 29.970", "--rate: '29.970' is not one of"},
      {"--key-fill", "--key-fill needs --video"},
      {"--rate 25", "--rate needs --video"},
      {"--transparent --background " + Path("file.txt"), "--transparent and --background exclude each other"},
      {"--video " + Path("missing/t.mov"), Path("missing/t.mov") + ": No such file or directory"},
      {"--video " + Path("file.txt/t.mkv"), Path("file.txt/t.mkv") + ": Not a directory"},
      {"--video " + Path("folder.mov"), Path("folder.mov") + ": Is a directory"},
      // The key cannot be written: neither the video nor its fill is left behind.
      {"--key-fill --video " + Path("pair.mkv"), Path("pair-key.mkv") + ": Is a directory"},
  };
  const std::set<std::string> before = Names();
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram("--no-sound --frames 2 " + c.args + " --out " + Path("out"));
    EXPECT_NE(run.status, 0) << c.args;
    EXPECT_NE(run.output.find("kqtitle: " + c.message), std::string::npos) << c.args << "\n" << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_EQ(Names(), before) << c.args;
  }
}

TEST_F(KqTitleVideo, ARunThatFailsPartWayLeavesNoVideo) {
  for (const char* extension : {".mov", ".mkv"}) {
    SCOPED_TRACE(extension);
    const std::string whole = Path(std::string("whole") + extension);
    const ProgramRun complete = RunProgram("--no-sound --frames 6 --video " + whole);
    ASSERT_EQ(complete.status, 0) << complete.output;
    // The same run with room for half of the file: the write fails and the file goes.
    const std::string cut = Path(std::string("cut") + extension);
    const auto limit = fs::file_size(whole) / 2;
    const ProgramRun failed =
        RunProgram("--no-sound --frames 6 --video " + cut, "prlimit --fsize=" + std::to_string(limit));
    EXPECT_NE(failed.status, 0) << failed.output;
    EXPECT_NE(failed.output.find("kqtitle: " + cut + ": File too large"), std::string::npos) << failed.output;
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_FALSE(fs::exists(cut + ".partial"));
  }
}

// Ctrl-C (or a TERM) while the frames are being encoded: the program ends by the signal and
// leaves neither the video nor any of its partial files, the key and fill pair included.
TEST_F(KqTitleVideo, AnInterruptedRunLeavesNoPartialFile) {
  struct Case {
    int signal;
    const char* video;
    const char* options;
    std::vector<std::string> written;  // the partial files the run writes at once
  };
  const Case cases[] = {
      {SIGINT, "title.mkv", "", {"title.mkv.partial"}},
      {SIGTERM, "pair.mov", "--key-fill",
       {"pair.mov.partial", "pair-fill.mov.partial", "pair-key.mov.partial"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    const std::set<std::string> before = Names();
    const std::string command = std::string("exec ") + KQTITLE_PROGRAM +
                                " --no-sound --frames 1000 " + c.options + " --video " +
                                Path(c.video) + " >/dev/null 2>&1";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Interrupted once every partial file holds some frames.
    auto allWriting = [&] {
      for (const std::string& name : c.written) {
        std::error_code failed;
        if (fs::file_size(Path(name), failed) == 0 || failed) return false;
      }
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!allWriting() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(allWriting()) << "the run never wrote its frames";
    kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(Names(), before);
  }
}
