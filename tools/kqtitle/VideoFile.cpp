#include "VideoFile.h"

#include "Interrupt.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// How an encoder's frame holds a pixel.
enum class Layout {
  kBgra,        // as the frame buffer holds it (0xAARRGGBB in memory order), alpha unused where opaque
  kArgb,        // bytes A, R, G, B
  kRgb24,       // bytes R, G, B
  kYuva444p10,  // planes Y, Cb, Cr, A, 10 bits in 16, BT.709 limited range, alpha full range
  kYuv444p10,
};

struct FormatEntry {
  VideoFormat format;
  AVPixelFormat withAlpha, opaque;  // the frame itself; fill and key
  Layout withAlphaLayout, opaqueLayout;
};

// FFV1 and QuickTime Animation are lossless for these formats, so a decoded frame is the composed
// one word for word. ProRes 4444 codes its alpha losslessly and the colour nearly so.
const FormatEntry kFormats[] = {
    {{".mov", "qtrle", "mov", "qtrle", "QuickTime Animation, 32-bit ARGB"},
     AV_PIX_FMT_ARGB, AV_PIX_FMT_RGB24, Layout::kArgb, Layout::kRgb24},
    {{".mov", "ffv1", "mov", "ffv1", "FFV1 with alpha"},
     AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR0, Layout::kBgra, Layout::kBgra},
    {{".mov", "prores", "mov", "prores_ks", "ProRes 4444 with alpha, 10-bit"},
     AV_PIX_FMT_YUVA444P10LE, AV_PIX_FMT_YUV444P10LE, Layout::kYuva444p10, Layout::kYuv444p10},
    {{".mkv", "ffv1", "matroska", "ffv1", "FFV1 with alpha"},
     AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR0, Layout::kBgra, Layout::kBgra},
};

// A rate is found by its exact text, so "29.97" matches and "30000/1001" does not.
const FrameRate kRates[] = {{"25", 25, 1}, {"29.97", 30000, 1001}, {"50", 50, 1}, {"59.94", 60000, 1001}};

constexpr int kSoundRate = 48000;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(code, text, sizeof text);
  return text;
}

std::string Lower(std::string text) {
  // The parameter is an unsigned char because std::tolower is undefined for the negative values a
  // plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

const FormatEntry& EntryOf(const VideoFormat& format) {
  for (const FormatEntry& entry : kFormats)
    if (&entry.format == &format) return entry;
  return kFormats[0];
}

// A partial name of this run's own beside `path`, created here so that no other run can have it.
bool CreatePartial(const std::string& path, std::string& partial, std::string& error) {
  std::random_device seed;
  std::mt19937_64 random(seed() ^ (uint64_t{seed()} << 32));
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%08llx.partial", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
    partial = path + suffix;
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  error = std::strerror(errno);
  partial.clear();
  return false;
}

// BT.709 in 10 bits, limited range, in 16-bit fixed point: Y from 64 to 940, Cb and Cr from 64
// to 960 around 512.
struct YuvCoefficients {
  int y[3], cb[3], cr[3];
};
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1 - kKr - kKb;
constexpr int Fixed(double v) { return static_cast<int>(v * 65536 + (v < 0 ? -0.5 : 0.5)); }
constexpr YuvCoefficients kBt709{
    {Fixed(876.0 / 255 * kKr), Fixed(876.0 / 255 * kKg), Fixed(876.0 / 255 * kKb)},
    {Fixed(-896.0 / 255 * kKr / (2 * (1 - kKb))), Fixed(-896.0 / 255 * kKg / (2 * (1 - kKb))), Fixed(896.0 / 255 / 2)},
    {Fixed(896.0 / 255 / 2), Fixed(-896.0 / 255 * kKg / (2 * (1 - kKr))), Fixed(-896.0 / 255 * kKb / (2 * (1 - kKr)))}};

// The word a picture kind carries of a composed pixel (alpha unused where the file is opaque).
inline DWORD Carried(DWORD p, VideoPicture picture) {
  switch (picture) {
    case VideoPicture::kKey:
      return 0xFF000000 | (p >> 24) * 0x010101u;
    case VideoPicture::kShapedFill: {
      const DWORD a = p >> 24;
      auto scaled = [a](DWORD c) { return (c * a + 127) / 255; };
      return 0xFF000000 | scaled(p >> 16 & 0xFF) << 16 | scaled(p >> 8 & 0xFF) << 8 | scaled(p & 0xFF);
    }
    default:
      return p;
  }
}

// The bytes of each word in the opposite order: B, G, R, A in memory become A, R, G, B.
void SwapBytes(const DWORD* in, uint32_t* out, int width) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i halves = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // bytes within halves
    const __m128i words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(halves, 0xB1), 0xB1);  // halves within words
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), words);
  }
