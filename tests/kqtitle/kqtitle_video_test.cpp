// Runs kqtitle's video output and reads what it writes back through FFmpeg's own demuxers and
// decoders: the stream as the container describes it (rate, every frame's time, scan, colour,
// timecode, sound), and every decoded frame against the PNG frame the program writes for the same
// options (FFV1 and QuickTime Animation are lossless, ProRes 4444 within its quantisation). Also
// the transparent composition against the library's kernels, the key and fill pair, the progress
// line, the refusals, interrupted and concurrent runs.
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
#include <sched.h>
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
// without alpha give alpha 0xFF; ProRes's 12-bit planes are turned back into 8-bit RGB (alpha12
// keeps the alpha as decoded).
struct DecodedVideo {
  std::string error;
  std::string codec;
  std::string pixelFormat;
  int width = 0;
  int height = 0;
  AVRational rate{0, 1};
  AVRational guessedRate{0, 1};  // what ffprobe shows as r_frame_rate
  AVRational timeBase{0, 1};
  int64_t streamDuration = AV_NOPTS_VALUE;  // in timeBase
  int64_t fileDuration = AV_NOPTS_VALUE;    // in AV_TIME_BASE
  AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
  AVRational sampleAspect{0, 1};  // as players take it: the container's, else the first frame's
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  std::vector<Words> frames;
  std::vector<int64_t> pts;                  // of each decoded frame, in timeBase
  std::vector<std::pair<int, int>> scan;     // interlaced_frame, top_field_first of each frame (ProRes)
  std::vector<std::vector<uint16_t>> alpha12;
  // The sound track, if any.
  std::string soundCodec;
  int soundRate = 0, soundChannels = 0;
  std::vector<int16_t> sound;  // interleaved
};

// How one pixel lies in a packed format that keeps all its channels in a single plane.
struct Unpacking {
  AVPixelFormat format;
  int bytes;
  int alpha, red, green, blue;  // byte positions; -1: not stored
};
// The pixel 0x80112233 lies in memory as 80 11 22 33 in ARGB and as 33 22 11 80 in BGRA. BGR0 also
// takes four bytes, but its last one is padding, so it counts as having no alpha.
const Unpacking kUnpackings[] = {{AV_PIX_FMT_ARGB, 4, 0, 1, 2, 3},
                                 {AV_PIX_FMT_BGRA, 4, 3, 2, 1, 0},
                                 {AV_PIX_FMT_RGB24, 3, -1, 0, 1, 2},
                                 {AV_PIX_FMT_BGR0, 4, -1, 2, 1, 0}};

// BT.709 limited range, 12 bits, back to 8-bit RGB.
void UnpackYuv12(const AVFrame& frame, Words& words, std::vector<uint16_t>& alpha) {
  words.resize(static_cast<size_t>(frame.width) * frame.height);
  alpha.assign(words.size(), 4095);
  auto at = [&](int plane, int x, int y) {
    return reinterpret_cast<const uint16_t*>(frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane])[x];
  };
  auto byte = [](double v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0, 255.0))); };
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const double Y = (at(0, x, y) / 4.0 - 64) / 876 * 255, Cb = (at(1, x, y) / 4.0 - 512) / 896 * 255,
                   Cr = (at(2, x, y) / 4.0 - 512) / 896 * 255;
      const size_t i = static_cast<size_t>(y) * frame.width + x;
      if (frame.format == AV_PIX_FMT_YUVA444P12LE) alpha[i] = at(3, x, y);
      words[i] = byte(alpha[i] * 255.0 / 4095) << 24 | byte(Y + 1.5748 * Cr) << 16 |
                 byte(Y - 0.1873 * Cb - 0.4681 * Cr) << 8 | byte(Y + 1.8556 * Cb);
    }
}

