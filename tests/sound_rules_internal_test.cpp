// The rules inside the sound subsystem: the driver list as built from the codec service, the
// choice of the target format, the size estimate and the choice of the device by name.
#include "sound/ACMDriverList.h"
#include "sound/ConvertedSize.h"
#include "sound/DeviceChoice.h"

#include <KQCommon/platform/Memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A driver list whose drivers and formats a test chooses; the list frees them as its own.
class TestDriverList : public CACMDriverList {
 public:
  TestDriverList() { RemoveAll(); }
  void AddDriver(const std::vector<WAVEFORMATEX>& formats) {
    CACMDriver* d = KQNew<CACMDriver>();
    std::memset(&d->details, 0, sizeof d->details);
    d->hadid = nullptr;
    for (const WAVEFORMATEX& f : formats) {
      tACMFORMATDETAILSA* r = KQNew<tACMFORMATDETAILSA>();
      std::memset(r, 0, sizeof *r);
      r->pwfx = reinterpret_cast<WAVEFORMATEX*>(KQAllocArray<BYTE>(sizeof f));
      std::memcpy(r->pwfx, &f, sizeof f);
      r->cbwfx = sizeof f;
      d->formats.Add(r);
    }
    m_drivers.Add(d);
  }
};

WAVEFORMATEX Pcm(WORD ch, DWORD rate, WORD bits) {
  const WORD align = static_cast<WORD>(ch * bits / 8);
  return WAVEFORMATEX{WAVE_FORMAT_PCM, ch, rate, rate * align, align, bits, 0};
}
WAVEFORMATEX Ima(WORD ch, DWORD rate) {
  return WAVEFORMATEX{WAVE_FORMAT_IMA_ADPCM, ch, rate, rate * ch / 2, static_cast<WORD>(256 * ch), 4, 2};
}

TEST(SoundDriverList, ListsEveryDriverOfTheServiceWithItsFormats) {
  const char* names[] = {"IMA ADPCM", "MS ADPCM", "A-law", "mu-law", "GSM 6.10",
                         "MPEG Layer-3", "IEEE float", "PCM"};
  const WORD tags[] = {WAVE_FORMAT_IMA_ADPCM, WAVE_FORMAT_ADPCM, WAVE_FORMAT_ALAW,
                       WAVE_FORMAT_MULAW, WAVE_FORMAT_GSM610, WAVE_FORMAT_MPEGLAYER3,
                       WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM};
  ASSERT_EQ(g_acmDriverList.m_drivers.GetSize(), 8);
  for (int i = 0; i < 8; ++i) {
    const CACMDriver* d = g_acmDriverList.m_drivers[i];
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(d->details.cbStruct, sizeof(ACMDRIVERDETAILSA));
    EXPECT_STREQ(d->details.szShortName, names[i]);
    // Drivers whose formats are the bare 18-byte record (A-law, mu-law, float, PCM) are listed.
    ASSERT_GT(d->formats.GetSize(), 0);
    EXPECT_EQ(d->formats[0]->pwfx->wFormatTag, tags[i]);
    int pcm = 0;
    for (INT_PTR j = 0; j < d->formats.GetSize(); ++j) {
      const tACMFORMATDETAILSA* r = d->formats[j];
      EXPECT_EQ(r->cbStruct, sizeof(ACMFORMATDETAILSA));
      EXPECT_GE(r->cbwfx, sizeof(WAVEFORMATEX) + r->pwfx->cbSize);
      EXPECT_NE(r->szFormat[0], '\0');
      pcm += r->pwfx->wFormatTag == WAVE_FORMAT_PCM;
    }
    // 7 rates x 2 channel counts x 8 and 16 bits; the float driver has 16-bit PCM of 3 to 8
    // channels too.
    EXPECT_EQ(pcm, tags[i] == WAVE_FORMAT_IEEE_FLOAT ? 28 + 7 * 6 : 28);
    // Every common rate has its 16-bit PCM companion in mono and stereo.
    for (DWORD rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u}) {
      for (WORD ch : {1, 2}) {
        bool listed = false;
        for (INT_PTR j = 0; j < d->formats.GetSize(); ++j) {
          const WAVEFORMATEX* f = d->formats[j]->pwfx;
          listed |= f->wFormatTag == WAVE_FORMAT_PCM && f->nSamplesPerSec == rate &&
                    f->nChannels == ch && f->wBitsPerSample == 16;
        }
        EXPECT_TRUE(listed) << rate << " Hz, " << ch << " channels";
      }
    }
  }
  // MS ADPCM carries its seven coefficient pairs: the largest format block, 50 bytes.
  const WAVEFORMATEX* ms = g_acmDriverList.m_drivers[1]->formats[0]->pwfx;
  EXPECT_EQ(ms->cbSize, 32);
}

