// Stream conversion of the ACM-shaped codec service: libavcodec (IMA and MS ADPCM: decoders of
// our own) decodes the source block, libswresample brings it to the destination's rate, channels
// and sample size where it differs.
//
// FFmpeg writes diagnostics of its own. While a conversion runs, the calling thread's messages
// are dropped by a log callback that hands every other thread's messages to FFmpeg's default
// one. (FFmpeg offers no way to read the callback in place, so one that the process installed
// before the first conversion gives way to the default one.) Some decoders log without a
// context, hence the callback; the contexts made here also carry a log-level offset that puts
// their messages below any level FFmpeg prints (levels are kept in 8 bits: fatal to trace,
// 8 to 56, become 198 to 246), which keeps them quiet under a callback the process installs.
#include "platform/audio/acm_drivers.h"

#include <KQCommon/platform/DSound.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstdint>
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
constexpr WORD kMaxBlockAlign = 0x8000;
constexpr size_t kPcmPacketFrames = 4096;

// How a source format is decoded; codec AV_CODEC_ID_NONE when it cannot be.
struct Decoding {
  AVCodecID codec = AV_CODEC_ID_NONE;
  bool parsed = false;   // packets are found by the codec's parser (MPEG audio)
  bool own = false;      // decoded here rather than by libavcodec (IMA and MS ADPCM)
  size_t packetBytes = 0;  // otherwise the source is cut into packets of this size
};

// Sources are taken at the rates a sound buffer plays, and decoded at their own rate.
Decoding DecodingOf(const WAVEFORMATEX& f) {
  Decoding d;
  const WORD ch = f.nChannels;
  const bool plain = f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  if (ch < 1 || ch > (plain ? kMaxPlainChannels : 2) || f.nSamplesPerSec < DSBFREQUENCY_MIN ||
      f.nSamplesPerSec > DSBFREQUENCY_MAX) {
    return d;
  }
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
      d.own = true;
      d.packetBytes = f.nBlockAlign;
      return d;
    case WAVE_FORMAT_ADPCM:
      if (bits != 4 || f.nBlockAlign < 7 * ch || f.nBlockAlign > kMaxBlockAlign) return d;
      d.codec = AV_CODEC_ID_ADPCM_MS;
      d.own = true;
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
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= kMaxPlainChannels &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX &&
         f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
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
// Planes made by av_samples_alloc_array_and_samples: the samples, then the array of planes.
struct SamplesDeleter {
  void operator()(uint8_t** planes) const {
    av_freep(&planes[0]);
    av_freep(&planes);
  }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

// IMA ADPCM as the published algorithm decodes it: each nibble adds step>>3 and the shifted
// steps its bits select, as sox does too. (libavcodec rounds the sum as ((2n+1)*step)>>3
// instead, up to tens of units away.)
constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexChanges[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int predictor;
  int index;
};

int16_t ImaSample(ImaChannel& c, unsigned nibble) {
  const int step = kImaSteps[c.index];
  int diff = step >> 3;
  if (nibble & 4) diff += step;
  if (nibble & 2) diff += step >> 1;
  if (nibble & 1) diff += step >> 2;
  c.predictor = std::clamp(c.predictor + ((nibble & 8) ? -diff : diff), -32768, 32767);
  c.index = std::clamp(c.index + kImaIndexChanges[nibble & 7], 0, 88);
  return static_cast<int16_t>(c.predictor);
}

// Decodes one block (the last one may be short) into interleaved 16-bit samples. A block
// starts with a 4-byte header a channel (first sample, step index, a reserved byte), then
// groups of 4 bytes a channel, 8 samples each, low nibble first. A step index beyond the table
// (a damaged header) is taken as its last entry: the block still holds its samples, and
// dropping it would pull every later sample earlier. False when the block is shorter than its
// headers.
bool DecodeImaBlock(const BYTE* block, size_t size, int channels, std::vector<int16_t>& out) {
  const size_t groupBytes = 4 * static_cast<size_t>(channels);
  if (size < groupBytes) return false;
  ImaChannel state[2];
  for (int c = 0; c < channels; ++c) {
    const BYTE* h = block + 4 * c;
    state[c].predictor = static_cast<int16_t>(h[0] | h[1] << 8);
    state[c].index = std::min<int>(h[2], 88);
  }
  const size_t groups = (size - groupBytes) / groupBytes;
  out.resize((1 + groups * 8) * channels);
  for (int c = 0; c < channels; ++c) out[c] = static_cast<int16_t>(state[c].predictor);
  for (size_t g = 0; g < groups; ++g) {
    const BYTE* group = block + groupBytes * (g + 1);
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < 8; ++i) {
        const unsigned nibble = (group[4 * c + i / 2] >> (4 * (i & 1))) & 0xF;
        out[(1 + g * 8 + i) * channels + c] = ImaSample(state[c], nibble);
      }
    }
  }
  return true;
}