// Returns false and leaves words untouched when the frame's format is not in the table.
bool Unpack(const AVFrame& frame, Words& words) {
  const Unpacking* u = nullptr;
  for (const Unpacking& candidate : kUnpackings)
    if (candidate.format == frame.format) u = &candidate;
  if (!u) return false;
  words.resize(static_cast<size_t>(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    // Rows are found through linesize, not width times bytes, because FFmpeg may pad the end of a
    // row.
    const uint8_t* in = frame.data[0] + static_cast<ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < frame.width; ++x, in += u->bytes) {
      // Held as a DWORD so that the shift by 24 is done unsigned; a byte would be promoted to int,
      // and 0xFF << 24 does not fit there.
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
  AVCodecContext* soundDecoder = nullptr;
  AVStream* stream = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      Words words;
      std::vector<uint16_t> alpha;
      if (frame->format == AV_PIX_FMT_YUVA444P12LE || frame->format == AV_PIX_FMT_YUV444P12LE)
        UnpackYuv12(*frame, words, alpha);
      else if (!Unpack(*frame, words))
        video.error = std::string("unexpected pixel format ") +
                      av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
      video.frames.push_back(std::move(words));
      video.alpha12.push_back(std::move(alpha));
      video.pts.push_back(frame->best_effort_timestamp);
      video.scan.emplace_back(frame->interlaced_frame, frame->top_field_first);
      if (video.frames.size() == 1) video.sampleAspect = av_guess_sample_aspect_ratio(demuxer, stream, frame);
      av_frame_unref(frame);
    }
  };
  auto receiveSound = [&] {
    while (avcodec_receive_frame(soundDecoder, frame) == 0) {
      if (frame->format == AV_SAMPLE_FMT_S16) {
        const auto* samples = reinterpret_cast<const int16_t*>(frame->data[0]);
        video.sound.insert(video.sound.end(), samples, samples + frame->nb_samples * frame->ch_layout.nb_channels);
      }
      av_frame_unref(frame);
    }
  };
  int index = -1, soundIndex = -1;
  if (avformat_open_input(&demuxer, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(demuxer, nullptr) < 0 ||
      (index = av_find_best_stream(demuxer, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0) {
    video.error = "cannot read " + path;
  } else {
    stream = demuxer->streams[index];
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
      video.guessedRate = stream->r_frame_rate;
      video.timeBase = stream->time_base;
      video.streamDuration = stream->duration;
      video.fileDuration = demuxer->duration;
      const AVCodecParameters& p = *stream->codecpar;
      video.fieldOrder = p.field_order;
      video.primaries = p.color_primaries;
      video.transfer = p.color_trc;
      video.matrix = p.color_space;
      video.range = p.color_range;
      soundIndex = av_find_best_stream(demuxer, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
      if (soundIndex >= 0) {
        const AVCodecParameters& sp = *demuxer->streams[soundIndex]->codecpar;
        const AVCodec* soundCodec = avcodec_find_decoder(sp.codec_id);
        soundDecoder = soundCodec ? avcodec_alloc_context3(soundCodec) : nullptr;
        if (!soundDecoder || avcodec_parameters_to_context(soundDecoder, &sp) < 0 ||
            avcodec_open2(soundDecoder, soundCodec, nullptr) < 0) {
          video.error = "no sound decoder for " + path;
          soundIndex = -1;
        } else {
          video.soundCodec = soundCodec->name;
          video.soundRate = sp.sample_rate;
          video.soundChannels = sp.ch_layout.nb_channels;
        }
      }
      while (av_read_frame(demuxer, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) == 0) receive();
        if (packet->stream_index == soundIndex && avcodec_send_packet(soundDecoder, packet) == 0) receiveSound();
        av_packet_unref(packet);
      }
      avcodec_send_packet(decoder, nullptr);
      receive();
      if (soundDecoder) {
        avcodec_send_packet(soundDecoder, nullptr);
        receiveSound();
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avcodec_free_context(&soundDecoder);
  avformat_close_input(&demuxer);
  return video;
}

// Copies row by row because m_nPitch, counted in pixels here, may exceed the width; the padding
// must not reach the comparison.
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
  // The sizes must match before the loop below indexes both frames with one counter.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " pixels instead of " << want.size();
  // The loop runs from the last pixel to the first, so the value left in first is the lowest
  // differing index. Testing i before decrementing it lets the unsigned counter stop after index
  // 0.
  size_t differing = 0, first = 0;
  for (size_t i = got.size(); i-- > 0;)
    if (got[i] != want[i]) ++differing, first = i;
  if (!differing) return ::testing::AssertionSuccess();
  char words[48];
  std::snprintf(words, sizeof words, "0x%08X instead of 0x%08X", got[first], want[first]);
  // The coordinates assume rows of kFrameWidth pixels: with a width of 1920, index 1925 would be
  // shown as (5, 1).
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
  std::set<std::string> Partials() const {
    std::set<std::string> partials;
    for (const std::string& name : Names())
      if (name.size() > 8 && name.compare(name.size() - 8, 8, ".partial") == 0) partials.insert(name);
    return partials;
  }
  // The partial file process `pid` writes for `name` (NAME.<pid>.<random>.partial), or "".
  std::string PartialOf(const std::string& name, pid_t pid) const {
    const std::string prefix = name + "." + std::to_string(pid) + ".";
    for (const std::string& partial : Partials())
      if (partial.compare(0, prefix.size(), prefix) == 0 && partial.size() == prefix.size() + 8 + 8) return partial;
    return "";
  }
  int pngRuns_ = 0;
};

// A row laid over another as BLT_MIX lays it with this fade.
void MixRow(DWORD* bottom, const DWORD* top, int count, int fade) {
  // Fade 0 lays nothing and 255 takes the unfaded mix; only 1 to 254 go through the fading kernel.
  if (fade >= 1 && fade <= 254)
    MMX_ColorMixBufWithFade(bottom, top, count, fade);
  else if (fade != 0)
    MMX_ColorMixBuf(bottom, top, count);
}

// The alpha a layer's pixel has after fading, rounded down: alpha 255 at fade 128 gives 32640 /
// 256 = 127. At fade 255 the alpha is unchanged.
int FadedAlpha(DWORD pixel, int fade) {
  const int alpha = static_cast<int>(pixel >> 24);
  return fade >= 1 && fade <= 254 ? alpha * fade / 256 : alpha;
}

// The right and bottom edges are excluded, as is usual for a RECT, so a rectangle from left to
// left + width covers exactly width columns.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// Whether `ticks` of `base` are exactly `frames` frames at `rate`.
bool AtFrame(int64_t ticks, AVRational base, int64_t frames, AVRational rate) {
  return static_cast<__int128>(ticks) * base.num * rate.num == static_cast<__int128>(frames) * rate.den * base.den;
}

TEST_F(KqTitleVideo, EveryContainerAndRateIsFrameExact) {
  constexpr int kFrames = 4;
  struct Case {
    const char* file;
    const char* options;
    AVRational rate;
    bool transparent;
    bool interlaced;
    const char* codec;
    const char* pixelFormat;
  };
  const Case cases[] = {
      {"bars-25.mov", "--rate 25", {25, 1}, false, true, "qtrle", "argb"},
      {"alpha-2997.mov", "--rate 29.97 --transparent", {30000, 1001}, true, true, "qtrle", "argb"},
      {"alpha-5994.mov", "--rate 59.94 --transparent", {60000, 1001}, true, false, "qtrle", "argb"},
      {"progressive-2997.mov", "--rate 29.97 --progressive", {30000, 1001}, false, false, "qtrle", "argb"},
      {"ffv1-2997.mov", "--codec ffv1 --rate 29.97 --transparent", {30000, 1001}, true, true, "ffv1", "bgra"},
      {"ffv1-5994.mov", "--codec ffv1 --rate 59.94", {60000, 1001}, false, false, "ffv1", "bgra"},
      {"ffv1-50.mov", "--codec ffv1 --rate 50 --transparent", {50, 1}, true, false, "ffv1", "bgra"},
      {"alpha-25.mkv", "--rate 25 --transparent", {25, 1}, true, true, "ffv1", "bgra"},
      {"bars-50.mkv", "--rate 50", {50, 1}, false, false, "ffv1", "bgra"},
      {"progressive-25.mkv", "--rate 25 --progressive --transparent", {25, 1}, true, false, "ffv1", "bgra"},
  };
  // A progressive frame is composed as one picture, both fields at the same fade.
  std::map<std::pair<bool, bool>, std::vector<Words>> pngs;  // transparent, interlaced
  for (bool transparent : {false, true})
    for (bool interlaced : {false, true})
      pngs[{transparent, interlaced}] = PngFrames(std::string(transparent ? "--transparent" : "") +
                                                      (interlaced ? "" : " --progressive"), kFrames);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const bool mkv = std::string(c.file).find(".mkv") != std::string::npos;
    const ProgramRun run = RunProgram(std::string("--no-sound --frames 4 ") + c.options + " --video " + Path(c.file));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(std::string(c.interlaced ? "interlaced top field first" : "progressive") + ", to " +
                              Path(c.file)),
              std::string::npos)
        << run.output;
    const DecodedVideo video = DecodeVideo(Path(c.file));
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.codec, c.codec);
    EXPECT_EQ(video.pixelFormat, c.pixelFormat);
    EXPECT_EQ(video.width, kFrameWidth);
    EXPECT_EQ(video.height, kFrameHeight);
    EXPECT_EQ(av_cmp_q(video.rate, c.rate), 0) << video.rate.num << "/" << video.rate.den;
    EXPECT_EQ(av_cmp_q(video.guessedRate, c.rate), 0) << video.guessedRate.num << "/" << video.guessedRate.den;
    EXPECT_EQ(video.fieldOrder, c.interlaced ? AV_FIELD_TT : AV_FIELD_PROGRESSIVE);
    EXPECT_EQ(av_cmp_q(video.sampleAspect, AVRational{1, 1}), 0);
    EXPECT_EQ(video.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(video.transfer, AVCOL_TRC_BT709);
    EXPECT_EQ(video.matrix, AVCOL_SPC_BT709);
    if (mkv) {  // QuickTime's colour atom has no range: RGB there is full range by definition
      EXPECT_EQ(video.range, AVCOL_RANGE_JPEG);
    }
    ASSERT_EQ(video.frames.size(), size_t{kFrames});
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(AtFrame(video.pts[i], video.timeBase, i, c.rate))
          << "frame " << i << " at " << video.pts[i] << " x " << video.timeBase.num << "/" << video.timeBase.den;
      EXPECT_TRUE(SameFrame(video.frames[i], pngs[{c.transparent, c.interlaced}][i])) << "frame " << i + 1;
    }
    // The file lasts exactly its frames (to the microsecond FFmpeg gives it in).
    if (video.streamDuration != AV_NOPTS_VALUE) {
      EXPECT_TRUE(AtFrame(video.streamDuration, video.timeBase, kFrames, c.rate));
    }
    const double exact = 1e6 * kFrames * c.rate.den / c.rate.num;
    EXPECT_NEAR(static_cast<double>(video.fileDuration), exact, 1.0);
    for (const std::string& name : Names()) EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
  }
  // The fade-in changes from frame to frame, so a writer repeating a frame would not pass.
  EXPECT_FALSE(SameFrame(pngs[{false, true}][0], pngs[{false, true}][1]));
  // An interlaced frame's fields are composed at two fades, a progressive one's at one.
  EXPECT_FALSE(SameFrame(pngs[{false, true}][0], pngs[{false, false}][0]));
}

// FFV1 in .mov codes its frames on one encoder a core, each frame on its own: with two cores
// each encoder takes several frames, and the file still holds them in order, each one exact.
TEST_F(KqTitleVideo, FramesSharedAmongEncodersComeBackInOrder) {
  constexpr int kFrames = 7;
  cpu_set_t cpus;
  ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
  std::vector<int> two;
  for (int cpu = 0; cpu < CPU_SETSIZE && two.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &cpus)) two.push_back(cpu);
  if (two.size() < 2) GTEST_SKIP() << "one processor";
  const std::string launcher = "taskset -c " + std::to_string(two[0]) + "," + std::to_string(two[1]);
  const std::vector<Words> pngs = PngFrames("--transparent --progressive", kFrames);
  const std::string name = Path("shared.mov");
  const ProgramRun run =
      RunProgram("--no-sound --transparent --codec ffv1 --rate 50 --frames " + std::to_string(kFrames) + " --video " + name,
                 launcher);
  ASSERT_EQ(run.status, 0) << run.output;
  const DecodedVideo video = DecodeVideo(name);
  ASSERT_EQ(video.error, "");
  ASSERT_EQ(video.frames.size(), size_t{kFrames});
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_TRUE(AtFrame(video.pts[i], video.timeBase, i, AVRational{50, 1})) << "frame " << i;
    EXPECT_TRUE(SameFrame(video.frames[i], pngs[i])) << "frame " << i + 1;
  }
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

