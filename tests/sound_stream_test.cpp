// The codec service's streams: short blocks convert completely at every rate pair, a change of
// sample format alone gives what libswresample's own conversion gives, the ADPCM decoders follow
// the published algorithms sample for sample (checked against plain models on random blocks),
// and the format enumeration refuses records the way the platform does.
#include <KQCommon/platform/Acm.h>
#include <KQCommon/sound/WaveConvert.h>

#include <KQCommon/platform/Memory.h>

#include <gtest/gtest.h>

#include "sound_test_support.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

WAVEFORMATEX Pcm(WORD ch, DWORD rate, WORD bits = 16) {
  const WORD align = static_cast<WORD>(ch * bits / 8);
  return WAVEFORMATEX{WAVE_FORMAT_PCM, ch, rate, rate * align, align, bits, 0};
}

// Converts a whole block through one stream and collects everything the stream gives.
MMRESULT StreamConvert(const std::vector<BYTE>& format, const std::vector<BYTE>& source,
                       const WAVEFORMATEX& target, std::vector<BYTE>& out) {
  out.assign(source.size() * 16 + 4096, 0);
  return soundtest::ConvertThroughStream(reinterpret_cast<const WAVEFORMATEX*>(format.data()),
                                         source, target, out);
}

std::vector<BYTE> FormatBytes(const WAVEFORMATEX& f, const std::vector<BYTE>& extra = {}) {
  std::vector<BYTE> b(sizeof f + extra.size());
  std::memcpy(b.data(), &f, sizeof f);
  std::copy(extra.begin(), extra.end(), b.begin() + sizeof f);
  return b;
}

// A block of n frames converts to round(n x target rate / source rate) frames, give or take
// one, for every block size down to one frame: the resampler's filter is drained, so a click
// of a few milliseconds keeps its tail. A steady level stays at that level to the end.
TEST(SoundStream, ShortBlocksConvertCompletelyAtEveryRatePair) {
  const DWORD rates[] = {6000, 8000, 11025, 16000, 22050, 32000, 44100, 48000};
  const int sizes[] = {1, 2, 3, 7, 10, 31, 64, 100, 441, 0 /* 10 ms */, 4096};
  struct Channels {
    WORD in, out;
  };
  const Channels layouts[] = {{1, 1}, {2, 2}, {1, 2}};
  constexpr int16_t kLevel = 8000;
  for (DWORD from : rates) {
    for (DWORD to : rates) {
      if (to == 6000) continue;  // never a target: no driver lists it
      for (int size : sizes) {
        const int frames = size ? size : static_cast<int>(from / 100);
        for (const Channels& ch : layouts) {
          SCOPED_TRACE(testing::Message() << from << " -> " << to << " Hz, " << frames
                                          << " frames, " << ch.in << " -> " << ch.out);
          std::vector<BYTE> source(static_cast<size_t>(frames) * ch.in * 2);
          for (size_t i = 0; i < source.size(); i += 2) std::memcpy(&source[i], &kLevel, 2);
          std::vector<BYTE> out;
          ASSERT_EQ(StreamConvert(FormatBytes(Pcm(ch.in, from)), source, Pcm(ch.out, to), out),
                    MMSYSERR_NOERROR);
          const double expected = std::round(static_cast<double>(frames) * to / from);
          const std::vector<int16_t> got = soundtest::Samples(out.data(), out.size());
          const double outFrames = static_cast<double>(got.size()) / ch.out;
          EXPECT_NEAR(outFrames, expected, 1.0);
          if (frames >= 64) {
            // The last quarter, edge included, still carries the level (a lost tail would be
            // silent there).
            double sum = 0;
            const size_t first = got.size() * 3 / 4;
            for (size_t i = first; i < got.size(); ++i) sum += got[i];
            EXPECT_GT(sum / static_cast<double>(got.size() - first), 0.75 * kLevel);
          }
        }
      }
    }
  }
}

