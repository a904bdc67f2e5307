/*
 * Encodes composed frames losslessly into a .mov or .mkv file with libavcodec and libavformat.
 * Open looks the format up in a table of pixel layouts, sets up encoder and muxer and creates the
 * partial file. Write then repacks each picture into one reused frame and passes it to Encode,
 * which moves finished packets on to the muxer. Finish drains the encoder and closes the file, and
 * Commit renames it, so the calls must come in that order. All of this lives in State, whose
 * destructor frees a half-opened writer as well as a complete one.
 */
#include "VideoFile.h"

#include "Interrupt.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Where each channel of a pixel goes in the encoder's packed pixel format.
struct ByteLayout {
  // The positions index bytes within one pixel of `bytes` length, so 0x80FF4020 becomes 80 FF 40
  // 20 in the ARGB layout and 20 40 FF 80 in the BGRA one.
  AVPixelFormat format;
  int bytes;  // per pixel
  int alpha, red, green, blue;  // byte positions; -1: not stored
};

struct FormatEntry {
  VideoFormat format;
  ByteLayout withAlpha;  // the frame itself
  ByteLayout opaque;     // fill and key
};

// Both codecs are lossless for these formats, so a decoded frame is the composed one word for word.
const FormatEntry kFormats[] = {
    {{".mov", "mov", "qtrle", "QuickTime Animation, 32-bit ARGB"},
     {AV_PIX_FMT_ARGB, 4, 0, 1, 2, 3},
     {AV_PIX_FMT_RGB24, 3, -1, 0, 1, 2}},
    {{".mkv", "matroska", "ffv1", "FFV1 with alpha"},
     {AV_PIX_FMT_BGRA, 4, 3, 2, 1, 0},
     {AV_PIX_FMT_BGR0, 4, 3, 2, 1, 0}},
};

// A rate is found by its exact text, so "29.97" matches and "30000/1001" does not.
const FrameRate kRates[] = {{"25", 25, 1}, {"29.97", 30000, 1001}, {"50", 50, 1}, {"59.94", 60000, 1001}};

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

}  // namespace

const VideoFormat* VideoFormatOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "out.d/clip" has its dot at 3 and its slash
  // at 5, so it has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  const std::string extension = Lower(path.substr(dot));
  for (const FormatEntry& entry : kFormats)
    if (extension == entry.format.extension) return &entry.format;
  return nullptr;
}

