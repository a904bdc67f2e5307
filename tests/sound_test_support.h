// Helpers of the sound tests: wave files built in memory, a block converted through a stream of
// the codec service, the sound system's configuration for a test process, and measurements of
// recorded sound.
#pragma once

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/WinTypes.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace soundtest {

inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Chunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body,
                  uint32_t declared) {
  b.insert(b.end(), id, id + 4);
  Put32(b, declared);
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}
inline void Chunk(std::vector<uint8_t>& b, const char* id, const std::vector<uint8_t>& body) {
  Chunk(b, id, body, static_cast<uint32_t>(body.size()));
}
inline std::vector<uint8_t> FormatBody(uint16_t tag, uint16_t ch, uint32_t rate, uint16_t bits,
                                       size_t size = 16) {
  std::vector<uint8_t> f;
  const uint16_t align = static_cast<uint16_t>(ch * bits / 8);
  Put16(f, tag);
  Put16(f, ch);
  Put32(f, rate);
  Put32(f, rate * align);
  Put16(f, align);
  Put16(f, bits);
  f.resize(size, 0);
  return f;
}
// The body of an extensible format chunk (40 bytes) with sub-format subTag (1 PCM, 3 float).
inline std::vector<uint8_t> ExtensibleBody(uint16_t subTag, uint16_t ch, uint32_t rate,
                                           uint16_t bits, uint16_t validBits, uint32_t mask) {
  std::vector<uint8_t> f = FormatBody(0xFFFE, ch, rate, bits);
  Put16(f, 22);
  Put16(f, validBits);
  Put32(f, mask);
  Put32(f, subTag);
  Put16(f, 0x0000);
  Put16(f, 0x0010);
  f.insert(f.end(), {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71});
  return f;
}
// One extensible wave of a table of cases.
struct ExtensibleShape {
  const char* what;
  uint16_t subTag, channels;
  uint32_t rate;
  uint16_t bits, validBits;
  uint32_t mask;
};
inline std::vector<uint8_t> ExtensibleBody(const ExtensibleShape& c) {
  return ExtensibleBody(c.subTag, c.channels, c.rate, c.bits, c.validBits, c.mask);
}
// "RIFF" + size + "WAVE" + chunks; the RIFF size is the true one unless given.
inline std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks, int64_t riffSize = -1) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
  Put32(b, riffSize < 0 ? static_cast<uint32_t>(chunks.size() + 4) : static_cast<uint32_t>(riffSize));
  b.insert(b.end(), {'W', 'A', 'V', 'E'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A 16-bit sine of amplitude (full scale 1.0) on every channel.
inline std::vector<uint8_t> Tone16(double freq, double seconds, uint32_t rate, int channels,
                                   double amplitude, size_t firstFrame = 0) {
  const size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<uint8_t> b;
  for (size_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2 * M_PI * freq * static_cast<double>(i + firstFrame) / rate);
    for (int c = 0; c < channels; ++c) Put16(b, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
  }
  return b;
}

// The position of a chunk's body in a RIFF or RF64 file (its 32-bit size in *size), or 0.
inline size_t ChunkBody(const std::vector<uint8_t>& file, const char* id, uint32_t* size = nullptr) {
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t declared;
    std::memcpy(&declared, &file[at + 4], 4);
    if (std::memcmp(&file[at], id, 4) == 0) {
      if (size) *size = declared;
      return at + 8;
    }
    if (declared == 0xFFFFFFFFu) return 0;
    at += 8 + static_cast<size_t>(declared) + (declared & 1);
  }
  return 0;
}

// The 16-bit samples of a block of bytes.
inline std::vector<int16_t> Samples(const BYTE* data, size_t bytes) {
  std::vector<int16_t> s(bytes / 2);
  if (!s.empty()) std::memcpy(s.data(), data, s.size() * 2);
  return s;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

#ifdef KQ_SOUND_FIXTURES
// A fixture tests/sound.cmake makes at build time.
inline std::string FixturePath(const std::string& file) { return std::string(KQ_SOUND_FIXTURES "/") + file; }
#endif

inline std::string TempDir() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// Points the sound system of this process at its own configuration and returns the path of the
// recording: the wave-file writer as the only output device, or no output device at all. Must
// run before the first sound call of the process, so tests call it from a static initialiser.
// The sound system's log is silenced through its environment, which is the test's to set.
inline std::string ConfigureSoundSystem(bool withWaveWriter) {
  const std::string base = TempDir() + "/kqsound_" + std::to_string(getpid());
  const std::string wave = base + ".wav";
  std::ofstream conf(base + ".conf", std::ios::trunc);
  conf << "[general]\n";
  if (withWaveWriter) {
    // 16-bit stereo at 44,100 Hz with no dither and no spatial processing: what the buffer
    // holds reaches the file unchanged apart from resampling.
    conf << "drivers = wave\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
            "hrtf = false\ndither = false\noutput-limiter = false\nperiod_size = 512\n"
            "[wave]\nfile = " << wave << "\n";
  } else {
    conf << "drivers = none\n";
  }
  conf.close();
  // The configuration and the recording go when the test program ends.
  static const struct Cleanup {
    std::string base;
    ~Cleanup() {
      std::remove((base + ".conf").c_str());
      std::remove((base + ".wav").c_str());
    }
  } cleanup{base};
  setenv("ALSOFT_CONF", (base + ".conf").c_str(), 1);
  setenv("ALSOFT_LOGLEVEL", "0", 1);
  return wave;
}

// 16-bit stereo samples of a recorded wave file (the writer uses the extensible header).
struct Recording {
  uint32_t rate = 0;
  std::vector<int16_t> left, right;
};

inline bool ReadRecording(const std::string& path, Recording& r) {
  const std::vector<uint8_t> b = ReadFile(path);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
  size_t at = 12;
  uint16_t channels = 0, bits = 0;
  while (at + 8 <= b.size()) {
    uint32_t size;
    std::memcpy(&size, &b[at + 4], 4);
    const size_t body = at + 8;
    const size_t held = std::min<size_t>(size, b.size() - body);
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && held >= 16) {
      std::memcpy(&channels, &b[body + 2], 2);
      std::memcpy(&r.rate, &b[body + 4], 4);
      std::memcpy(&bits, &b[body + 14], 2);
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      if (channels != 2 || bits != 16) return false;
      for (size_t i = body; i + 4 <= body + held; i += 4) {
        int16_t l, rr;
        std::memcpy(&l, &b[i], 2);
        std::memcpy(&rr, &b[i + 2], 2);
        r.left.push_back(l);
        r.right.push_back(rr);
      }
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

// The stretch of a channel from its first to its last sample above threshold.
struct Sound {
  size_t first = 0, count = 0;
};
inline Sound FindSound(const std::vector<int16_t>& s, int threshold = 300) {
  Sound found;
  size_t last = 0;
  bool any = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) > threshold) {
      if (!any) found.first = i;
      any = true;
      last = i;
    }
  }
  if (any) found.count = last - found.first + 1;
  return found;
}
inline double Rms(const std::vector<int16_t>& s, size_t first, size_t count) {
  double sum = 0;
  for (size_t i = first; i < first + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  return count ? std::sqrt(sum / count) / 32767.0 : 0.0;
}
// Frequency from the rising zero crossings of a stretch.
inline double Frequency(const std::vector<int16_t>& s, size_t first, size_t count, uint32_t rate) {
  size_t crossings = 0, firstCrossing = 0, lastCrossing = 0;
  for (size_t i = first + 1; i < first + count; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (!crossings) firstCrossing = i;
      lastCrossing = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(lastCrossing - firstCrossing);
}

// Converts one block through a new stream of the codec service into out, whose size is the room
// offered (made by the caller, so that a conversion under test allocates only what the stream
// does); out keeps what the stream delivered.
inline MMRESULT ConvertThroughStream(const WAVEFORMATEX* source, const std::vector<BYTE>& data,
                                     const WAVEFORMATEX& target, std::vector<BYTE>& out) {
  HACMSTREAM stream = nullptr;
  MMRESULT r = acmStreamOpen(&stream, nullptr, source, &target, nullptr, 0, 0, 0);
  if (r != MMSYSERR_NOERROR) {
    out.clear();
    return r;
  }
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = const_cast<BYTE*>(data.data());
  h.cbSrcLength = static_cast<DWORD>(data.size());
  h.pbDst = out.data();
  h.cbDstLength = static_cast<DWORD>(out.size());
  acmStreamPrepareHeader(stream, &h, 0);
  r = acmStreamConvert(stream, &h, 0);
  out.resize(h.cbDstLengthUsed);
  acmStreamUnprepareHeader(stream, &h, 0);
  acmStreamClose(stream, 0);
  return r;
}

}  // namespace soundtest