TEST(SoundDriverList, TargetIsTheHighestRateNotAboveTheSourceLastOfEqualRates) {
  TestDriverList list;
  const WAVEFORMATEX a = Pcm(1, 22050, 8), b = Pcm(1, 22050, 16);
  list.AddDriver({Pcm(2, 22050, 16), Ima(1, 8000), Pcm(1, 8000, 16), a, b, Pcm(1, 11025, 16),
                  Pcm(1, 44100, 16), Pcm(2, 8000, 16)});
  struct Case {
    WAVEFORMATEX source;  // the rate of the matching record is not compared
    int driver;
    int index;
  };
  const Case cases[] = {
      {Ima(1, 22050), 0, 4},   // 22,050 Hz mono, the later of the two
      {Ima(1, 32000), 0, 4},   // the highest rate below the source's
      {Ima(1, 44100), 0, 6},   // the rate may equal the source's
      {Ima(1, 96000), 0, 6},
      {Ima(1, 11025), 0, 5},
      {Ima(1, 8000), 0, 2},
      {Ima(1, 6000), 0, -1},   // below every listed rate: no candidate
      {Ima(2, 44100), -1, -1}, // channels and bits must match a record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.nSamplesPerSec);
    int index = 99;
    EXPECT_EQ(list.FindDriver(&c.source, &index, WAVE_FORMAT_PCM), c.driver);
    EXPECT_EQ(index, c.index);
  }
}

// The worked example on the library's own list: a 22,050 Hz stereo ADPCM source of 100,000
// bytes converts at its own rate, to 400,000 bytes of 16-bit stereo.
TEST(SoundDriverList, WorkedExampleKeepsTheSourceRate) {
  const WAVEFORMATEX source{WAVE_FORMAT_IMA_ADPCM, 2, 22050, 22311, 2048, 4, 2};
  int index = -1;
  const int driver = g_acmDriverList.FindDriver(&source, &index, WAVE_FORMAT_PCM);
  ASSERT_EQ(driver, 0);
  ASSERT_GE(index, 0);
  const WAVEFORMATEX& target = *g_acmDriverList.m_drivers[driver]->formats[index]->pwfx;
  EXPECT_EQ(target.wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(target.nSamplesPerSec, 22050u);
  EXPECT_EQ(target.nChannels, 2);
  EXPECT_EQ(target.wBitsPerSample, 16);
  EXPECT_EQ(EstimateConvertedBytes(source, 100000, target), 400000u);
}

TEST(SoundDriverList, FirstMatchingDriverEndsTheSearchWithOrWithoutCandidate) {
  TestDriverList list;
  list.AddDriver({Pcm(1, 8000, 16)});
  list.AddDriver({Ima(1, 11025)});                    // matches, but lists no PCM
  list.AddDriver({Ima(1, 11025), Pcm(1, 8000, 16)});  // would have a candidate
  int index = 0;
  const WAVEFORMATEX source = Ima(1, 11025);
  EXPECT_EQ(list.FindDriver(&source, &index, WAVE_FORMAT_PCM), 1);
  EXPECT_EQ(index, -1);
}

// The companion at a source's own rate is a whole PCM record, made once: the converter hands out
// its address, which stays valid and the same for every later request, from any thread.
TEST(SoundDriverList, CompanionAtTheSourceRateIsOneRecordAtOneAddress) {
  TestDriverList list;
  const WAVEFORMATEX* first = list.PcmAtRate(2, 16, 37800);
  ASSERT_NE(first, nullptr);
  const WAVEFORMATEX expected = Pcm(2, 37800, 16);
  EXPECT_EQ(std::memcmp(first, &expected, sizeof expected), 0);
  EXPECT_EQ(list.PcmAtRate(1, 8, 5000)->nBlockAlign, 1);
  std::vector<const WAVEFORMATEX*> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (DWORD rate = 100; rate < 2000; ++rate) list.PcmAtRate(1, 16, rate);
      seen[t] = list.PcmAtRate(2, 16, 37800);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const WAVEFORMATEX* f : seen) EXPECT_EQ(f, first);
  EXPECT_NE(list.PcmAtRate(2, 16, 44056), first);
}