// The colour multiplied by its alpha, as a shaped fill carries it.
DWORD Shaped(DWORD p) {
  const DWORD a = p >> 24;
  auto scaled = [a](DWORD c) { return (c * a + 127) / 255; };
  return 0xFF000000 | scaled(p >> 16 & 0xFF) << 16 | scaled(p >> 8 & 0xFF) << 8 | scaled(p & 0xFF);
}

TEST_F(KqTitleVideo, KeyAndFillCarryTheColourAndTheAlpha) {
  constexpr int kFrames = 3;
  const std::vector<Words> pngs = PngFrames("--transparent", kFrames);
  struct Case {
    const char* extension;
    const char* options;
    bool shaped;
  };
  const Case cases[] = {{".mov", "", false}, {".mkv", "", false}, {".mov", "--codec ffv1", false},
                        {".mkv", "--shaped-fill", true}, {".mov", "--shaped-fill", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " " + c.options);
    const std::string name = Path(std::string("title") + c.extension);
    const ProgramRun run =
        RunProgram(std::string("--no-sound --transparent --key-fill --frames 3 ") + c.options + " --video " + name);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.shaped ? "its shaped fill" : "its unshaped fill"), std::string::npos) << run.output;
    const DecodedVideo video = DecodeVideo(name);
    const DecodedVideo fill = DecodeVideo(Path(std::string("title-fill") + c.extension));
    const DecodedVideo key = DecodeVideo(Path(std::string("title-key") + c.extension));
    for (const DecodedVideo* v : {&video, &fill, &key}) {
      ASSERT_EQ(v->error, "");
      ASSERT_EQ(v->frames.size(), size_t{kFrames});
      EXPECT_EQ(v->fieldOrder, AV_FIELD_TT);
    }
    EXPECT_EQ(fill.pixelFormat, key.pixelFormat);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(SameFrame(video.frames[i], pngs[i])) << "frame " << i + 1;
      const Words expectedFill =
          c.shaped ? Transformed(pngs[i], Shaped) : Transformed(pngs[i], [](DWORD p) { return p | 0xFF000000; });
      EXPECT_TRUE(SameFrame(fill.frames[i], expectedFill)) << "fill frame " << i + 1;
      EXPECT_TRUE(SameFrame(key.frames[i], Transformed(pngs[i], [](DWORD p) { return 0xFF000000 | (p >> 24) * 0x010101; })))
          << "key frame " << i + 1;
    }
  }
}