#endif
  for (; x < width; ++x) out[x] = __builtin_bswap32(in[x]);
}

// Stores one row of carried words into an encoder's frame.
void StoreRow(const DWORD* in, int width, Layout layout, AVFrame& frame, int y) {
  auto row = [&](int plane) { return frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane]; };
  switch (layout) {
    case Layout::kBgra:
      std::memcpy(row(0), in, static_cast<size_t>(width) * 4);
      break;
    case Layout::kArgb:
      SwapBytes(in, reinterpret_cast<uint32_t*>(row(0)), width);
      break;
    case Layout::kRgb24: {
      uint8_t* out = row(0);
      for (int x = 0; x < width; ++x, out += 3) {
        out[0] = static_cast<uint8_t>(in[x] >> 16);
        out[1] = static_cast<uint8_t>(in[x] >> 8);
        out[2] = static_cast<uint8_t>(in[x]);
      }
      break;
    }
    case Layout::kYuva444p10:
    case Layout::kYuv444p10: {
      auto* Y = reinterpret_cast<uint16_t*>(row(0));
      auto* Cb = reinterpret_cast<uint16_t*>(row(1));
      auto* Cr = reinterpret_cast<uint16_t*>(row(2));
      auto* A = layout == Layout::kYuva444p10 ? reinterpret_cast<uint16_t*>(row(3)) : nullptr;
      const YuvCoefficients& k = kBt709;
      for (int x = 0; x < width; ++x) {
        const int r = in[x] >> 16 & 0xFF, g = in[x] >> 8 & 0xFF, b = in[x] & 0xFF;
        Y[x] = static_cast<uint16_t>((k.y[0] * r + k.y[1] * g + k.y[2] * b + (64 << 16) + 32768) >> 16);
        Cb[x] = static_cast<uint16_t>((k.cb[0] * r + k.cb[1] * g + k.cb[2] * b + (512 << 16) + 32768) >> 16);
        Cr[x] = static_cast<uint16_t>((k.cr[0] * r + k.cr[1] * g + k.cr[2] * b + (512 << 16) + 32768) >> 16);
        if (A) A[x] = static_cast<uint16_t>(((in[x] >> 24) * 1023 + 127) / 255);
      }
      break;
    }
  }
}

void ReleasePicture(void* opaque, uint8_t*) { delete static_cast<SharedPicture*>(opaque); }

}  // namespace

const VideoFormat* VideoFormatOf(const std::string& path, const std::string& codec, std::string& error) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const std::string extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : Lower(path.substr(dot));
  std::string codecs;
  for (const FormatEntry& entry : kFormats) {
    if (extension != entry.format.extension) continue;
    if (codec.empty() || codec == entry.format.codec) return &entry.format;
    codecs += std::string(codecs.empty() ? "" : ", ") + entry.format.codec;
  }
  if (codecs.empty())
    error = "--video: '" + path + "' is not a video name offered: it ends in " + VideoFormatsOffered();
  else
    error = "--codec: '" + codec + "' is not offered in '" + extension + "' files: " + codecs;
  return nullptr;
}

std::string VideoFormatsOffered() {
  std::string text;
  const char* extension = "";
  for (const FormatEntry& entry : kFormats) {
    const bool first = std::strcmp(extension, entry.format.extension) != 0;
    if (first) {
      if (*extension) text += ") or ";
      text += std::string("'") + entry.format.extension + "' (" + entry.format.description;
      extension = entry.format.extension;
    } else {
      text += std::string("; --codec ") + entry.format.codec + ": " + entry.format.description;
    }
  }
  return text + ")";
}