// Through the converter of the wave object: a click of one frame to 10 ms keeps its rate and
// every sample, at a rate the drivers list and at one they do not.
TEST(SoundStream, ShortClicksConvertCompletelyThroughTheConverter) {
  struct Case {
    DWORD rate;
    WORD channels;
    DWORD targetRate;
    WORD targetChannels;
  };
  const Case cases[] = {{6000, 1, 6000, 1},   {12000, 1, 12000, 1}, {24000, 2, 24000, 2},
                        {96000, 2, 96000, 2}, {8000, 1, 8000, 1},   {44100, 2, 44100, 2}};
  for (const Case& c : cases) {
    for (int frames : {1, 5, 0 /* 10 ms */}) {
      const int n = frames ? frames : static_cast<int>(c.rate / 100);
      SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << n << " frames");
      const WAVEFORMATEX alaw{WAVE_FORMAT_ALAW, c.channels, c.rate, c.rate * c.channels,
                              c.channels, 8, 0};
      std::vector<BYTE> data(static_cast<size_t>(n) * c.channels, 0x55 ^ 0x7F);
      CWaveConvert convert;
      BYTE* out = nullptr;
      DWORD outSize = 0;
      WAVEFORMATEX* target = nullptr;
      const int converted = convert.Convert(&alaw, data.data(), static_cast<DWORD>(data.size()),
                                            &out, &outSize, &target, WAVE_FORMAT_PCM);
      const KQOwned<BYTE[]> output(out);
      ASSERT_EQ(converted, 1);
      EXPECT_EQ(target->nSamplesPerSec, c.targetRate);
      EXPECT_EQ(target->nChannels, c.targetChannels);
      const double expected = std::round(static_cast<double>(n) * c.targetRate / c.rate);
      EXPECT_NEAR(outSize / (2.0 * c.targetChannels), expected, 1.0);
    }
  }
}

// The samples libswresample makes of frames of one sample format at the same rate and channels.
std::vector<BYTE> ResamplerLibraryConversion(const std::vector<BYTE>& in, AVSampleFormat from,
                                             int channels, int frames, AVSampleFormat to) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  SwrContext* swr = nullptr;
  std::vector<BYTE> out;
  // The plain form of libswresample's converters is the one to match: its vector forms differ
  // by processor (on 64-bit ARM the float converters truncate to fixed point before rounding,
  // which is a step off at some values).
  av_force_cpu_flags(0);
  const bool ready =
      swr_alloc_set_opts2(&swr, &layout, to, 22050, &layout, from, 22050, 0, nullptr) >= 0 &&
      swr_init(swr) >= 0;
  av_force_cpu_flags(-1);
  if (ready) {
    out.resize(static_cast<size_t>(frames) * channels * av_get_bytes_per_sample(to));
    uint8_t* dst = out.data();
    const uint8_t* src = in.data();
    const int got = swr_convert(swr, &dst, frames, &src, frames);
    out.resize(static_cast<size_t>(std::max(got, 0)) * channels * av_get_bytes_per_sample(to));
  }
  swr_free(&swr);
  return out;
}

// A change of sample format alone (the rate and channels are the target's) is made by this
// library; it must give what libswresample gives for it, for each plain source format, mono and
// stereo, to 8 and 16 bits, on random samples (floats up to a quarter beyond full scale, so
// that clipping is compared too).
TEST(SoundStream, SampleFormatChangesGiveWhatTheResamplerLibraryGives) {
  struct Source {
    WORD tag;
    WORD bits;
    AVSampleFormat decoded;  // what the decoder of the format hands on
  };
  const Source sources[] = {{WAVE_FORMAT_PCM, 8, AV_SAMPLE_FMT_U8},
                            {WAVE_FORMAT_PCM, 16, AV_SAMPLE_FMT_S16},
                            {WAVE_FORMAT_PCM, 24, AV_SAMPLE_FMT_S32},
                            {WAVE_FORMAT_PCM, 32, AV_SAMPLE_FMT_S32},
                            {WAVE_FORMAT_IEEE_FLOAT, 32, AV_SAMPLE_FMT_FLT},
                            {WAVE_FORMAT_IEEE_FLOAT, 64, AV_SAMPLE_FMT_DBL}};
  constexpr int kFrames = 1003;
  std::mt19937 random(20261225);
  std::uniform_real_distribution<double> level(-1.25, 1.25);
  for (const Source& src : sources) {
    for (WORD channels : {1, 2}) {
      for (WORD targetBits : {8, 16}) {
        SCOPED_TRACE(testing::Message() << "tag " << src.tag << ", " << src.bits << " bits, "
                                        << channels << " channels to " << targetBits << " bits");
        const size_t values = static_cast<size_t>(kFrames) * channels;
        std::vector<BYTE> data(values * src.bits / 8);
        std::vector<BYTE> decoded(values * av_get_bytes_per_sample(src.decoded));
        for (size_t i = 0; i < values; ++i) {
          BYTE* d = data.data() + i * src.bits / 8;
          BYTE* out = decoded.data() + i * av_get_bytes_per_sample(src.decoded);
          if (src.tag == WAVE_FORMAT_IEEE_FLOAT && src.bits == 32) {
            const float v = static_cast<float>(level(random));
            std::memcpy(d, &v, 4);
            std::memcpy(out, &v, 4);
          } else if (src.tag == WAVE_FORMAT_IEEE_FLOAT) {
            const double v = level(random);
            std::memcpy(d, &v, 8);
            std::memcpy(out, &v, 8);
          } else {
            for (int b = 0; b < src.bits / 8; ++b) d[b] = static_cast<BYTE>(random());
            // 24-bit samples reach the converter in the top three bytes of 32.
            const int shift = src.bits == 24 ? 1 : 0;
            std::memset(out, 0, av_get_bytes_per_sample(src.decoded));
            std::memcpy(out + shift, d, src.bits / 8);
          }
        }
        WAVEFORMATEX format = Pcm(channels, 22050, src.bits);
        format.wFormatTag = src.tag;
        std::vector<BYTE> converted(values * 2);
        ASSERT_EQ(soundtest::ConvertThroughStream(&format, data, Pcm(channels, 22050, targetBits),
                                                  converted),
                  MMSYSERR_NOERROR);
        const std::vector<BYTE> expected = ResamplerLibraryConversion(
            decoded, src.decoded, channels, kFrames,
            targetBits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16);
        ASSERT_EQ(expected.size(), values * targetBits / 8);
        EXPECT_TRUE(converted == expected);
      }
    }
  }
}