TEST_F(KqTitleVideo, ProgressIsOneLineOnATerminalAndALineAFrameOtherwise) {
  // Both runs write the same name, so the second one starts with a finished video already in place
  // and must still succeed.
  const std::string args = "--no-sound --frames 3 --video " + Path("progress.mkv");
  const ProgramRun piped = RunProgram(args);
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
  // The first text has no leading line end because it may open the output; the later ones must
  // each begin a new line.
  for (const char* line : {"frame 1/3, ", "\nframe 2/3, ", "\nframe 3/3, "})
    EXPECT_NE(piped.output.find(line), std::string::npos) << line << "\n" << piped.output;
  EXPECT_NE(piped.output.find(" frames/s\nwrote 3 frames"), std::string::npos) << piped.output;

  int terminal = -1;
  // The child's standard streams become a pseudo-terminal, so the program sees a terminal as it
  // would in a shell.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string command = std::string(KQTITLE_PROGRAM) + " " + args;
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if the shell could not be started. _exit skips the exit handlers and buffers
    // copied from the test process.
    _exit(127);
  }
  std::string shown;
  char chunk[4096];
  // The output is read to its end before waiting for the child, which could otherwise block on a
  // full terminal buffer. On Linux the read fails with EIO once the child's side is closed, so a
  // negative result also ends the loop normally.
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
  // In " frames/s\r\n" the line feed is at offset 10. The first one in the whole output must be
  // this one, so no earlier progress ended a line.
  EXPECT_EQ(shown.find('\n'), shown.find(" frames/s\r\n", third) + 10) << shown;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

