// Loading wave files and blocks into a wave object: the chunk walk, malformed files, the block
// functions, copies and the length. No output device is open in this program.
#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/Memory.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "sound_test_support.h"

using namespace soundtest;

namespace {

const std::string kUnused = ConfigureSoundSystem(false);

class WaveFile : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(m_path.c_str()); }
  int Load(CDSoundWave& wave, const std::vector<uint8_t>& bytes) {
    WriteFile(m_path, bytes);
    return wave.SetFile(m_path.c_str());
  }
  std::string m_path = TempDir() + "/kqsound_file_" + std::to_string(getpid()) + ".wav";
};

std::vector<uint8_t> Bytes(size_t n, uint8_t first = 1) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

std::vector<uint8_t> Data(const CDSoundWave& wave) {
  return std::vector<uint8_t>(wave.m_pData, wave.m_pData + wave.m_nDataSize);
}

TEST_F(WaveFile, PcmFileLoadsWithTheLengthOfItsData) {
  std::vector<uint8_t> chunks;
  Chunk(chunks, "fmt ", FormatBody(WAVE_FORMAT_PCM, 2, 44100, 16));  // a 16-byte chunk
  Chunk(chunks, "LIST", Bytes(7));                                    // skipped, odd size
  Chunk(chunks, "data", Bytes(176400));
  CDSoundWave wave;
  ASSERT_EQ(Load(wave, Riff(chunks)), 1);
  EXPECT_EQ(wave.m_nFormatSize, 18u);
  EXPECT_EQ(wave.m_pFormat->cbSize, 0);
  EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 44100u);
  EXPECT_EQ(Data(wave), Bytes(176400));
  EXPECT_DOUBLE_EQ(wave.GetLength(), 1000.0);
  // Without a device there is no buffer to make or play.
  EXPECT_EQ(wave.GenerateSoundBuffer(), 0);
  EXPECT_EQ(wave.Play(0, 0), 0);
  EXPECT_EQ(wave.Stop(), 0);
  EXPECT_EQ(wave.IsPlaying(), 0);
}