const FrameRate* FrameRateOf(const std::string& text) {
  for (const FrameRate& rate : kRates)
    if (text == rate.text) return &rate;
  return nullptr;
}

std::string FrameRatesOffered() {
  std::string text;
  const size_t count = std::size(kRates);
  for (size_t i = 0; i < count; ++i) {
    if (i) text += i + 1 == count ? " or " : ", ";
    text += kRates[i].text;
  }
  return text;
}

bool HoldsRateExactly(const VideoFormat& format, const FrameRate& rate, std::string& error) {
  // Matroska as FFmpeg writes it counts time in milliseconds: n x 1001/30000 s falls between them,
  // and readers then show some frames a frame late.
  if (std::strcmp(format.container, "matroska") == 0 && (1000 * rate.denominator) % rate.numerator != 0) {
    error = std::string("--rate ") + rate.text + ": Matroska ('" + format.extension +
            "') keeps time in milliseconds and cannot hold " + rate.text +
            " frames a second exactly; write FFV1 in '.mov' instead (--codec ffv1)";
    return false;
  }
  return true;
}

int64_t SamplesBefore(int64_t frame, const FrameRate& rate) {
  return av_rescale_rnd(frame, int64_t{kSoundRate} * rate.denominator, rate.numerator, AV_ROUND_DOWN);
}

std::string TimecodeAt(const std::string& text, const FrameRate& rate, std::string& error) {
  const int fps = (rate.numerator + rate.denominator - 1) / rate.denominator;  // 30 at 29.97
  const bool drop = rate.denominator == 1001;
  auto pair = [&](size_t at) {  // two digits at `at`, or -1
    const bool digits = text.size() >= at + 2 && std::isdigit(static_cast<unsigned char>(text[at])) &&
                        std::isdigit(static_cast<unsigned char>(text[at + 1]));
    return digits ? (text[at] - '0') * 10 + text[at + 1] - '0' : -1;
  };
  const int hh = pair(0), mm = pair(3), ss = pair(6), ff = pair(9);
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || (text[8] != ':' && text[8] != ';') || hh < 0 ||
      mm < 0 || ss < 0 || ff < 0 || hh > 23 || mm > 59 || ss > 59 || ff >= fps) {
    error = "--timecode: '" + text + "' is not a timecode HH:MM:SS:FF at " + rate.text + " frames a second";
    return "";
  }
  // Drop-frame counting skips the first 2 (4 at 59.94) frame numbers of every minute but each tenth.
  if (drop && ss == 0 && mm % 10 != 0 && ff < fps / 15) {
    error = "--timecode: '" + text + "' does not exist in drop-frame counting at " + rate.text + " frames a second";
    return "";
  }
  char written[32];
  std::snprintf(written, sizeof written, "%02d:%02d:%02d%c%02d", hh, mm, ss, drop ? ';' : ':', ff);
  return written;
}

SharedPicture PictureOf(const KQBuffer& frame) {
  auto picture = std::make_shared<Picture>();
  picture->width = frame.m_nWidth;
  picture->height = frame.m_nHeight;
  picture->words.resize(static_cast<size_t>(frame.m_nWidth) * frame.m_nHeight);
  for (int y = 0; y < frame.m_nHeight; ++y)
    std::memcpy(&picture->words[static_cast<size_t>(y) * frame.m_nWidth],
                frame.m_pBits + static_cast<size_t>(y) * frame.m_nPitch, static_cast<size_t>(frame.m_nWidth) * 4);
  return picture;
}

struct VideoWriter::State {
  std::string path, partial;
  std::unique_ptr<WrittenFile> written;  // names the partial file to the interrupt handler
  VideoPicture picture = VideoPicture::kColourAndAlpha;
  Layout layout = Layout::kBgra;
  const std::vector<int16_t>* sound = nullptr;
  AVFormatContext* muxer = nullptr;
  // One encoder, or for a codec that codes every frame on its own and slices none, one a core,
  // each taking every so many frames.
  std::vector<AVCodecContext*> encoders;
  AVStream* stream = nullptr;
  AVStream* soundStream = nullptr;
  AVPacket* packet = nullptr;  // the sound's
  int64_t nextPts = 0;
  int64_t soundWritten = 0;  // samples (per channel)
  bool interlaced = true;
  const FrameRate* rate = nullptr;
  bool committed = false;