TEST_F(KqTitleVideo, BadVideoRequestsAreRefusedAndLeaveNothing) {
  std::ofstream(Path("file.txt")) << "a file, not a folder";
  fs::create_directory(Path("folder.mov"));
  fs::create_directory(Path("pair-key.mkv"));
  const std::string offered =
      "'.mov' (QuickTime Animation, 32-bit ARGB; --codec ffv1: FFV1 with alpha; --codec prores: ProRes 4444 with "
      "alpha, 10-bit) or '.mkv' (FFV1 with alpha)";
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"--video " + Path("title.avi"),
       "--video: '" + Path("title.avi") + "' is not a video name offered: it ends in " + offered},
      {"--video " + Path("title"), "--video: '" + Path("title") + "' is not a video name offered"},
      {"--video " + Path("t.mov") + " --rate 30", "--rate: '30' is not one of 25, 29.97, 50 or 59.94"},
      {"--video " + Path("t.mov") + " --rate 29.970", "--rate: '29.970' is not one of"},
      {"--video " + Path("t.mkv") + " --codec prores", "--codec: 'prores' is not offered in '.mkv' files: ffv1"},
      {"--video " + Path("t.mov") + " --codec h264", "--codec: 'h264' is not offered in '.mov' files: qtrle, ffv1, prores"},
      // Matroska's millisecond clock cannot hold n x 1001/30000 s.
      {"--video " + Path("t.mkv") + " --rate 29.97",
       "--rate 29.97: Matroska ('.mkv') keeps time in milliseconds and cannot hold 29.97 frames a second exactly; "
       "write FFV1 in '.mov' instead (--codec ffv1)"},
      {"--video " + Path("t.mkv") + " --rate 59.94", "--rate 59.94: Matroska ('.mkv') keeps time in milliseconds"},
      {"--video " + Path("t.mov") + " --timecode 10:00:00:25", "--timecode: '10:00:00:25' is not a timecode HH:MM:SS:FF at 25"},
      {"--video " + Path("t.mov") + " --timecode 24:00:00:00", "--timecode: '24:00:00:00' is not a timecode"},
      {"--video " + Path("t.mov") + " --timecode 1:00:00:00", "--timecode: '1:00:00:00' is not a timecode"},
      {"--video " + Path("t.mov") + " --timecode 10:00:-1:00", "--timecode: '10:00:-1:00' is not a timecode"},
      {"--video " + Path("t.mov") + " --rate 29.97 --timecode 10:00:00:30", "--timecode: '10:00:00:30' is not a timecode"},
      // Drop-frame counting has no frames 0 and 1 (0 to 3 at 59.94) at a minute that is no tenth.
      {"--video " + Path("t.mov") + " --rate 29.97 --timecode '10:01:00;01'",
       "--timecode: '10:01:00;01' does not exist in drop-frame counting at 29.97 frames a second"},
      {"--video " + Path("t.mov") + " --rate 59.94 --timecode 10:01:00:03", "--timecode: '10:01:00:03' does not exist"},
      {"--key-fill", "--key-fill needs --video"},
      {"--rate 25", "--rate needs --video"},
      {"--codec ffv1", "--codec needs --video"},
      {"--timecode 10:00:00:00", "--timecode needs --video"},
      {"--with-sound", "--with-sound needs --video"},
      {"--silent-audio", "--silent-audio needs --video"},
      {"--video " + Path("t.mov") + " --shaped-fill", "--shaped-fill needs --key-fill"},
      {"--video " + Path("t.mov") + " --with-sound --silent-audio", "--with-sound and --silent-audio exclude each other"},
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
    EXPECT_EQ(Partials(), std::set<std::string>{});
  }
}