TEST_F(WaveFile, MalformedFilesLeaveTheWaveUnchanged) {
  const std::vector<uint8_t> good = [] {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "data", Bytes(100));
    return Riff(c);
  }();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> avi = good;
    avi[8] = 'A';
    avi[9] = 'V';
    avi[10] = 'I';
    avi[11] = ' ';
    cases.push_back({"another form type", avi});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8, 12));
    Chunk(c, "data", Bytes(100));
    cases.push_back({"a format chunk of 12 bytes", Riff(c)});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "data", Bytes(100));
    cases.push_back({"no format chunk", Riff(c)});
  }
  cases.push_back({"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
  {
    // The format chunk's declared size is 16, but the file ends 10 bytes into it.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 12 + 8 + 10);
    cases.push_back({"format chunk cut short", cut});
  }
  cases.push_back({"empty file", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDSoundWave wave;
    ASSERT_EQ(Load(wave, good), 1);
    EXPECT_EQ(Load(wave, c.file), 0);
    EXPECT_EQ(Data(wave), Bytes(100));  // the previous sound is still there
    EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 8000u);
  }
  CDSoundWave wave;
  EXPECT_EQ(wave.SetFile("\\no\\such\\file.wav"), 0);
  EXPECT_EQ(wave.m_pFormat, nullptr);
}

TEST_F(WaveFile, ChunkWalkRules) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "data", {});
    Chunk(c, "data", Bytes(10, 50));
    cases.push_back({"an empty data chunk gives way to the next", Riff(c), Bytes(10, 50)});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "data", Bytes(6, 20));
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 2, 1, 8));  // later format chunks are skipped
    Chunk(c, "data", Bytes(8, 90));  // a data chunk is taken once
    cases.push_back({"data before the format", Riff(c), Bytes(6, 20)});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "odd ", Bytes(3));  // padded to 4
    Chunk(c, "data", Bytes(5, 7));
    cases.push_back({"an odd chunk is padded", Riff(c), Bytes(5, 7)});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "data", Bytes(100), 1000000);
    cases.push_back({"a data size past the end of the file: the bytes it holds", Riff(c), Bytes(100)});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "data", Bytes(100));
    cases.push_back({"a RIFF size past the end of the file", Riff(c, 0xFFFFFFF0), Bytes(100)});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "data", Bytes(100));
    // The RIFF chunk ends 40 bytes into the data chunk: bytes after it are not the sound's.
    cases.push_back({"a RIFF size inside the data", Riff(c, 4 + 24 + 8 + 40), Bytes(40)});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    Chunk(c, "junk", Bytes(4), 0xFFFFFFFF);  // a chunk reaching past everything ends the walk
    Chunk(c, "data", Bytes(10));
    cases.push_back({"a huge chunk before the data", Riff(c), {}});
  }
  {
    std::vector<uint8_t> c;
    Chunk(c, "fmt ", FormatBody(WAVE_FORMAT_PCM, 1, 8000, 8));
    cases.push_back({"no data chunk", Riff(c), {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDSoundWave wave;
    ASSERT_EQ(Load(wave, c.file), 1);
    EXPECT_EQ(wave.m_pFormat->nChannels, 1);
    EXPECT_EQ(Data(wave), c.data);
    if (c.data.empty()) {
      EXPECT_EQ(wave.Play(0, 0), 0);
    }
  }
}

// A format chunk whose extra-byte count claims more than the chunk holds: the count is cut to
// what is there, so that nothing beyond the chunk is read.
TEST_F(WaveFile, ExtraByteCountNeverReachesPastTheFormatChunk) {
  std::vector<uint8_t> fmt = FormatBody(WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4, 20);
  fmt[12] = 0;  // block of 256 bytes
  fmt[13] = 1;
  fmt[16] = 0xFF;  // cbSize 65535, two bytes present
  fmt[17] = 0xFF;
  fmt[18] = 0xF9;  // 505 samples a block
  fmt[19] = 0x01;
  std::vector<uint8_t> c;
  Chunk(c, "fmt ", fmt);
  std::vector<uint8_t> blocks(512, 0x11);
  for (size_t b = 0; b < blocks.size(); b += 256) std::fill_n(blocks.begin() + b, 4, 0);  // headers
  Chunk(c, "data", blocks);
  CDSoundWave wave;
  ASSERT_EQ(Load(wave, Riff(c)), 1);
  EXPECT_EQ(wave.m_pFormat->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(wave.m_pFormat->nSamplesPerSec, 8000u);
  EXPECT_NEAR(wave.GetLength(), 2 * 505 * 1000.0 / 8000, 0.2);
}

// The extensible form of PCM and float loads as the file says it: the whole 40-byte format
// block (speaker positions and sub-format included) and the samples as they are. Other
// sub-formats, and an extensible block too short for its fields, find no converter.
TEST_F(WaveFile, ExtensibleFilesKeepTheirFormatBlock) {
  const ExtensibleShape cases[] = {
      {"8-bit mono", 1, 1, 8000, 8, 8, 0x4},
      {"16-bit stereo with positions", 1, 2, 44100, 16, 16, 0x3},
      {"20 valid bits in 24", 1, 2, 48000, 24, 20, 0x3},
      {"32-bit mono", 1, 1, 96000, 32, 32, 0},
      {"float 32 stereo", 3, 2, 48000, 32, 32, 0x3},
      {"float 64 5.1", 3, 6, 48000, 64, 64, 0x3F},
  };
  for (const ExtensibleShape& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> fmt = ExtensibleBody(c);
    const size_t frameBytes = c.channels * c.bits / 8;
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", fmt);
    Chunk(chunks, "fact", Bytes(4));
    Chunk(chunks, "data", Bytes(frameBytes * 50));
    CDSoundWave wave;
    ASSERT_EQ(Load(wave, Riff(chunks)), 1);
    ASSERT_EQ(wave.m_nFormatSize, 40u);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<BYTE*>(wave.m_pFormat),
                                   reinterpret_cast<BYTE*>(wave.m_pFormat) + 40),
              fmt);
    EXPECT_EQ(Data(wave), Bytes(frameBytes * 50));
    EXPECT_DOUBLE_EQ(wave.GetLength(), 50 * 1000.0 / c.rate);
    // A copy keeps the whole block.
    CDSoundWave copy(wave);
    EXPECT_EQ(copy.m_nFormatSize, 40u);
    EXPECT_EQ(std::memcmp(copy.m_pFormat, wave.m_pFormat, 40), 0);
  }
  std::vector<uint8_t> adpcm = ExtensibleBody(WAVE_FORMAT_IMA_ADPCM, 1, 8000, 4, 4, 0);
  std::vector<uint8_t> shortBlock = ExtensibleBody(1, 2, 8000, 16, 16, 3);
  shortBlock[16] = 2;  // cbSize 2: no room for the sub-format
  for (const auto& fmt : {adpcm, shortBlock}) {
    std::vector<uint8_t> chunks;
    Chunk(chunks, "fmt ", fmt);
    Chunk(chunks, "data", Bytes(512));
    CDSoundWave wave;
    EXPECT_EQ(Load(wave, Riff(chunks)), 0);
    EXPECT_EQ(wave.m_pFormat, nullptr);
  }
}

// A FIFO, a directory and a character device hold no wave: each is refused at once (a FIFO
// would block the open until a writer came, a device would be read without end).
TEST_F(WaveFile, SpecialFilesAreRefusedPromptly) {
  const std::string fifo = TempDir() + "/kqsound_fifo_" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = TempDir() + "/kqsound_folder_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& path : {fifo, folder, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    CDSoundWave wave;
    auto result = std::async(std::launch::async, [&] { return wave.SetFile(path.c_str()); });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "SetFile still waits after 5 s";
      // A writer that comes and goes lets a blocked open return and its read end.
      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      result.wait();
      continue;
    }
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(wave.m_pFormat, nullptr);
  }
  std::remove(fifo.c_str());
  rmdir(folder.c_str());
}