// Floats far beyond full scale end at the nearer limit. (libswresample 5.1 makes 0 of +-1e30
// and the opposite limit of +-70000: its rounding leaves the range of the integer it rounds to.)
TEST(SoundStream, FloatsFarBeyondFullScaleEndAtTheNearerLimit) {
  const float samples[] = {1e30f, -1e30f, 3e9f, -3e9f, 70000.0f, -70000.0f};
  std::vector<BYTE> data(sizeof samples);
  std::memcpy(data.data(), samples, sizeof samples);
  WAVEFORMATEX format = Pcm(1, 22050, 32);
  format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  std::vector<BYTE> out(data.size());
  ASSERT_EQ(soundtest::ConvertThroughStream(&format, data, Pcm(1, 22050, 16), out),
            MMSYSERR_NOERROR);
  EXPECT_EQ(soundtest::Samples(out.data(), out.size()),
            (std::vector<int16_t>{32767, -32768, 32767, -32768, 32767, -32768}));
  out.resize(data.size());
  ASSERT_EQ(soundtest::ConvertThroughStream(&format, data, Pcm(1, 22050, 8), out),
            MMSYSERR_NOERROR);
  EXPECT_EQ(out, (std::vector<BYTE>{255, 0, 255, 0, 255, 0}));
}

// Plain models of the two ADPCM decoders, written from their published descriptions.
const int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