std::string VideoFormatsOffered() {
  std::string text;
  for (const FormatEntry& entry : kFormats) {
    if (!text.empty()) text += " or ";
    text += std::string("'") + entry.format.extension + "' (" + entry.format.description + ")";
  }
  return text;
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

// Everything one output owns. Pointers stay null until Open reaches them, and the FFmpeg free
// functions accept null.
struct VideoWriter::State {
  std::string path, partial;
  std::unique_ptr<WrittenFile> written;  // names the partial file to the interrupt handler
  VideoPicture picture = VideoPicture::kColourAndAlpha;
  ByteLayout layout{};
  AVFormatContext* muxer = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Counted in ticks of the encoder's time base, one tick a frame.
  int64_t nextPts = 0;
  bool committed = false;

  ~State() {
    // The file is closed first because its handle hangs on the muxer, which is freed below.
    // Members are destroyed after this body, so `written` still names the partial file while it is
    // removed.
    CloseFile();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avformat_free_context(muxer);
    if (!committed && !partial.empty()) std::remove(partial.c_str());
  }
  // avio_closep sets the handle to null, so the call from the destructor after Finish does nothing
  // and returns 0.
  int CloseFile() { return muxer && muxer->pb ? avio_closep(&muxer->pb) : 0; }
};

// These are defined here rather than in the header because unique_ptr needs the complete State to
// destroy it.
VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;
VideoWriter::VideoWriter(VideoWriter&&) noexcept = default;
VideoWriter& VideoWriter::operator=(VideoWriter&&) noexcept = default;

bool VideoWriter::Open(const std::string& path, const VideoFormat& format, VideoPicture picture, int width,
                       int height, const FrameRate& rate, std::string& error) {
  const FormatEntry* entry = nullptr;
  // The entry is matched by address, so `format` must be the object VideoFormatOf returned, not a
  // copy of it.
  for (const FormatEntry& candidate : kFormats)
    if (&candidate.format == &format) entry = &candidate;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {  // found now, not after the whole encode
    error = std::strerror(EISDIR);
    return false;
  }
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  s.picture = picture;
  s.layout = picture == VideoPicture::kColourAndAlpha ? entry->withAlpha : entry->opaque;

  const AVCodec* codec = avcodec_find_encoder_by_name(format.codec);
  const AVOutputFormat* container = av_guess_format(format.container, nullptr, nullptr);
  if (!codec || !container) {
    error = std::string("this FFmpeg has no ") + (codec ? format.container : format.codec) + " support";
    return false;
  }
  const std::string partial = path + ".partial";
  // The container is passed explicitly because the name ends in ".partial", from which no muxer
  // could be inferred.
  int status = avformat_alloc_output_context2(&s.muxer, container, nullptr, partial.c_str());
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  s.stream = avformat_new_stream(s.muxer, nullptr);
  s.encoder = avcodec_alloc_context3(codec);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.stream || !s.encoder || !s.frame || !s.packet) {
    error = AvError(AVERROR(ENOMEM));
    return false;
  }
  AVCodecContext& e = *s.encoder;
  e.width = width;
  e.height = height;
  e.pix_fmt = s.layout.format;
  e.framerate = AVRational{rate.numerator, rate.denominator};
  // The reciprocal of the rate makes a tick last one frame: at 29.97 it is 1001/30000 s, and frame
  // n gets timestamp n.
  e.time_base = AVRational{rate.denominator, rate.numerator};
  e.sample_aspect_ratio = AVRational{1, 1};
  // Row 0 of a frame buffer is the picture's top line, so the even rows form the top field, and
  // the even field is composed as the earlier one: top field first, both fields in one frame.
  e.field_order = AV_FIELD_TT;
  if (codec->id == AV_CODEC_ID_FFV1) {
    e.level = 3;         // slices coded in parallel, each with its own checksum
    e.thread_count = 0;  // one thread a core
  }
  // This must be set before the encoder opens, since it decides whether the codec's setup data
  // goes into the container header or into the stream.
  if (container->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(s.encoder, codec, nullptr);
  if (status < 0) {
    error = std::string("the ") + format.codec + " encoder refuses the frames (" + AvError(status) + ")";
    return false;
  }
  // Copied after opening, when the encoder's parameters and setup data are final.
  status = avcodec_parameters_from_context(s.stream->codecpar, s.encoder);
  s.stream->time_base = e.time_base;
  s.stream->avg_frame_rate = e.framerate;
  s.frame->format = e.pix_fmt;
  s.frame->width = width;
  s.frame->height = height;
  // The buffer is sized from the format, width and height set just above; the test keeps an
  // earlier error from being overwritten.
  if (status >= 0) status = av_frame_get_buffer(s.frame, 0);
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  status = avio_open(&s.muxer->pb, partial.c_str(), AVIO_FLAG_WRITE);
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  s.partial = partial;  // from here on the file is ours to remove
  s.written = std::make_unique<WrittenFile>(partial);
  status = avformat_write_header(s.muxer, nullptr);
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  return true;
}

bool VideoWriter::Write(const KQBuffer& image, std::string& error) {
  State& s = *state_;
  const int status = av_frame_make_writable(s.frame);  // the encoder may still hold the last one
  if (status < 0) {
    error = AvError(status);
    return false;
  }
  const ByteLayout& l = s.layout;
  for (int y = 0; y < image.m_nHeight; ++y) {
    // m_nPitch counts pixels, while linesize counts bytes and may include padding, so both row
    // starts are computed rather than carried over from the row before.
    const DWORD* in = image.m_pBits + static_cast<size_t>(y) * image.m_nPitch;
    uint8_t* out = s.frame->data[0] + static_cast<ptrdiff_t>(y) * s.frame->linesize[0];
    for (int x = 0; x < image.m_nWidth; ++x, out += l.bytes) {
      const DWORD p = in[x];
      const uint8_t alpha = static_cast<uint8_t>(p >> 24);
      if (s.picture == VideoPicture::kKey) {
        out[l.red] = out[l.green] = out[l.blue] = alpha;
      } else {
        out[l.red] = static_cast<uint8_t>(p >> 16);
        out[l.green] = static_cast<uint8_t>(p >> 8);
        out[l.blue] = static_cast<uint8_t>(p);
      }
      // Fill and key are opaque, so where their layout has a fourth byte it is set to 0xFF; RGB24
      // has none.
      if (l.alpha >= 0) out[l.alpha] = s.picture == VideoPicture::kColourAndAlpha ? alpha : 0xFF;
    }
  }
  s.frame->pts = s.nextPts++;
  s.frame->interlaced_frame = 1;
  s.frame->top_field_first = 1;
  return Encode(false, error);
}

bool VideoWriter::Encode(bool draining, std::string& error) {
  State& s = *state_;
  // A null frame tells the encoder that no more will come; after that it accepts no further
  // frames.
  int status = avcodec_send_frame(s.encoder, draining ? nullptr : s.frame);
  while (status >= 0) {
    status = avcodec_receive_packet(s.encoder, s.packet);
    // Both are normal ends: EAGAIN means the encoder wants another frame, EOF that it is fully
    // drained. One frame may yield no packet or several.
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) break;
    // avformat_write_header may have replaced the stream's time base with one the container
    // prefers.
    av_packet_rescale_ts(s.packet, s.encoder->time_base, s.stream->time_base);
    s.packet->stream_index = s.stream->index;
    status = av_interleaved_write_frame(s.muxer, s.packet);  // takes the packet's data
  }
  error = AvError(status);
  return false;
}

bool VideoWriter::Finish(std::string& error) {
  State& s = *state_;
  if (!Encode(true, error)) return false;
  int status = av_write_trailer(s.muxer);
  const int closed = s.CloseFile();  // the last buffered bytes reach the file here
  // The file is closed even when the trailer failed, but the trailer's error is the one reported.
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