// Starts the program through a shell script that hands over to it as run-demo.sh does.
pid_t StartProgram(const std::string& args) {
  const std::string command = std::string("exec ") + KQTITLE_PROGRAM + " " + args + " >/dev/null 2>&1";
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Ctrl-C (or a TERM to the script) while the frames are being encoded: the program ends by the
// signal and leaves neither the video nor any of its partial files, the key and fill pair included.
TEST_F(KqTitleVideo, AnInterruptedRunLeavesNoPartialFile) {
  struct Case {
    int signal;
    const char* video;
    const char* options;
    std::vector<std::string> written;  // the files the run writes at once
  };
  const Case cases[] = {
      {SIGINT, "title.mkv", "", {"title.mkv"}},
      {SIGTERM, "pair.mov", "--key-fill", {"pair.mov", "pair-fill.mov", "pair-key.mov"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    const std::set<std::string> before = Names();
    const pid_t child = StartProgram("--no-sound --frames 1000 " + std::string(c.options) + " --video " + Path(c.video));
    ASSERT_GE(child, 0);
    // Interrupted once every partial file (named after the file and the process) holds some frames.
    auto allWriting = [&] {
      for (const std::string& name : c.written) {
        const std::string partial = PartialOf(name, child);
        std::error_code failed;
        if (partial.empty() || fs::file_size(Path(partial), failed) == 0 || failed) return false;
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

// Two runs writing one name at once each write a partial file of their own: both succeed, and
// the file left is whole and the picture of one of them, not a mixture.
TEST_F(KqTitleVideo, TwoRunsWritingOneNameLeaveOneWholeFile) {
  constexpr int kFrames = 6;
  const std::vector<Words> bars = PngFrames("", kFrames), alpha = PngFrames("--transparent", kFrames);
  const std::string video = Path("same.mov");
  const std::string args = "--no-sound --frames " + std::to_string(kFrames) + " --video " + video;
  const pid_t runs[] = {StartProgram(args), StartProgram(args + " --transparent")};
  std::set<std::string> partials;  // seen while they ran
  for (int exited = 0; exited < 2;) {
    for (const pid_t run : runs)
      if (const std::string partial = PartialOf("same.mov", run); !partial.empty()) partials.insert(partial);
    int status = 0;
    const pid_t done = waitpid(-1, &status, WNOHANG);
    if (done > 0) {
      ++exited;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << done;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  EXPECT_EQ(partials.size(), 2u);
  EXPECT_EQ(Partials(), std::set<std::string>{});
  const DecodedVideo written = DecodeVideo(video);
  ASSERT_EQ(written.error, "");
  ASSERT_EQ(written.frames.size(), size_t{kFrames});
  const std::vector<Words>& which = SameFrame(written.frames[0], bars[0]) ? bars : alpha;
  for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(SameFrame(written.frames[i], which[i])) << "frame " << i + 1;
}

// ProRes 4444 keeps the alpha losslessly: decoded, it is the composed alpha within its 10-bit
// quantisation. The colour comes back within a few 8-bit steps (the codec's own loss); the frames
// are coded field by field, top first, at 25 and as whole pictures at 50.
TEST_F(KqTitleVideo, ProResCarriesTheAlphaWithinItsQuantisation) {
  constexpr int kFrames = 3;
  for (const auto& [rate, interlaced] : {std::pair{"25", true}, std::pair{"50", false}}) {
    SCOPED_TRACE(rate);
    const std::vector<Words> pngs = PngFrames(interlaced ? "--transparent" : "--transparent --progressive", kFrames);
    const std::string name = Path(std::string("prores-") + rate + ".mov");
    const ProgramRun run =
        RunProgram(std::string("--no-sound --transparent --codec prores --frames 3 --rate ") + rate + " --video " + name);
    ASSERT_EQ(run.status, 0) << run.output;
    const DecodedVideo video = DecodeVideo(name);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.codec, "prores");
    EXPECT_EQ(video.fieldOrder, interlaced ? AV_FIELD_TT : AV_FIELD_PROGRESSIVE);
    EXPECT_EQ(video.matrix, AVCOL_SPC_BT709);
    EXPECT_EQ(video.range, AVCOL_RANGE_MPEG);
    ASSERT_EQ(video.frames.size(), size_t{kFrames});
    const AVRational frameRate{interlaced ? 25 : 50, 1};
    EXPECT_EQ(av_cmp_q(video.rate, frameRate), 0);
    EXPECT_TRUE(AtFrame(video.streamDuration, video.timeBase, kFrames, frameRate));
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(AtFrame(video.pts[i], video.timeBase, i, frameRate)) << "frame " << i;
      EXPECT_EQ(video.scan[i], std::make_pair(int{interlaced}, int{interlaced})) << "frame " << i;
      // The 10-bit alpha the file codes (the decoder gives it in 12 bits, its top bits repeated
      // below) is the composed one's nearest.
      size_t alphaOff = 0, seen = 0;
      int colourMax = 0;
      double colourSum = 0;
      for (size_t p = 0; p < pngs[i].size(); ++p) {
        const DWORD want = pngs[i][p], got = video.frames[i][p];
        alphaOff += video.alpha12[i][p] >> 2 != ((want >> 24) * 1023 + 127) / 255;
        if (want >> 24 == 0) continue;
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF));
          colourMax = std::max(colourMax, d);
          colourSum += d;
          ++seen;
        }
      }
      EXPECT_EQ(alphaOff, 0u) << "frame " << i;
      EXPECT_LE(colourMax, 8) << "frame " << i;
      EXPECT_LT(colourSum / seen, 0.25) << "frame " << i;
      EXPECT_GT(seen, 100000u);
    }
  }
}

// The start timecode as ffprobe reads it back: a tmcd track in QuickTime, drop-frame at the 1001
// rates; a tag in Matroska.
TEST_F(KqTitleVideo, TimecodeIsReadBackByFfprobe) {
  struct Case {
    const char* file;
    const char* options;
    std::string timecode;  // as written
    const char* tag;       // the video stream's codec tag
    bool track;            // a tmcd track
  };
  const Case cases[] = {
      {"pal.mov", "--rate 25 --timecode 10:00:00:00", "10:00:00:00", "rle ", true},
      {"ntsc.mov", "--rate 29.97 --timecode 10:00:00:00", "10:00:00;00", "rle ", true},
      {"ntsc-p.mov", "--rate 59.94 --codec ffv1 --timecode 01:09:59:59", "01:09:59;59", "FFV1", true},
      {"tenth.mov", "--rate 29.97 --timecode 10:10:00:00", "10:10:00;00", "rle ", true},
      {"p50.mkv", "--rate 50 --timecode 23:59:59:49", "23:59:59:49", "FFV1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = RunProgram(std::string("--no-sound --frames 2 ") + c.options + " --video " + Path(c.file));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("its timecode starts at " + c.timecode + "\n"), std::string::npos) << run.output;
    const ProgramRun probe = RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_tag_string:stream_tags=timecode "
                                        "-of csv=p=0 " + Path(c.file));
    // ffprobe's lines: codec type, tag, timecode
    const std::string video = std::string("video,") + c.tag + "," + c.timecode + "\n";
    EXPECT_EQ(probe.output, c.track ? video + "data,tmcd," + c.timecode + "\n" : video);
  }
}

// A sound track is stereo 48 kHz PCM as long as the video within one sample: silence, the cue cut
// at the video's end, or a shorter cue padded with silence.
TEST_F(KqTitleVideo, SoundTrackLastsAsLongAsTheVideo) {
  // 0.1 s of stereo 48 kHz 16-bit: left 1000, right -2000.
  const std::string wave = Path("short.wav");
  {
    constexpr uint32_t kSamples = 4800, kBytes = kSamples * 4;
    std::ofstream out(wave, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(36 + kBytes);
    out << "WAVEfmt ";
    u32(16), u16(1), u16(2), u32(48000), u32(48000 * 4), u16(4), u16(16);
    out << "data";
    u32(kBytes);
    for (uint32_t i = 0; i < kSamples; ++i) u16(1000), u16(static_cast<uint16_t>(-2000));
  }
  struct Case {
    const char* file;
    const char* options;
    int frames;
    AVRational rate;
    enum { kSilent, kChime, kShortWave } sound;
  };
  const Case cases[] = {
      {"silent.mov", "--silent-audio --rate 29.97", 5, {30000, 1001}, Case::kSilent},
      {"silent.mkv", "--silent-audio --rate 50", 3, {50, 1}, Case::kSilent},
      {"chime.mkv", "--with-sound --rate 25", 10, {25, 1}, Case::kChime},  // 0.4 s of a 1.6 s chime
      {"chime.mov", "--with-sound --rate 59.94 --codec prores", 7, {60000, 1001}, Case::kChime},
      {"short.mov", "--with-sound --sound ", 10, {25, 1}, Case::kShortWave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string options = c.options;
    if (c.sound == Case::kShortWave) options += wave;
    const ProgramRun run = RunProgram("--no-sound --frames " + std::to_string(c.frames) + " " + options + " --video " +
                                      Path(c.file));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("its sound track is ") + (c.sound == Case::kSilent ? "silence" : "the cue") +
                              ", stereo 48 kHz PCM\n"),
              std::string::npos)
        << run.output;
    const DecodedVideo video = DecodeVideo(Path(c.file));
    ASSERT_EQ(video.error, "");
    ASSERT_EQ(video.frames.size(), static_cast<size_t>(c.frames));
    EXPECT_EQ(video.soundCodec, "pcm_s16le");
    EXPECT_EQ(video.soundRate, 48000);
    ASSERT_EQ(video.soundChannels, 2);
    const double exact = 48000.0 * c.frames * c.rate.den / c.rate.num;
    const size_t samples = video.sound.size() / 2;
    EXPECT_LT(std::fabs(static_cast<double>(samples) - exact), 1.0) << samples << " samples";
    size_t silent = 0, mono = 0;
    for (size_t i = 0; i < samples; ++i) {
      silent += video.sound[2 * i] == 0 && video.sound[2 * i + 1] == 0;
      mono += video.sound[2 * i] == video.sound[2 * i + 1];
    }
    switch (c.sound) {
      case Case::kSilent:
        EXPECT_EQ(silent, samples);
        break;
      case Case::kChime:  // mono on both channels, sounding from its start to the cut
        EXPECT_EQ(mono, samples);
        EXPECT_LT(silent, samples / 100);
        break;
      case Case::kShortWave:  // its channels kept, then silence
        ASSERT_GE(samples, 4800u);
        for (size_t i = 0; i < 4800; ++i)
          ASSERT_EQ(std::make_pair(video.sound[2 * i], video.sound[2 * i + 1]), std::make_pair(int16_t{1000}, int16_t{-2000}))
              << "sample " << i;
        EXPECT_EQ(silent, samples - 4800);
        break;
    }
  }
}

// Laid over a colour by GStreamer's compositor and by MLT's melt, each kind of file (the PNG
// sequence too) gives the library's own composite of the same frames, frame for frame (a frame
// shown late or twice, or one too many, would not pass), within the rounding of the tools'
// blends and, for ProRes, of its coding.
TEST_F(KqTitleVideo, EditorsLayEachKindOverAColourAsTheLibraryDoes) {
  constexpr int kFrames = 4;
  constexpr DWORD kColour = 0xFFC04020;
  const bool gstreamer = RunCommand("command -v gst-launch-1.0").status == 0;
  const bool mlt = RunCommand("command -v melt").status == 0;
  if (!gstreamer && !mlt) GTEST_SKIP() << "neither gst-launch-1.0 nor melt is installed";
  struct Case {
    const char* file;
    const char* options;
    const char* rate;     // as GStreamer's caps give it
    const char* profile;  // MLT's
    bool interlaced;
    bool fieldsInStream;  // GStreamer's decoder reports the scan (ProRes codes it), so the
                          // background's caps must match it for the compositor to take both
    int tolerance;        // the largest difference of a channel
    bool sequence;        // a folder of PNG frames
  };
  const Case cases[] = {
      {"qtrle.mov", "--rate 29.97", "30000/1001", "atsc_1080i_5994", true, false, 2, false},
      {"ffv1.mov", "--codec ffv1 --rate 59.94", "60000/1001", "atsc_1080p_5994", false, false, 2, false},
      {"ffv1.mkv", "--rate 50", "50/1", "atsc_1080p_50", false, false, 2, false},
      {"prores.mov", "--codec prores --rate 25", "25/1", "atsc_1080i_50", true, true, 8, false},
      {"sequence", "", "25/1", "atsc_1080i_50", true, false, 2, true},
  };
  std::map<bool, std::vector<Words>> composites;  // by scan: the frames over the colour, by the library
  for (bool interlaced : {false, true}) {
    for (Words frame : PngFrames(interlaced ? "--transparent" : "--transparent --progressive", kFrames)) {
      Words over(frame.size(), kColour);
      MMX_ColorMixBuf(over.data(), frame.data(), static_cast<int>(frame.size()));
      composites[interlaced].push_back(std::move(over));
    }
  }
  auto compare = [&](const std::vector<Words>& got, const Case& c) {
    ASSERT_EQ(got.size(), size_t{kFrames});
    for (int i = 0; i < kFrames; ++i) {
      const Words& want = composites[c.interlaced][i];
      ASSERT_EQ(got[i].size(), want.size());
      int largest = 0;
      size_t at = 0;
      for (size_t p = 0; p < want.size(); ++p)
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(static_cast<int>(got[i][p] >> shift & 0xFF) - static_cast<int>(want[p] >> shift & 0xFF));
          if (d > largest) largest = d, at = p;
        }
      EXPECT_LE(largest, c.tolerance) << "frame " << i + 1 << " at (" << at % kFrameWidth << ", " << at / kFrameWidth
                                      << "): 0x" << std::hex << got[i][at] << " instead of 0x" << want[at];
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string video = Path(c.file);
    const ProgramRun run = RunProgram(std::string("--no-sound --transparent --frames 4 ") + c.options +
                                      (c.sequence ? " --out " : " --video ") + video);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string frames = video + "/frame-%04d.png";
    const std::string stem = Path(std::string(c.file) + "-");
    if (gstreamer) {
      SCOPED_TRACE("GStreamer");
      char colour[16];
      std::snprintf(colour, sizeof colour, "0x%08X", kColour);
      const ProgramRun laid = RunCommand(
          std::string("gst-launch-1.0 -q compositor name=c ! videoconvert ! video/x-raw,format=BGRA ! multifilesink "
                      "location=") + stem + "gst-%d.raw videotestsrc pattern=solid-color foreground-color=" + colour +
          " num-buffers=4 ! video/x-raw,format=BGRA,width=1920,height=1080,framerate=" + c.rate +
          (c.fieldsInStream ? ",interlace-mode=interleaved,field-order=top-field-first" : "") + " ! c.sink_0 " +
          (c.sequence ? "multifilesrc location=" + frames + " index=1 caps=image/png,framerate=" + c.rate + " ! pngdec"
                      : "filesrc location=" + video + " ! decodebin") +
          " ! videoconvert ! video/x-raw,format=BGRA ! c.sink_1 2>&1");
      ASSERT_EQ(laid.status, 0) << laid.output;
      std::vector<Words> frames;
      for (int i = 0; fs::exists(stem + "gst-" + std::to_string(i) + ".raw"); ++i) {
        std::ifstream in(stem + "gst-" + std::to_string(i) + ".raw", std::ios::binary);
        Words words(static_cast<size_t>(kFrameWidth) * kFrameHeight);
        in.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
        frames.push_back(std::move(words));
      }
      compare(frames, c);
    }
    if (mlt) {
      SCOPED_TRACE("MLT");
      const ProgramRun laid = RunCommand(std::string("melt -silent -profile ") + c.profile + " color:0x" +
                                         "C04020ff out=3 -track " + (c.sequence ? "avformat:" + frames : video) +
                                         // the project's field order is the file's
                                         " -transition affine a_track=0 b_track=1 -consumer avformat:" + stem +
                                         "mlt-%04d.png vcodec=png pix_fmt=rgb24 top_field_first=1 2>&1");
      ASSERT_EQ(laid.status, 0) << laid.output;
      std::vector<Words> frames;
      for (int i = 1; fs::exists(stem + "mlt-" + std::to_string(10000 + i).substr(1) + ".png"); ++i) {
        CKQBuffer png;
        std::string error;
        EXPECT_TRUE(LoadPng(stem + "mlt-" + std::to_string(10000 + i).substr(1) + ".png", png, error)) << error;
        frames.push_back(WordsOf(png));
      }
      compare(frames, c);
    }
  }
}