std::vector<int16_t> ModelIma(const std::vector<BYTE>& data, int channels, size_t blockAlign) {
  std::vector<int16_t> out;
  for (size_t at = 0; at < data.size(); at += blockAlign) {
    const size_t size = std::min(blockAlign, data.size() - at);
    const BYTE* b = data.data() + at;
    if (size < 4u * channels) continue;
    int pred[2], index[2];
    for (int c = 0; c < channels; ++c) {
      pred[c] = static_cast<int16_t>(b[4 * c] | b[4 * c + 1] << 8);
      index[c] = std::min<int>(b[4 * c + 2], 88);  // a damaged index: the table's last step
    }
    const size_t groups = (size - 4 * channels) / (4 * channels);
    std::vector<int16_t> block((1 + 8 * groups) * channels);
    for (int c = 0; c < channels; ++c) block[c] = static_cast<int16_t>(pred[c]);
    for (size_t g = 0; g < groups; ++g) {
      for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < 8; ++k) {
          const BYTE byte = b[4 * channels * (g + 1) + 4 * c + k / 2];
          const int n = k % 2 ? byte >> 4 : byte & 15;
          const int step = kImaSteps[index[c]];
          int diff = step >> 3;
          if (n & 4) diff += step;
          if (n & 2) diff += step >> 1;
          if (n & 1) diff += step >> 2;
          pred[c] += n & 8 ? -diff : diff;
          pred[c] = std::max(-32768, std::min(32767, pred[c]));
          static const int change[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
          index[c] = std::max(0, std::min(88, index[c] + change[n & 7]));
          block[(1 + 8 * g + k) * channels + c] = static_cast<int16_t>(pred[c]);
        }
      }
    }
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

std::vector<int16_t> ModelMsAdpcm(const std::vector<BYTE>& data, int channels,
                                  size_t blockAlign) {
  static const int adapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                768, 614, 512, 409, 307, 230, 230, 230};
  static const int coef[7][2] = {{256, 0},   {512, -256}, {0, 0},    {192, 64},
                                 {240, 0},   {460, -208}, {392, -232}};
  std::vector<int16_t> out;
  for (size_t at = 0; at < data.size(); at += blockAlign) {
    const size_t size = std::min(blockAlign, data.size() - at);
    const BYTE* b = data.data() + at;
    if (size < 7u * channels) continue;
    int c1[2], c2[2], delta[2], s1[2], s2[2];
    auto rd = [&](size_t i) { return static_cast<int16_t>(b[i] | b[i + 1] << 8); };
    for (int c = 0; c < channels; ++c) {
      const int predictor = b[c] < 7 ? b[c] : 0;  // a damaged predictor: the first pair
      c1[c] = coef[predictor][0];
      c2[c] = coef[predictor][1];
      delta[c] = rd(channels + 2 * c);
      s1[c] = rd(3 * channels + 2 * c);
      s2[c] = rd(5 * channels + 2 * c);
    }
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(s2[c]));
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(s1[c]));
    const size_t nibbles = (size - 7 * channels) * 2 / channels * channels;
    for (size_t i = 0; i < nibbles; ++i) {
      const int c = static_cast<int>(i % channels);
      const BYTE byte = b[7 * channels + i / 2];
      const int n = i % 2 ? byte & 15 : byte >> 4;
      // A floor division by 256, whatever the sign.
      const int predicted = static_cast<int>(
          std::floor((static_cast<double>(s1[c]) * c1[c] + static_cast<double>(s2[c]) * c2[c]) / 256.0));
      int64_t sample = predicted + int64_t{n >= 8 ? n - 16 : n} * delta[c];
      sample = std::max<int64_t>(-32768, std::min<int64_t>(32767, sample));
      s2[c] = s1[c];
      s1[c] = static_cast<int>(sample);
      // Damaged blocks may grow the step without end; it stops where 32-bit arithmetic would.
      delta[c] = static_cast<int>(std::min<int64_t>(
          std::max<int64_t>(16, int64_t{adapt[n]} * delta[c] / 256), INT32_MAX / 768));
      out.push_back(static_cast<int16_t>(sample));
    }
  }
  return out;
}