// MS ADPCM as its published reference decoder (and sox) decode it: the prediction is
// (s1 * c1 + s2 * c2) >> 8, an arithmetic shift (libavcodec divides, which rounds negative
// predictions the other way).
constexpr int kMsAdpcmAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                        768, 614, 512, 409, 307, 230, 230, 230};
constexpr int16_t kMsAdpcmStandardCoefficients[7][2] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

struct MsAdpcmChannel {
  int coef1, coef2;
  int delta;
  int sample1, sample2;
};

// The step a damaged block may grow to: large enough never to be reached by encoded sound,
// small enough for the arithmetic below to stay within 32 bits.
constexpr int kMsAdpcmMaxDelta = INT32_MAX / 768;

int16_t MsAdpcmSample(MsAdpcmChannel& c, unsigned nibble) {
  const int signedNibble = nibble >= 8 ? static_cast<int>(nibble) - 16 : static_cast<int>(nibble);
  const int64_t predicted =
      (static_cast<int64_t>(c.sample1) * c.coef1 + static_cast<int64_t>(c.sample2) * c.coef2) >> 8;
  const int sample = static_cast<int>(
      std::clamp<int64_t>(predicted + static_cast<int64_t>(signedNibble) * c.delta, -32768, 32767));
  c.sample2 = c.sample1;
  c.sample1 = sample;
  c.delta = std::clamp((kMsAdpcmAdaptation[nibble] * c.delta) >> 8, 16, kMsAdpcmMaxDelta);
  return static_cast<int16_t>(sample);
}

// The predictor pairs of an MS ADPCM format: those its extra bytes carry (after the samples a
// block holds and their count), or the standard seven when it carries none.
std::vector<std::array<int, 2>> MsAdpcmCoefficients(const std::vector<BYTE>& extra) {
  std::vector<std::array<int, 2>> pairs;
  if (extra.size() >= 4) {
    const size_t count = std::min<size_t>(extra[2] | extra[3] << 8, (extra.size() - 4) / 4);
    for (size_t i = 0; i < count; ++i) {
      const BYTE* p = extra.data() + 4 + 4 * i;
      pairs.push_back({static_cast<int16_t>(p[0] | p[1] << 8), static_cast<int16_t>(p[2] | p[3] << 8)});
    }
  }
  if (pairs.empty()) {
    for (const auto& c : kMsAdpcmStandardCoefficients) pairs.push_back({c[0], c[1]});
  }
  return pairs;
}

// Decodes one block (the last one may be short) into interleaved 16-bit samples. The header
// holds for each channel in turn the predictor index, then the deltas, the first and the
// second previous samples (16 bits each); the two previous samples come out first, then one
// nibble a sample, high nibble first, channels interleaved. A predictor index the format does
// not have (a damaged header) is taken as the first pair, as libsndfile takes it, so that the
// block keeps its samples and its time. False when the block is shorter than its header.
bool DecodeMsAdpcmBlock(const BYTE* block, size_t size, int channels,
                        const std::vector<std::array<int, 2>>& coefficients,
                        std::vector<int16_t>& out) {
  const size_t headerBytes = 7 * static_cast<size_t>(channels);
  if (size < headerBytes) return false;
  MsAdpcmChannel state[2];
  auto read16 = [&](size_t at) { return static_cast<int16_t>(block[at] | block[at + 1] << 8); };
  for (int c = 0; c < channels; ++c) {
    const size_t predictor = block[c] < coefficients.size() ? block[c] : 0;
    state[c].coef1 = coefficients[predictor][0];
    state[c].coef2 = coefficients[predictor][1];
    state[c].delta = read16(channels + 2 * c);
    state[c].sample1 = read16(3 * channels + 2 * c);
    state[c].sample2 = read16(5 * channels + 2 * c);
  }
  const size_t nibbles = (size - headerBytes) * 2 / channels * channels;
  out.resize(2 * channels + nibbles);
  for (int c = 0; c < channels; ++c) {
    out[c] = static_cast<int16_t>(state[c].sample2);
    out[channels + c] = static_cast<int16_t>(state[c].sample1);
  }
  for (size_t i = 0; i < nibbles; ++i) {
    const BYTE byte = block[headerBytes + i / 2];
    const unsigned nibble = (i & 1) ? byte & 0xF : byte >> 4;
    out[2 * channels + i] = MsAdpcmSample(state[i % channels], nibble);
  }
  return true;
}

