// Stream conversion of the ACM-shaped codec service: libavcodec decodes the source block,
// libswresample brings it to the destination's rate, channels and sample size.
//
// FFmpeg writes diagnostics of its own. While a conversion runs, the calling thread's messages
// are dropped by a log callback that hands every other thread's messages to FFmpeg's default
// one. (FFmpeg offers no way to read the callback in place, so one that the process installed
// before the first conversion gives way to the default one.) Some decoders log without a
// context, hence the callback; the contexts made here also carry a log-level offset that puts
// their messages below any level FFmpeg prints (levels are kept in 8 bits: fatal to trace,
// 8 to 56, become 198 to 246), which keeps them quiet under a callback the process installs.
#include "platform/acm_drivers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

constexpr int kQuietLogOffset = 190;

thread_local int t_converting = 0;

void LogUnlessConverting(void* context, int level, const char* format, va_list args) {
  if (!t_converting) av_log_default_callback(context, level, format, args);
}

// FFmpeg's log callback, installed at the first conversion. FFmpeg may outlive this library (a
// host that links it too), so unloading the library hands FFmpeg its default callback back;
// otherwise the host's next FFmpeg message would call into unmapped code.
class LogCallback {
 public:
  void Install() {
    std::call_once(installed_, [this] {
      av_log_set_callback(LogUnlessConverting);
      active_ = true;
    });
  }
  ~LogCallback() {
    if (active_) av_log_set_callback(av_log_default_callback);
  }

 private:
  std::once_flag installed_;
  bool active_ = false;
};
LogCallback g_logCallback;