std::vector<BYTE> MsAdpcmExtra(WORD samplesPerBlock) {
  static const int coef[7][2] = {{256, 0},   {512, -256}, {0, 0},    {192, 64},
                                 {240, 0},   {460, -208}, {392, -232}};
  std::vector<BYTE> extra = {static_cast<BYTE>(samplesPerBlock), static_cast<BYTE>(samplesPerBlock >> 8), 7, 0};
  for (const auto& c : coef) {
    for (int v : c) {
      extra.push_back(static_cast<BYTE>(v & 0xFF));
      extra.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
  }
  return extra;
}

// Random blocks, headers included (step indices and predictors over their whole range, some
// beyond their tables, which are clamped), whole and cut-short last blocks: the decoders give
// what the models give, sample for sample. (The IMA decoder of libavcodec is up to tens of
// units off.)
TEST(SoundStream, AdpcmDecodersMatchThePublishedAlgorithms) {
  std::mt19937 random(20261224);
  for (int round = 0; round < 200; ++round) {
    const WORD channels = static_cast<WORD>(1 + round % 2);
    const bool ima = round % 4 < 2;
    const WORD align = static_cast<WORD>((ima ? 64 : 70) * channels * (1 + round % 3));
    const size_t blocks = 1 + random() % 4;
    std::vector<BYTE> data(blocks * align - (round % 5 == 0 ? random() % align : 0));
    for (BYTE& b : data) b = static_cast<BYTE>(random());
    for (size_t at = 0; at < data.size(); at += align) {
      for (int c = 0; c < channels; ++c) {
        if (ima && at + 4 * c + 2 < data.size() && random() % 8) {
          data[at + 4 * c + 2] = static_cast<BYTE>(random() % 89);  // mostly valid indices
        }
        if (!ima && at + c < data.size() && random() % 8) data[at + c] = static_cast<BYTE>(random() % 7);
        // MS ADPCM deltas: from the smallest to large ones.
        if (!ima && at + channels + 2 * c + 1 < data.size()) {
          const int delta = 16 + static_cast<int>(random() % 3000);
          data[at + channels + 2 * c] = static_cast<BYTE>(delta);
          data[at + channels + 2 * c + 1] = static_cast<BYTE>(delta >> 8);
        }
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << (ima ? " IMA" : " MS") << ", "
                                    << channels << " channels, block " << align);
    const WORD samples = static_cast<WORD>(ima ? (align - 4 * channels) * 2 / channels + 1
                                              : (align - 7 * channels) * 2 / channels + 2);
    const WAVEFORMATEX f{ima ? WAVE_FORMAT_IMA_ADPCM : WAVE_FORMAT_ADPCM, channels, 22050,
                         22050u * align / samples, align, 4, static_cast<WORD>(ima ? 2 : 32)};
    const std::vector<BYTE> extra =
        ima ? std::vector<BYTE>{static_cast<BYTE>(samples), static_cast<BYTE>(samples >> 8)}
            : MsAdpcmExtra(samples);
    const std::vector<int16_t> model =
        ima ? ModelIma(data, channels, align) : ModelMsAdpcm(data, channels, align);
    std::vector<BYTE> out;
    const MMRESULT r = StreamConvert(FormatBytes(f, extra), data, Pcm(channels, 22050), out);
    if (model.empty()) {
      EXPECT_EQ(r, ACMERR_NOTPOSSIBLE);  // nothing valid to decode
      continue;
    }
    ASSERT_EQ(r, MMSYSERR_NOERROR);
    const std::vector<int16_t> got = soundtest::Samples(out.data(), out.size());
    ASSERT_EQ(got.size(), model.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], model[i]) << "sample " << i;
  }
}

// acmFormatEnumA refuses a details record that asks for support flags or whose block is smaller
// than the largest format of the driver (of every driver without a handle).
TEST(SoundStream, FormatEnumerationRefusesRecordsAsThePlatformDoes) {
  DWORD largestOfAll = 0;
  ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largestOfAll), MMSYSERR_NOERROR);
  struct Found {
    HACMDRIVERID ima = nullptr;
  } found;
  acmDriverEnum(
      [](HACMDRIVERID id, DWORD_PTR instance, DWORD) -> BOOL {
        ACMDRIVERDETAILSA d{};
        d.cbStruct = sizeof d;
        acmDriverDetailsA(id, &d, 0);
        if (std::strcmp(d.szShortName, "IMA ADPCM") == 0) reinterpret_cast<Found*>(instance)->ima = id;
        return TRUE;
      },
      reinterpret_cast<DWORD_PTR>(&found), 0);
  ASSERT_NE(found.ima, nullptr);
  HACMDRIVER driver = nullptr;
  ASSERT_EQ(acmDriverOpen(&driver, found.ima, 0), MMSYSERR_NOERROR);
  DWORD largestOfIma = 0;
  ASSERT_EQ(acmMetrics(reinterpret_cast<HACMOBJ>(driver), ACM_METRIC_MAX_SIZE_FORMAT, &largestOfIma),
            MMSYSERR_NOERROR);
  ASSERT_LT(largestOfIma, largestOfAll);  // MS ADPCM's formats are the largest

  struct Case {
    const char* what;
    bool withDriver;
    DWORD support;
    DWORD cbwfx;
    MMRESULT result;
  };
  const Case cases[] = {
      {"driver, its largest size", true, 0, largestOfIma, MMSYSERR_NOERROR},
      {"driver, larger block", true, 0, largestOfAll + 10, MMSYSERR_NOERROR},
      {"driver, one byte short", true, 0, largestOfIma - 1, MMSYSERR_INVALPARAM},
      {"driver, the bare record", true, 0, sizeof(WAVEFORMATEX), MMSYSERR_INVALPARAM},
      {"driver, support flags set", true, ACMDRIVERDETAILS_SUPPORTF_CODEC, largestOfIma, MMSYSERR_INVALPARAM},
      {"all drivers, largest size", false, 0, largestOfAll, MMSYSERR_NOERROR},
      {"all drivers, one driver's size", false, 0, largestOfIma, MMSYSERR_INVALPARAM},
      {"all drivers, support flags set", false, 2, largestOfAll, MMSYSERR_INVALPARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> block(c.cbwfx + 16, 0);
    ACMFORMATDETAILSA details{};
    details.cbStruct = sizeof details;
    details.fdwSupport = c.support;
    details.pwfx = reinterpret_cast<WAVEFORMATEX*>(block.data());
    details.cbwfx = c.cbwfx;
    int reported = 0;
    const MMRESULT r = acmFormatEnumA(
        c.withDriver ? driver : nullptr, &details,
        [](HACMDRIVERID, ACMFORMATDETAILSA*, DWORD_PTR instance, DWORD) -> BOOL {
          ++*reinterpret_cast<int*>(instance);
          return TRUE;
        },
        reinterpret_cast<DWORD_PTR>(&reported), 0);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(reported > 0, c.result == MMSYSERR_NOERROR);
  }
  acmDriverClose(driver, 0);
}

}  // namespace