// Errors of a decoder that mean the data is damaged: that packet is skipped and the rest of the
// sound still plays. Any other error (memory ran out) fails the conversion.
bool IsInvalidData(int error) {
  return error == AVERROR_INVALIDDATA || error == AVERROR_PATCHWELCOME || error == AVERROR(EINVAL);
}

MMRESULT FailureOf(int error) {
  return error == AVERROR(ENOMEM) ? MMSYSERR_NOMEM : MMSYSERR_ERROR;
}

class Stream {
 public:
  Stream(const WAVEFORMATEX& source, const BYTE* extra, const WAVEFORMATEX& destination,
         const Decoding& decoding)
      : m_source(source), m_extra(extra, extra + source.cbSize), m_destination(destination),
        m_decoding(decoding) {}

  // A decoder for the source format, or null; *error then says why: AVERROR(ENOMEM) when memory
  // ran out, another error when libavcodec refuses the format.
  CodecContext OpenDecoder(int* error = nullptr) const {
    int ignored;
    int& why = error ? *error : ignored;
    why = AVERROR_DECODER_NOT_FOUND;
    const AVCodec* codec = avcodec_find_decoder(m_decoding.codec);
    if (!codec) return nullptr;
    why = AVERROR(ENOMEM);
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
    why = avcodec_open2(ctx.get(), codec, nullptr);
    if (why < 0) return nullptr;
    return ctx;
  }

  bool DecodedHere() const { return m_decoding.own; }

  // Decodes one whole source block and queues its PCM. ACMERR_NOTPOSSIBLE when nothing could
  // be decoded from a non-empty source; MMSYSERR_NOMEM or MMSYSERR_ERROR when the decoder or
  // the converter failed, and nothing is queued then.
  MMRESULT Decode(const BYTE* data, size_t size);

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
  class Output;

  MMRESULT DecodeAdpcm(const BYTE* data, size_t size, Output& output) const;
  MMRESULT DecodeWithCodec(const BYTE* data, size_t size, Output& output) const;

  WAVEFORMATEX m_source;
  std::vector<BYTE> m_extra;
  WAVEFORMATEX m_destination;
  Decoding m_decoding;
  std::vector<BYTE> m_pending;  // converted bytes not yet delivered
  size_t m_delivered = 0;
};

// A decoded sample as the destination's 16-bit or 8-bit value, by the formulas libswresample
// uses for a sample format alone (the same sound whether or not it is also resampled). Floats
// round to nearest; those beyond full scale end at the nearer limit (where libswresample's
// rounding overflows, far beyond it), NaN at the lowest value.
template <class Float>
long RoundWithin(Float v, long lowest, long highest) {
  if (!(v > lowest)) return lowest;
  if (v >= highest) return highest;
  return std::lrint(v);
}

template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

int16_t ToS16(const uint8_t* p, AVSampleFormat packed) {
  switch (packed) {
    case AV_SAMPLE_FMT_U8: return static_cast<int16_t>((*p - 0x80) * 256);
    case AV_SAMPLE_FMT_S16: return Load<int16_t>(p);
    case AV_SAMPLE_FMT_S32: return static_cast<int16_t>(Load<int32_t>(p) >> 16);
    case AV_SAMPLE_FMT_S64: return static_cast<int16_t>(Load<int64_t>(p) >> 48);
    case AV_SAMPLE_FMT_FLT:
      return static_cast<int16_t>(RoundWithin(Load<float>(p) * 32768.0f, -32768, 32767));
    default:
      return static_cast<int16_t>(RoundWithin(Load<double>(p) * 32768.0, -32768, 32767));
  }
}

uint8_t ToU8(const uint8_t* p, AVSampleFormat packed) {
  switch (packed) {
    case AV_SAMPLE_FMT_U8: return *p;
    case AV_SAMPLE_FMT_S16: return static_cast<uint8_t>((Load<int16_t>(p) >> 8) + 0x80);
    case AV_SAMPLE_FMT_S32: return static_cast<uint8_t>((Load<int32_t>(p) >> 24) + 0x80);
    case AV_SAMPLE_FMT_S64: return static_cast<uint8_t>((Load<int64_t>(p) >> 56) + 0x80);
    case AV_SAMPLE_FMT_FLT:
      return static_cast<uint8_t>(RoundWithin(Load<float>(p) * 128.0f, -128, 127) + 0x80);
    default:
      return static_cast<uint8_t>(RoundWithin(Load<double>(p) * 128.0, -128, 127) + 0x80);
  }
}