TEST(WaveBlocks, PrepareBufferCopiesPcmAndTakesItsOwnBlocksAsSource) {
  CDSoundWave wave;
  WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 22};  // extra bytes are not copied
  std::vector<uint8_t> d = Bytes(64);
  ASSERT_EQ(wave.PrepareBuffer(&f, d.data(), 64), 1);
  EXPECT_EQ(wave.m_nFormatSize, 18u);
  EXPECT_EQ(wave.m_pFormat->cbSize, 0);  // the block holds no extra bytes and says so
  EXPECT_EQ(Data(wave), d);
  EXPECT_NE(wave.m_pData, d.data());
  // Preparing from the wave's own blocks keeps the sound.
  ASSERT_EQ(wave.PrepareBuffer(wave.m_pFormat, wave.m_pData, wave.m_nDataSize), 1);
  EXPECT_EQ(Data(wave), d);
  EXPECT_DOUBLE_EQ(wave.GetLength(), 32 * 1000.0 / 8000);
  EXPECT_EQ(wave.PrepareBuffer(nullptr, d.data(), 64), 0);
  EXPECT_EQ(wave.m_pData, nullptr);
}

TEST(WaveBlocks, AllocationAdoptionAndCopies) {
  CDSoundWave wave;
  EXPECT_DOUBLE_EQ(wave.GetLength(), 0.0);
  WAVEFORMATEX* f = wave.AllocFormatBuffer(18, nullptr);
  *f = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  BYTE* own = wave.AllocDataBuffer(8, nullptr);
  std::memset(own, 0x42, 8);
  EXPECT_EQ(wave.m_nDataSize, 8u);
  // Adopting the own block returns it and keeps the recorded size.
  BYTE* same = own;
  EXPECT_EQ(wave.AllocDataBuffer(100, &same), own);
  EXPECT_EQ(wave.m_nDataSize, 8u);
  EXPECT_EQ(same, own);
  // Adopting a block of the library's allocator hands it over.
  BYTE* given = KQAllocArray<BYTE>(16);
  std::memset(given, 0x24, 16);
  BYTE* handed = given;
  EXPECT_EQ(wave.AllocDataBuffer(16, &handed), given);
  EXPECT_EQ(handed, nullptr);
  EXPECT_EQ(wave.m_pData, given);
  EXPECT_DOUBLE_EQ(wave.GetLength(), 4 * 1000.0 / 22050);

  CDSoundWave copy(wave);
  EXPECT_NE(copy.m_pData, wave.m_pData);
  EXPECT_EQ(Data(copy), Data(wave));
  EXPECT_EQ(copy.m_nFormatSize, 18u);
  EXPECT_EQ(copy.m_pSoundBuffer, nullptr);
  CDSoundWave assigned;
  assigned = wave;
  EXPECT_EQ(Data(assigned), Data(wave));
  assigned = assigned;  // self-assignment changes nothing
  EXPECT_EQ(Data(assigned), Data(wave));
  wave.ClearData();
  EXPECT_EQ(wave.m_pFormat, nullptr);
  EXPECT_EQ(wave.m_pData, nullptr);
  EXPECT_EQ(wave.m_nDataSize, 0u);
  EXPECT_EQ(Data(copy), std::vector<uint8_t>(16, 0x24));
  // A format block too small for a format has no length and makes no buffer.
  CDSoundWave tiny;
  tiny.AllocFormatBuffer(4, nullptr);
  tiny.AllocDataBuffer(4, nullptr);
  EXPECT_DOUBLE_EQ(tiny.GetLength(), 0.0);
  EXPECT_EQ(tiny.GenerateSoundBuffer(), 0);
}

}  // namespace