// Marks the calling thread as converting for the lifetime of the scope.
class QuietScope {
 public:
  QuietScope() {
    g_logCallback.Install();
    ++t_converting;
  }
  ~QuietScope() { --t_converting; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;
};
constexpr DWORD kMinRate = 1000;
constexpr DWORD kMaxRate = 192000;
constexpr WORD kMaxBlockAlign = 0x8000;
constexpr size_t kPcmPacketFrames = 4096;

// How a source format is decoded; codec AV_CODEC_ID_NONE when it cannot be.
struct Decoding {
  AVCodecID codec = AV_CODEC_ID_NONE;
  bool parsed = false;   // packets are found by the codec's parser (MPEG audio)
  size_t packetBytes = 0;  // otherwise the source is cut into packets of this size
};

Decoding DecodingOf(const WAVEFORMATEX& f) {
  Decoding d;
  const WORD ch = f.nChannels;
  if (ch < 1 || ch > 2 || f.nSamplesPerSec < kMinRate || f.nSamplesPerSec > kMaxRate) return d;
  const WORD bits = f.wBitsPerSample;
  const bool plainAlign = f.nBlockAlign == ch * bits / 8;
  switch (f.wFormatTag) {
    case WAVE_FORMAT_PCM:
      if (!plainAlign) return d;
      d.codec = bits == 8    ? AV_CODEC_ID_PCM_U8
                : bits == 16 ? AV_CODEC_ID_PCM_S16LE
                : bits == 24 ? AV_CODEC_ID_PCM_S24LE
                : bits == 32 ? AV_CODEC_ID_PCM_S32LE
                             : AV_CODEC_ID_NONE;
      break;
    case WAVE_FORMAT_IEEE_FLOAT:
      if (!plainAlign) return d;
      d.codec = bits == 32 ? AV_CODEC_ID_PCM_F32LE
                : bits == 64 ? AV_CODEC_ID_PCM_F64LE
                             : AV_CODEC_ID_NONE;
      break;
    case WAVE_FORMAT_ALAW:
    case WAVE_FORMAT_MULAW:
      if (bits != 8 || !plainAlign) return d;
      d.codec = f.wFormatTag == WAVE_FORMAT_ALAW ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW;
      break;
    case WAVE_FORMAT_IMA_ADPCM:
      // Blocks: a 4-byte header a channel, then 4-byte groups of each channel in turn.
      if (bits != 4 || f.nBlockAlign <= 4 * ch || f.nBlockAlign % (4 * ch) != 0 ||
          f.nBlockAlign > kMaxBlockAlign) {
        return d;
      }
      d.codec = AV_CODEC_ID_ADPCM_IMA_WAV;
      d.packetBytes = f.nBlockAlign;
      return d;
    case WAVE_FORMAT_ADPCM:
      if (bits != 4 || f.nBlockAlign < 7 * ch || f.nBlockAlign > kMaxBlockAlign) return d;
      d.codec = AV_CODEC_ID_ADPCM_MS;
      d.packetBytes = f.nBlockAlign;
      return d;
    case WAVE_FORMAT_GSM610:
      if (ch != 1 || f.nBlockAlign != 65) return d;
      d.codec = AV_CODEC_ID_GSM_MS;
      d.packetBytes = 65;
      return d;
    case WAVE_FORMAT_MPEGLAYER3:
      d.codec = AV_CODEC_ID_MP3;
      d.parsed = true;
      return d;
    default:
      return d;
  }
  d.packetBytes = kPcmPacketFrames * f.nBlockAlign;
  return d;
}

bool IsDestination(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= kMinRate &&
         f.nSamplesPerSec <= kMaxRate && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct ParserDeleter {
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

class Stream {
 public:
  Stream(const WAVEFORMATEX& source, const BYTE* extra, const WAVEFORMATEX& destination,
         const Decoding& decoding)
      : m_source(source), m_extra(extra, extra + source.cbSize), m_destination(destination),
        m_decoding(decoding) {}

  // A decoder for the source format, or null when libavcodec refuses it.
  CodecContext OpenDecoder() const {
    const AVCodec* codec = avcodec_find_decoder(m_decoding.codec);
    if (!codec) return nullptr;
    CodecContext ctx(avcodec_alloc_context3(codec));
    if (!ctx) return nullptr;
    ctx->log_level_offset = kQuietLogOffset;
    ctx->thread_count = 1;
    ctx->sample_rate = static_cast<int>(m_source.nSamplesPerSec);
    av_channel_layout_default(&ctx->ch_layout, m_source.nChannels);
    ctx->block_align = m_source.nBlockAlign;
    ctx->bits_per_coded_sample = m_source.wBitsPerSample;
    if (!m_extra.empty()) {
      ctx->extradata = static_cast<uint8_t*>(
          av_mallocz(m_extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!ctx->extradata) return nullptr;
      std::memcpy(ctx->extradata, m_extra.data(), m_extra.size());
      ctx->extradata_size = static_cast<int>(m_extra.size());
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
  }

  // Decodes one whole source block and queues its PCM; false when nothing could be decoded
  // from a non-empty source or memory ran out.
  bool Decode(const BYTE* data, size_t size);

  // Moves up to capacity queued bytes to out; returns the count.
  DWORD Deliver(BYTE* out, DWORD capacity) {
    const size_t available = m_pending.size() - m_delivered;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(available, capacity));
    if (n) std::memcpy(out, m_pending.data() + m_delivered, n);
    m_delivered += n;
    if (m_delivered == m_pending.size()) {
      m_pending.clear();
      m_delivered = 0;
    }
    return n;
  }

 private:
  class Resampler;

  WAVEFORMATEX m_source;
  std::vector<BYTE> m_extra;
  WAVEFORMATEX m_destination;
  Decoding m_decoding;
  std::vector<BYTE> m_pending;  // converted bytes not yet delivered
  size_t m_delivered = 0;
};

// Converts decoded frames to the destination format, following format changes inside the
// stream (an MPEG audio stream may change rate or channels from frame to frame).
class Stream::Resampler {
 public:
  explicit Resampler(const WAVEFORMATEX& destination) : m_destination(destination) {
    av_channel_layout_default(&m_outLayout, destination.nChannels);
    m_outFormat = destination.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  }
  ~Resampler() {
    av_channel_layout_uninit(&m_inLayout);
    av_channel_layout_uninit(&m_outLayout);
  }
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  bool Feed(const AVFrame& frame, std::vector<BYTE>& out) {
    const int channels = frame.ch_layout.nb_channels;
    if (frame.nb_samples <= 0 || frame.sample_rate <= 0 || channels < 1 || channels > 8) {
      return true;  // nothing to play in it
    }
    if (!m_swr || frame.sample_rate != m_inRate || frame.format != m_inFormat ||
        channels != m_inLayout.nb_channels) {
      if (!Flush(out) || !Reconfigure(frame)) return false;
    }
    return Convert(const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples, out);
  }

  // Delivers what the converter still holds.
  bool Flush(std::vector<BYTE>& out) { return !m_swr || Convert(nullptr, 0, out); }

 private:
  bool Reconfigure(const AVFrame& frame) {
    av_channel_layout_uninit(&m_inLayout);
    av_channel_layout_default(&m_inLayout, frame.ch_layout.nb_channels);
    m_inRate = frame.sample_rate;
    m_inFormat = frame.format;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &m_outLayout, m_outFormat,
                            static_cast<int>(m_destination.nSamplesPerSec), &m_inLayout,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate,
                            kQuietLogOffset, nullptr) < 0) {
      return false;
    }
    m_swr.reset(swr);
    // Mono to stereo plays the one channel on both at full level; stereo to mono is the mean.
    const int in = m_inLayout.nb_channels;
    const int outCh = m_outLayout.nb_channels;
    if (in != outCh && in <= 2) {
      const double monoToStereo[2] = {1.0, 1.0};
      const double stereoToMono[2] = {0.5, 0.5};
      if (swr_set_matrix(swr, in == 1 ? monoToStereo : stereoToMono, in) < 0) return false;
    }
    return swr_init(swr) >= 0;
  }

  bool Convert(const uint8_t** in, int samples, std::vector<BYTE>& out) {
    const size_t frameBytes = m_destination.nBlockAlign;
    for (;;) {
      const int room = swr_get_out_samples(m_swr.get(), samples);
      if (room < 0) return false;
      if (room == 0) return true;
      const size_t before = out.size();
      out.resize(before + static_cast<size_t>(room) * frameBytes);
      uint8_t* dst = out.data() + before;
      const int got = swr_convert(m_swr.get(), &dst, room, in, samples);
      out.resize(before + static_cast<size_t>(got > 0 ? got : 0) * frameBytes);
      if (got < 0) return false;
      if (in || got == 0) return true;  // input is taken at once; a flush runs until empty
    }
  }

  const WAVEFORMATEX& m_destination;
  AVChannelLayout m_outLayout{};
  AVSampleFormat m_outFormat;
  AVChannelLayout m_inLayout{};
  int m_inRate = 0;
  int m_inFormat = -1;
  std::unique_ptr<SwrContext, SwrDeleter> m_swr;
};

bool Stream::Decode(const BYTE* data, size_t size) {
  if (size == 0) return true;
  QuietScope quiet;
  CodecContext ctx = OpenDecoder();
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!ctx || !frame || !packet) return false;
  std::unique_ptr<AVCodecParserContext, ParserDeleter> parser;
  if (m_decoding.parsed) {
    parser.reset(av_parser_init(m_decoding.codec));
    if (!parser) return false;
  }
  Resampler resampler(m_destination);
  std::vector<BYTE>& out = m_pending;
  const size_t before = out.size();
  bool ok = true;

  auto receive = [&] {
    while (ok && avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
      ok = resampler.Feed(*frame, out);
      av_frame_unref(frame.get());
    }
  };
  // A packet that does not decode is skipped: the rest of the sound still plays.
  auto send = [&](const uint8_t* p, size_t n) {
    if (av_new_packet(packet.get(), static_cast<int>(n)) < 0) {
      ok = false;
      return;
    }
    std::memcpy(packet->data, p, n);
    avcodec_send_packet(ctx.get(), packet.get());
    av_packet_unref(packet.get());
    receive();
  };

  if (parser) {
    const uint8_t* p = data;
    size_t left = size;
    for (;;) {
      uint8_t* found = nullptr;
      int foundSize = 0;
      const int chunk = static_cast<int>(std::min<size_t>(left, 1 << 20));
      const int used = av_parser_parse2(parser.get(), ctx.get(), &found, &foundSize, p, chunk,
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0 || (used == 0 && chunk > 0 && foundSize == 0)) break;
      p += used;
      left -= static_cast<size_t>(used);
      if (foundSize > 0) send(found, static_cast<size_t>(foundSize));
      if (!ok || (chunk == 0 && foundSize == 0)) break;  // an empty call drains the parser
    }
  } else {
    for (size_t at = 0; ok && at < size; at += m_decoding.packetBytes) {
      send(data + at, std::min(m_decoding.packetBytes, size - at));
    }
  }
  if (ok && avcodec_send_packet(ctx.get(), nullptr) >= 0) receive();
  if (ok) ok = resampler.Flush(out);
  if (!ok) {
    out.resize(before);
    return false;
  }
  return out.size() > before;
}

std::mutex g_streamMutex;
std::set<const Stream*>& OpenStreams() {
  static std::set<const Stream*> open;
  return open;
}

Stream* StreamOf(HACMSTREAM handle) {
  Stream* stream = reinterpret_cast<Stream*>(handle);
  std::lock_guard<std::mutex> lock(g_streamMutex);
  return OpenStreams().count(stream) ? stream : nullptr;
}

bool IsHeaderValid(const ACMSTREAMHEADER* h) {
  return h && h->cbStruct >= sizeof(ACMSTREAMHEADER) && (h->pbSrc || h->cbSrcLength == 0) &&
         (h->pbDst || h->cbDstLength == 0);
}

}  // namespace