// Brings decoded samples to the destination format: converted here where they already have its
// rate and channels, through libswresample otherwise. (libswresample 5.1 does not check the one
// allocation of a context that would only change the sample format: when it fails, swr_init
// still succeeds, swr_is_initialized says so too, and the first swr_convert divides by zero.
// Such a context is never made here.) The converter follows format changes inside the stream
// (an MPEG audio stream may change rate or channels from frame to frame); each run through it
// yields round(input frames x rate ratio) frames, its filter drained to the end, so that the
// tail of a short block is not lost.
class Stream::Output {
 public:
  Output(const WAVEFORMATEX& destination, std::vector<BYTE>& out)
      : m_destination(destination), m_out(out) {
    av_channel_layout_default(&m_outLayout, destination.nChannels);
    m_outFormat = destination.wBitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
  }
  ~Output() {
    av_channel_layout_uninit(&m_inLayout);
    av_channel_layout_uninit(&m_outLayout);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // False when the conversion failed; Error() then tells why.
  bool Feed(const AVFrame& frame) {
    return Feed(frame.extended_data, frame.nb_samples, frame.sample_rate,
                static_cast<AVSampleFormat>(frame.format), frame.ch_layout.nb_channels);
  }
  bool Feed(const uint8_t* const* planes, int samples, int rate, AVSampleFormat format,
            int channels) {
    if (m_error) return false;
    if (samples <= 0 || rate <= 0 || channels < 1 || channels > 8) return true;  // nothing to play
    if (format <= AV_SAMPLE_FMT_NONE || format >= AV_SAMPLE_FMT_NB) return Fail(AVERROR_BUG);
    if (rate == static_cast<int>(m_destination.nSamplesPerSec) &&
        channels == m_destination.nChannels) {
      if (!Drain()) return false;  // what the converter holds comes first
      Append(planes, samples, format, channels);
      return true;
    }
    if (!m_swr || rate != m_inRate || format != m_inFormat || channels != m_inLayout.nb_channels) {
      if (!Drain() || !Reconfigure(rate, format, channels)) return false;
    }
    m_inFrames += samples;
    return Run(const_cast<const uint8_t**>(planes), samples);
  }

  // Delivers what the converter still holds.
  bool Finish() { return !m_error && Drain(); }

  int Error() const { return m_error; }

 private:
  // Appends samples frames of the destination's rate and channels, in any plain sample format.
  void Append(const uint8_t* const* planes, int samples, AVSampleFormat format, int channels) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    const size_t frames = static_cast<size_t>(samples);
    const size_t before = m_out.size();
    m_out.resize(before + frames * m_destination.nBlockAlign);
    uint8_t* out = m_out.data() + before;
    if (packed == m_outFormat && (channels == 1 || !av_sample_fmt_is_planar(format))) {
      std::memcpy(out, planes[0], frames * m_destination.nBlockAlign);
      return;
    }
    const size_t bytes = static_cast<size_t>(av_get_bytes_per_sample(format));
    const bool planar = av_sample_fmt_is_planar(format);
    const bool toU8 = m_outFormat == AV_SAMPLE_FMT_U8;
    for (size_t i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) {
        const uint8_t* in = planar ? planes[c] + i * bytes : planes[0] + (i * channels + c) * bytes;
        if (toU8) {
          *out++ = ToU8(in, packed);
        } else {
          const int16_t v = ToS16(in, packed);
          std::memcpy(out, &v, sizeof v);
          out += sizeof v;
        }
      }
    }
  }

  // Records why the conversion failed and drops the converter: nothing runs it again.
  bool Fail(int error) {
    m_error = error < 0 ? error : AVERROR(ENOMEM);
    m_swr.reset();
    return false;
  }

  // A new converter for this input; none is kept unless every step of its set-up succeeded.
  bool Reconfigure(int rate, AVSampleFormat format, int channels) {
    m_swr.reset();
    av_channel_layout_uninit(&m_inLayout);
    av_channel_layout_default(&m_inLayout, channels);
    m_inRate = rate;
    m_inFormat = format;
    m_inFrames = 0;
    m_outFrames = 0;
    SwrContext* made = nullptr;
    int r = swr_alloc_set_opts2(&made, &m_outLayout, m_outFormat,
                                static_cast<int>(m_destination.nSamplesPerSec), &m_inLayout,
                                format, rate, kQuietLogOffset, nullptr);
    std::unique_ptr<SwrContext, SwrDeleter> swr(made);
    if (r < 0) return Fail(r);
    // Mono to stereo plays the one channel on both at full level; stereo to mono is the mean.
    const int outChannels = m_outLayout.nb_channels;
    if (channels != outChannels && channels <= 2) {
      const double monoToStereo[2] = {1.0, 1.0};
      const double stereoToMono[2] = {0.5, 0.5};
      r = swr_set_matrix(swr.get(), channels == 1 ? monoToStereo : stereoToMono, channels);
      if (r < 0) return Fail(r);
    }
    // Twice the default filter length: content close to the target's half rate (a sweep to
    // 98 % of it) lands within 33 dB of sox's resampler instead of 30. (libswresample's SoX
    // engine would come within 75 dB, but its output differs from run to run.)
    r = av_opt_set_int(swr.get(), "filter_size", 64, 0);
    if (r < 0) return Fail(r);
    r = swr_init(swr.get());
    if (r < 0) return Fail(r);
    m_swr = std::move(swr);
    return true;
  }

  // Converts samples frames of input (none: flush) and appends the output.
  bool Run(const uint8_t** in, int samples) {
    const size_t frameBytes = m_destination.nBlockAlign;
    for (;;) {
      int room = swr_get_out_samples(m_swr.get(), samples);
      if (room < 0) return Fail(room);
      // Input is always handed over (the converter keeps what gives no output yet), and a
      // flush may yield more than the estimate says.
      room = std::max(room, 256);
      const size_t before = m_out.size();
      m_out.resize(before + static_cast<size_t>(room) * frameBytes);
      uint8_t* dst = m_out.data() + before;
      const int got = swr_convert(m_swr.get(), &dst, room, in, samples);
      m_out.resize(before + static_cast<size_t>(got > 0 ? got : 0) * frameBytes);
      if (got < 0) return Fail(got);
      m_outFrames += got;
      if (in || got == 0) return true;
    }
  }

  // Pushes the end of the sound through the resampler's filter with silence, flushes, and
  // keeps exactly round(input frames x rate ratio) frames of this run (at least one).
  bool Drain() {
    if (!m_swr) return true;
    const int outRate = static_cast<int>(m_destination.nSamplesPerSec);
    // At least one frame: a sound shorter than a frame of the target is still a sound.
    const int64_t expected = std::max<int64_t>(
        m_inFrames > 0, av_rescale_rnd(m_inFrames, outRate, m_inRate, AV_ROUND_NEAR_INF));
    if (m_inRate != outRate && m_inFrames > 0) {
      // Silence follows the sound until the converter has given every frame that the sound
      // reaches: each of those has then seen the whole filter.
      const int silence = 256 + 64 * (m_inRate / outRate + 1);
      uint8_t** planes = nullptr;
      const int r = av_samples_alloc_array_and_samples(&planes, nullptr, m_inLayout.nb_channels,
                                                       silence, m_inFormat, 0);
      if (r < 0) return Fail(r);
      const std::unique_ptr<uint8_t*, SamplesDeleter> owned(planes);  // Run may throw
      av_samples_set_silence(planes, 0, silence, m_inLayout.nb_channels, m_inFormat);
      bool ran = true;
      for (int i = 0; ran && m_outFrames < expected && i < 64; ++i) {
        ran = Run(const_cast<const uint8_t**>(planes), silence);
      }
      if (!ran) return false;
    }
    if (!Run(nullptr, 0)) return false;
    if (m_outFrames > expected) {
      m_out.resize(m_out.size() -
                   static_cast<size_t>(m_outFrames - expected) * m_destination.nBlockAlign);
    }
    m_swr.reset();
    m_inFrames = 0;
    m_outFrames = 0;
    return true;
  }

  const WAVEFORMATEX& m_destination;
  std::vector<BYTE>& m_out;
  AVChannelLayout m_outLayout{};
  AVSampleFormat m_outFormat;
  AVChannelLayout m_inLayout{};
  int m_inRate = 0;
  AVSampleFormat m_inFormat = AV_SAMPLE_FMT_NONE;
  int64_t m_inFrames = 0;   // fed into the current run of the converter
  int64_t m_outFrames = 0;  // produced by it
  int m_error = 0;
  std::unique_ptr<SwrContext, SwrDeleter> m_swr;
};