TEST(SoundConvertedSize, FollowsTheRoundingStepsAndTheChannelRatio) {
  struct Case {
    WAVEFORMATEX source;
    DWORD size;
    WAVEFORMATEX target;
    DWORD bytes;
  };
  const WAVEFORMATEX adpcm{WAVE_FORMAT_IMA_ADPCM, 2, 22050, 22311, 2048, 4, 2};
  const Case cases[] = {
      // The worked example: 200,000 samples, kept at 22,050 Hz (the highest listed rate not
      // above the source's), 400,000 bytes of 16 bits.
      {adpcm, 100000, Pcm(2, 22050, 16), 400000},
      // The same source to 8,000 Hz: 72,562 samples, 145,124 bytes.
      {adpcm, 100000, Pcm(2, 8000, 16), 145124},
      // 5,000 samples of 16 bits at 44,100 Hz to 22,050 Hz: 2,500 samples, 5,000 bytes.
      {Pcm(1, 44100, 16), 10000, Pcm(1, 22050, 16), 5000},
      // A mono source to the stereo default needs twice the bytes of a mono target.
      {WAVEFORMATEX{WAVE_FORMAT_IMA_ADPCM, 1, 22050, 11155, 512, 4, 2}, 1000, Pcm(2, 22050, 16), 8000},
      {WAVEFORMATEX{WAVE_FORMAT_ALAW, 2, 8000, 16000, 2, 8, 0}, 1001, Pcm(1, 8000, 16), 1001},
      // Formats without bits per sample or rate (GSM, MPEG) are sized by the conversion.
      {WAVEFORMATEX{WAVE_FORMAT_GSM610, 1, 8000, 1625, 65, 0, 2}, 650, Pcm(1, 8000, 16), 0},
      {WAVEFORMATEX{WAVE_FORMAT_ALAW, 1, 0, 0, 1, 8, 0}, 650, Pcm(1, 8000, 16), 0},
      // Beyond 32 bits the estimate saturates.
      {WAVEFORMATEX{WAVE_FORMAT_IMA_ADPCM, 1, 1000, 500, 256, 4, 2}, 0xFFFFFFFFu, Pcm(2, 44100, 16),
       0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EstimateConvertedBytes(c.source, c.size, c.target), c.bytes) << c.size;
  }
}

struct Enumerated {
  bool hasGuid;
  const char* description;
};

// Runs the choice over a list of devices as an enumeration would report them; the result is
// how many were reported before the enumeration ended.
size_t Choose(const char* name, const std::vector<Enumerated>& devices, GUID& chosen) {
  std::memset(&chosen, 0, sizeof chosen);
  DeviceChoice choice{name, &chosen};
  size_t reported = 0;
  for (size_t i = 0; i < devices.size(); ++i) {
    GUID id{};
    id.Data1 = static_cast<DWORD>(i + 1);
    ++reported;
    if (!ChooseDeviceByName(devices[i].hasGuid ? &id : nullptr, devices[i].description, "", &choice)) {
      break;
    }
  }
  return reported;
}

TEST(SoundDeviceChoice, FirstDescriptionContainingTheNameCaseSensitive) {
  const std::vector<Enumerated> devices = {{false, "Primary Sound Driver"},
                                           {true, "Speakers (High Definition Audio)"},
                                           {true, "Headset (USB Audio)"},
                                           {true, "Dock (USB Audio)"}};
  GUID chosen;
  EXPECT_EQ(Choose("USB", devices, chosen), 3u);
  EXPECT_EQ(chosen.Data1, 3u);  // the headset, reported before the dock
  EXPECT_EQ(Choose("usb", devices, chosen), 4u);
  EXPECT_EQ(chosen.Data1, 0u);  // nothing matched: all zero
  EXPECT_EQ(Choose("Speakers", devices, chosen), 2u);
  EXPECT_EQ(chosen.Data1, 2u);
  // The default entry matches first and has no identifier: the identifier stays zero.
  EXPECT_EQ(Choose("Sound", devices, chosen), 1u);
  EXPECT_EQ(chosen.Data1, 0u);
}

}  // namespace