// Callbacks are refused, so the instance value that only a callback would receive is unused.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* destination, WAVEFILTER* filter, DWORD_PTR callback,
                       DWORD_PTR /*instance*/, DWORD flags) {
  const bool query = (flags & ACM_STREAMOPENF_QUERY) != 0;
  if (stream) *stream = nullptr;
  if (!source || !destination || (!stream && !query)) return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME)) return MMSYSERR_NOTSUPPORTED;
  if (filter || callback) return MMSYSERR_NOTSUPPORTED;
  WAVEFORMATEX src;
  WAVEFORMATEX dst;
  std::memcpy(&src, source, sizeof src);
  std::memcpy(&dst, destination, sizeof dst);
  if (src.wFormatTag == WAVE_FORMAT_PCM) src.cbSize = 0;  // PCM carries no extra bytes
  if (driver) {
    const AcmDriver* d = AcmDriverOfHandle(driver);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (d->tag != src.wFormatTag) return ACMERR_NOTPOSSIBLE;
  }
  const Decoding decoding = DecodingOf(src);
  if (decoding.codec == AV_CODEC_ID_NONE || !IsDestination(dst)) return ACMERR_NOTPOSSIBLE;
  QuietScope quiet;
  try {
    auto s = std::make_unique<Stream>(src, reinterpret_cast<const BYTE*>(source + 1), dst,
                                      decoding);
    if (!s->OpenDecoder()) return ACMERR_NOTPOSSIBLE;
    if (query) return MMSYSERR_NOERROR;
    std::lock_guard<std::mutex> lock(g_streamMutex);
    OpenStreams().insert(s.get());
    *stream = reinterpret_cast<HACMSTREAM>(s.release());
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags) {
  if (flags) return MMSYSERR_INVALFLAG;
  Stream* s = reinterpret_cast<Stream*>(stream);
  {
    std::lock_guard<std::mutex> lock(g_streamMutex);
    if (!OpenStreams().erase(s)) return MMSYSERR_INVALHANDLE;
  }
  delete s;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  if (!StreamOf(stream)) return MMSYSERR_INVALHANDLE;
  if (!IsHeaderValid(header)) return MMSYSERR_INVALPARAM;
  if (flags) return MMSYSERR_INVALFLAG;
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  if (!StreamOf(stream)) return MMSYSERR_INVALHANDLE;
  if (!IsHeaderValid(header)) return MMSYSERR_INVALPARAM;
  if (flags) return MMSYSERR_INVALFLAG;
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags) {
  Stream* s = StreamOf(stream);
  if (!s) return MMSYSERR_INVALHANDLE;
  if (!IsHeaderValid(header)) return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START |
                ACM_STREAMCONVERTF_END)) {
    return MMSYSERR_INVALFLAG;
  }
  if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
  header->cbSrcLengthUsed = 0;
  header->cbDstLengthUsed = 0;
  bool decoded;
  try {
    decoded = s->Decode(header->pbSrc, header->cbSrcLength);
  } catch (const std::bad_alloc&) {
    return MMSYSERR_NOMEM;
  }
  header->cbSrcLengthUsed = header->cbSrcLength;
  header->cbDstLengthUsed = s->Deliver(header->pbDst, header->cbDstLength);
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return decoded ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}