MMRESULT Stream::DecodeAdpcm(const BYTE* data, size_t size, Output& output) const {
  const int channels = m_source.nChannels;
  const bool ima = m_source.wFormatTag == WAVE_FORMAT_IMA_ADPCM;
  const std::vector<std::array<int, 2>> coefficients =
      ima ? std::vector<std::array<int, 2>>{} : MsAdpcmCoefficients(m_extra);
  std::vector<int16_t> samples;
  for (size_t at = 0; at < size; at += m_decoding.packetBytes) {
    const size_t n = std::min(m_decoding.packetBytes, size - at);
    if (ima ? !DecodeImaBlock(data + at, n, channels, samples)
            : !DecodeMsAdpcmBlock(data + at, n, channels, coefficients, samples)) {
      continue;  // damaged: skipped
    }
    const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(samples.data())};
    if (!output.Feed(planes, static_cast<int>(samples.size() / channels),
                     static_cast<int>(m_source.nSamplesPerSec), AV_SAMPLE_FMT_S16, channels)) {
      return FailureOf(output.Error());
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT Stream::DecodeWithCodec(const BYTE* data, size_t size, Output& output) const {
  QuietScope quiet;
  CodecContext ctx = OpenDecoder();
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  // The stream opened a decoder of this format before: failing now is lack of memory.
  if (!ctx || !frame || !packet) return MMSYSERR_NOMEM;
  std::unique_ptr<AVCodecParserContext, ParserDeleter> parser;
  if (m_decoding.parsed) {
    parser.reset(av_parser_init(m_decoding.codec));
    if (!parser) return MMSYSERR_NOMEM;
  }
  int failure = 0;  // the error that ends the conversion

  auto receive = [&] {
    while (!failure) {
      const int r = avcodec_receive_frame(ctx.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) {
        if (!IsInvalidData(r)) failure = r;
        return;
      }
      if (!output.Feed(*frame)) failure = output.Error();
      av_frame_unref(frame.get());
    }
  };
  auto send = [&](const uint8_t* p, size_t n) {
    int r = av_new_packet(packet.get(), static_cast<int>(n));
    if (r < 0) {
      failure = r;
      return;
    }
    std::memcpy(packet->data, p, n);
    r = avcodec_send_packet(ctx.get(), packet.get());
    av_packet_unref(packet.get());
    if (r < 0 && !IsInvalidData(r)) {
      failure = r;
      return;
    }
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
      if (used < 0) {
        failure = used;
        break;
      }
      if (used == 0 && chunk > 0 && foundSize == 0) break;
      p += used;
      left -= static_cast<size_t>(used);
      if (foundSize > 0) send(found, static_cast<size_t>(foundSize));
      if (failure || (chunk == 0 && foundSize == 0)) break;  // an empty call drains the parser
    }
  } else {
    for (size_t at = 0; !failure && at < size; at += m_decoding.packetBytes) {
      send(data + at, std::min(m_decoding.packetBytes, size - at));
    }
  }
  if (!failure) {
    const int r = avcodec_send_packet(ctx.get(), nullptr);
    if (r < 0 && r != AVERROR_EOF) {
      failure = r;
    } else {
      receive();
    }
  }
  return failure ? FailureOf(failure) : MMSYSERR_NOERROR;
}

MMRESULT Stream::Decode(const BYTE* data, size_t size) {
  if (size == 0) return MMSYSERR_NOERROR;
  const size_t before = m_pending.size();
  MMRESULT result;
  try {
    Output output(m_destination, m_pending);
    result = m_decoding.own ? DecodeAdpcm(data, size, output) : DecodeWithCodec(data, size, output);
    if (result == MMSYSERR_NOERROR && !output.Finish()) result = FailureOf(output.Error());
  } catch (const std::bad_alloc&) {
    result = MMSYSERR_NOMEM;
  }
  if (result != MMSYSERR_NOERROR) {
    m_pending.resize(before);
    return result;
  }
  return m_pending.size() > before ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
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
    int error = 0;
    if (!s->DecodedHere() && !s->OpenDecoder(&error)) {
      return error == AVERROR(ENOMEM) ? MMSYSERR_NOMEM : ACMERR_NOTPOSSIBLE;
    }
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
  const MMRESULT result = s->Decode(header->pbSrc, header->cbSrcLength);
  header->cbSrcLengthUsed = header->cbSrcLength;
  header->cbDstLengthUsed = s->Deliver(header->pbDst, header->cbDstLength);
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
  return result;
}