  // The writer's thread and the frames handed to it.
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<SharedPicture> queue;
  bool closing = false;
  bool failed = false;
  std::string failure;

  ~State() {
    StopThread();
    CloseFile();
    av_packet_free(&packet);
    for (AVCodecContext*& encoder : encoders) avcodec_free_context(&encoder);
    avformat_free_context(muxer);
    if (!committed && !partial.empty()) std::remove(partial.c_str());
  }
  int CloseFile() { return muxer && muxer->pb ? avio_closep(&muxer->pb) : 0; }
  size_t Capacity() const { return encoders.size() + 1; }  // the next batch and one frame more
  void StopThread() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = true;
    }
    changed.notify_all();
    thread.join();
  }

  void Run() {
    for (;;) {
      std::vector<SharedPicture> batch;  // a frame for each encoder
      {
        std::unique_lock<std::mutex> lock(mutex);
        // A frame for every encoder, but at the end.
        changed.wait(lock, [&] { return closing || queue.size() >= encoders.size(); });
        if (queue.empty()) return;
        while (!queue.empty() && batch.size() < encoders.size()) {
          batch.push_back(std::move(queue.front()));
          queue.pop_front();
        }
        if (failed) continue;
      }
      changed.notify_all();
      std::string error;
      if (!EncodeBatch(batch, error)) {
        std::lock_guard<std::mutex> lock(mutex);
        failed = true;
        failure = error;
        queue.clear();
      }
    }
  }

  // The encoder's frame for a picture: the picture's own memory where the encoder takes it as
  // it is, otherwise a new frame the words are stored into.
  AVFrame* FrameOf(const AVCodecContext& encoder, SharedPicture picture) const {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->format = encoder.pix_fmt;
    frame->width = picture->width;
    frame->height = picture->height;
    const bool asItIs = layout == Layout::kBgra && (this->picture == VideoPicture::kColourAndAlpha ||
                                                    this->picture == VideoPicture::kFill);
    if (asItIs) {
      auto* owner = new SharedPicture(picture);
      auto* bytes = reinterpret_cast<uint8_t*>(const_cast<DWORD*>(picture->words.data()));
      frame->buf[0] =
          av_buffer_create(bytes, picture->words.size() * 4, ReleasePicture, owner, AV_BUFFER_FLAG_READONLY);
      if (!frame->buf[0]) {
        delete owner;
        av_frame_free(&frame);
        return nullptr;
      }
      frame->data[0] = bytes;
      frame->linesize[0] = picture->width * 4;
      return frame;
    }
    if (av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
      return nullptr;
    }
    std::vector<DWORD> carried(static_cast<size_t>(picture->width));
    for (int y = 0; y < picture->height; ++y) {
      const DWORD* in = &picture->words[static_cast<size_t>(y) * picture->width];
      if (this->picture == VideoPicture::kKey || this->picture == VideoPicture::kShapedFill) {
        for (int x = 0; x < picture->width; ++x) carried[x] = Carried(in[x], this->picture);
        in = carried.data();
      }
      StoreRow(in, picture->width, layout, *frame, y);
    }
    return frame;
  }

  // Sends a frame (null: the end) and collects the packets that come out.
  static bool Send(AVCodecContext& encoder, const AVFrame* frame, std::vector<AVPacket*>& packets,
                   std::string& error) {
    int status = avcodec_send_frame(&encoder, frame);
    while (status >= 0) {
      AVPacket* packet = av_packet_alloc();
      if (!packet) {
        status = AVERROR(ENOMEM);
        break;
      }
      status = avcodec_receive_packet(&encoder, packet);
      if (status < 0) av_packet_free(&packet);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status >= 0) packets.push_back(packet);
    }
    error = AvError(status);
    return false;
  }

  bool EncodeOne(AVCodecContext& encoder, SharedPicture picture, int64_t pts, std::vector<AVPacket*>& packets,
                 std::string& error) const {
    AVFrame* frame = FrameOf(encoder, std::move(picture));
    if (!frame) {
      error = AvError(AVERROR(ENOMEM));
      return false;
    }
    frame->pts = pts;
    frame->color_primaries = encoder.color_primaries;  // what ProRes writes into its frame header
    frame->color_trc = encoder.color_trc;
    frame->colorspace = encoder.colorspace;
    frame->color_range = encoder.color_range;
    frame->interlaced_frame = interlaced;
    frame->top_field_first = interlaced;
    const bool sent = Send(encoder, frame, packets, error);
    av_frame_free(&frame);
    return sent;
  }

  // Writes the packets (and frees them), the first error kept.
  bool WritePackets(const AVCodecContext& encoder, std::vector<AVPacket*>& packets, std::string& error) {
    int status = 0;
    for (AVPacket*& packet : packets) {
      if (status >= 0) {
        av_packet_rescale_ts(packet, encoder.time_base, stream->time_base);
        packet->stream_index = stream->index;
        status = av_interleaved_write_frame(muxer, packet);  // takes the packet's data
      }
      av_packet_free(&packet);
    }
    packets.clear();
    if (status >= 0) return true;
    error = AvError(status);
    return false;
  }

  // Frames i of the batch go to encoder i, all at once, and their packets into the file in order,
  // each followed by the sound up to its end.
  bool EncodeBatch(std::vector<SharedPicture>& batch, std::string& error) {
    const size_t count = batch.size();
    std::vector<std::vector<AVPacket*>> packets(count);
    std::vector<std::string> errors(count);
    std::vector<char> encoded(count);
    auto encode = [&](size_t i) { encoded[i] = EncodeOne(*encoders[i], batch[i], nextPts + i, packets[i], errors[i]); };
    std::vector<std::thread> others;
    for (size_t i = 1; i < count; ++i) others.emplace_back(encode, i);
    encode(0);
    for (std::thread& other : others) other.join();
    bool written = true;
    for (size_t i = 0; i < count; ++i) {
      if (written && !encoded[i]) error = errors[i];
      written = written && encoded[i] && WritePackets(*encoders[i], packets[i], error) &&
                WriteSound(SamplesBefore(nextPts + i + 1, *rate), error);
      for (AVPacket*& packet : packets[i]) av_packet_free(&packet);
    }
    nextPts += static_cast<int64_t>(count);
    return written;
  }

  // The sound up to sample `end` (per channel), in one packet.
  bool WriteSound(int64_t end, std::string& error) {
    if (!sound) return true;
    end = std::min<int64_t>(end, static_cast<int64_t>(sound->size() / 2));
    if (end <= soundWritten) return true;
    const int bytes = static_cast<int>((end - soundWritten) * 4);
    int status = av_new_packet(packet, bytes);
    if (status >= 0) {
      std::memcpy(packet->data, sound->data() + soundWritten * 2, static_cast<size_t>(bytes));
      packet->pts = packet->dts = av_rescale_q(soundWritten, AVRational{1, kSoundRate}, soundStream->time_base);
      packet->duration = av_rescale_q(end - soundWritten, AVRational{1, kSoundRate}, soundStream->time_base);
      packet->flags |= AV_PKT_FLAG_KEY;
      packet->stream_index = soundStream->index;
      soundWritten = end;
      status = av_interleaved_write_frame(muxer, packet);
    }
    if (status >= 0) return true;
    error = AvError(status);
    return false;
  }

  bool OpenEncoders(const AVCodec& codec, const VideoFormat& format, bool alpha, int width, int height,
                    const VideoSettings& settings, int count, std::string& error) {
    const FormatEntry& entry = EntryOf(format);
    const FrameRate& rate = *settings.rate;
    const AVOutputFormat* container = muxer->oformat;
    for (int i = 0; i < count; ++i) {
      encoders.push_back(avcodec_alloc_context3(&codec));
      if (!encoders.back()) {
        error = AvError(AVERROR(ENOMEM));
        return false;
      }
      AVCodecContext& e = *encoders.back();
      e.width = width;
      e.height = height;
      e.pix_fmt = alpha ? entry.withAlpha : entry.opaque;
      e.framerate = AVRational{rate.numerator, rate.denominator};
      e.time_base = AVRational{rate.denominator, rate.numerator};
      e.sample_aspect_ratio = AVRational{1, 1};
      // Row 0 of a frame buffer is the picture's top line, so the even rows form the top field, and
      // the even field is composed as the earlier one: top field first, both fields in one frame.
      e.field_order = settings.interlaced ? AV_FIELD_TT : AV_FIELD_PROGRESSIVE;
      e.color_primaries = AVCOL_PRI_BT709;
      e.color_trc = AVCOL_TRC_BT709;
      e.colorspace = AVCOL_SPC_BT709;
      const bool yuv = layout == Layout::kYuva444p10 || layout == Layout::kYuv444p10;
      e.color_range = yuv ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;  // RGB codes are full range
      e.thread_count = count == 1 ? 0 : 1;  // one thread a core for the encoders that slice a frame
      AVDictionary* options = nullptr;
      if (codec.id == AV_CODEC_ID_FFV1 && count == 1) {
        e.level = 3;  // slices coded in parallel, each with its own checksum
        av_dict_set(&options, "slices", "16", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
      } else if (codec.id == AV_CODEC_ID_FFV1) {
        // Version 3 keeps its parameters in the codec's global header, which GStreamer's QuickTime
        // reader does not pass on for FFV1: version 1 needs none. Each frame is then coded on its
        // own (a key frame, the coder's states reset) so that any encoder may take it.
        e.level = 1;
        e.gop_size = 1;
      } else if (codec.id == AV_CODEC_ID_PRORES) {
        av_dict_set(&options, "profile", "4444", 0);
        av_dict_set(&options, "vendor", "apl0", 0);  // what editors look for in the sample description
        if (alpha) av_dict_set(&options, "alpha_bits", "16", 0);
        // A fixed fine quantiser: near-lossless for graphics and four times faster than the
        // encoder's search for a bit budget.
        e.flags |= AV_CODEC_FLAG_QSCALE;
        e.global_quality = 2 * FF_QP2LAMBDA;
        if (settings.interlaced) e.flags |= AV_CODEC_FLAG_INTERLACED_DCT;  // coded field by field
      }
      if (container->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      const int status = avcodec_open2(&e, &codec, &options);
      av_dict_free(&options);
      if (status < 0) {
        error = std::string("the ") + format.encoder + " encoder refuses the frames (" + AvError(status) + ")";
        return false;
      }
    }
    return true;
  }
};

// These are defined here rather than in the header because unique_ptr needs the complete State to
// destroy it.
VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;
VideoWriter::VideoWriter(VideoWriter&&) noexcept = default;
VideoWriter& VideoWriter::operator=(VideoWriter&&) noexcept = default;

bool VideoWriter::Open(const std::string& path, VideoPicture picture, int width, int height,
                       const VideoSettings& settings, std::string& error) {
  const VideoFormat& format = *settings.format;
  const FormatEntry& entry = EntryOf(format);
  const FrameRate& rate = *settings.rate;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {  // found now, not after the whole encode
    error = std::strerror(EISDIR);
    return false;
  }
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  s.picture = picture;
  s.interlaced = settings.interlaced;
  s.rate = settings.rate;
  s.sound = picture == VideoPicture::kKey ? nullptr : settings.sound;  // the key goes without sound
  const bool alpha = picture == VideoPicture::kColourAndAlpha;
  s.layout = alpha ? entry.withAlphaLayout : entry.opaqueLayout;

  const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
  const AVOutputFormat* container = av_guess_format(format.container, nullptr, nullptr);
  if (!codec || !container) {
    error = std::string("this FFmpeg has no ") + (codec ? format.container : format.encoder) + " support";
    return false;
  }
  if (!CreatePartial(path, s.partial, error)) return false;
  s.written = std::make_unique<WrittenFile>(s.partial);
  int status = avformat_alloc_output_context2(&s.muxer, container, nullptr, s.partial.c_str());
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  s.stream = avformat_new_stream(s.muxer, nullptr);
  s.packet = av_packet_alloc();
  // FFV1 version 1 codes a frame on one thread: frames go round encoders of their own instead, one
  // a core, but four at most for all files together: each FFmpeg encoder zeroes a packet buffer
  // for the worst case, about 330 MB at 1080p.
  const bool ffv1 = codec->id == AV_CODEC_ID_FFV1;
  const bool sliced = !ffv1 || std::strcmp(format.container, "matroska") == 0;
  constexpr int kMostEncoders = 4;
  const int encoders = sliced ? 1 : std::max(1, std::min(av_cpu_count(), kMostEncoders) / std::max(settings.files, 1));
  if (!s.stream || !s.packet || !s.OpenEncoders(*codec, format, alpha, width, height, settings, encoders, error))
    return false;
  AVCodecContext& e = *s.encoders[0];
  status = avcodec_parameters_from_context(s.stream->codecpar, &e);
  // FFV1 has no QuickTime sample description of its own: its Video for Windows tag, which FFmpeg
  // and the players built on it read.
  if (codec->id == AV_CODEC_ID_FFV1 && std::strcmp(format.container, "mov") == 0)
    s.stream->codecpar->codec_tag = MKTAG('F', 'F', 'V', '1');
  s.stream->time_base = e.time_base;
  s.stream->avg_frame_rate = e.framerate;
  s.stream->sample_aspect_ratio = e.sample_aspect_ratio;
  if (!settings.timecode.empty()) av_dict_set(&s.stream->metadata, "timecode", settings.timecode.c_str(), 0);
  if (status >= 0 && s.sound) {
    s.soundStream = avformat_new_stream(s.muxer, nullptr);
    if (!s.soundStream) {
      status = AVERROR(ENOMEM);
    } else {
      AVCodecParameters& p = *s.soundStream->codecpar;
      p.codec_type = AVMEDIA_TYPE_AUDIO;
      p.codec_id = AV_CODEC_ID_PCM_S16LE;
      p.format = AV_SAMPLE_FMT_S16;
      p.sample_rate = kSoundRate;
      p.ch_layout = AV_CHANNEL_LAYOUT_STEREO;
      p.bits_per_coded_sample = 16;
      p.block_align = 4;
      p.bit_rate = int64_t{kSoundRate} * 32;
      s.soundStream->time_base = AVRational{1, kSoundRate};
    }
  }
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  status = avio_open(&s.muxer->pb, ("file:" + s.partial).c_str(), AVIO_FLAG_WRITE);
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  AVDictionary* muxerOptions = nullptr;
  if (std::strcmp(format.container, "mov") == 0) {
    // One tick a frame (1001 at the 1001 rates) in the track and in the movie header, so every
    // frame time and the movie's duration are exact.
    const std::string ticks = std::to_string(rate.numerator);
    av_dict_set(&muxerOptions, "video_track_timescale", ticks.c_str(), 0);
    av_dict_set(&muxerOptions, "movie_timescale", ticks.c_str(), 0);
  }
  status = avformat_write_header(s.muxer, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

bool VideoWriter::Write(SharedPicture frame, std::string& error) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.changed.wait(lock, [&] { return s.failed || s.queue.size() < s.Capacity(); });
  if (s.failed) {
    error = s.failure;
    return false;
  }
  s.queue.push_back(std::move(frame));
  lock.unlock();
  s.changed.notify_all();
  return true;
}

bool VideoWriter::Finish(std::string& error) {
  State& s = *state_;
  s.StopThread();  // encodes what is queued first
  if (s.failed) {
    error = s.failure;
    return false;
  }
  for (AVCodecContext* encoder : s.encoders) {  // frames an encoder still holds
    std::vector<AVPacket*> packets;
    const bool drained = State::Send(*encoder, nullptr, packets, error) && s.WritePackets(*encoder, packets, error);
    for (AVPacket*& packet : packets) av_packet_free(&packet);
    if (!drained) return false;
  }
  if (!s.WriteSound(INT64_MAX, error)) return false;
  int status = av_write_trailer(s.muxer);
  const int closed = s.CloseFile();  // the last buffered bytes reach the file here
  if (status >= 0) status = closed;
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  return true;
}

bool VideoWriter::Commit(std::string& error) {
  State& s = *state_;
  // Both names are in the same folder, so this is a plain rename on one file system, and it
  // replaces an existing file of that name.
  if (std::rename(s.partial.c_str(), s.path.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  s.committed = true;
  return true;
}

void VideoWriter::Discard() {
  // A writer that was never opened, or is already discarded, has no state.
  if (!state_) return;
  if (state_->committed) std::remove(state_->path.c_str());
  state_.reset();  // removes the partial file
}
