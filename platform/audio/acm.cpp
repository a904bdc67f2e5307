// Drivers, details, metrics and format enumeration of the ACM-shaped codec service.
#include "platform/audio/acm_drivers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

// Every common rate is listed, so that a source at one of them converts at its own rate.
constexpr DWORD kUsualRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

#pragma pack(push, 1)
struct AdpcmCoefficients {
  int16_t coef1;
  int16_t coef2;
};
#pragma pack(pop)

// The seven predictor pairs every MS ADPCM format carries.
constexpr AdpcmCoefficients kMsAdpcmCoefficients[7] = {
    {256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

void Put16(std::vector<BYTE>& block, WORD v) {
  block.push_back(static_cast<BYTE>(v));
  block.push_back(static_cast<BYTE>(v >> 8));
}

std::vector<BYTE> FormatBlock(WORD tag, WORD channels, DWORD rate, DWORD avgBytes, WORD align,
                              WORD bits, const std::vector<BYTE>& extra) {
  WAVEFORMATEX f{tag, channels, rate, avgBytes, align, bits, static_cast<WORD>(extra.size())};
  std::vector<BYTE> block(sizeof f + extra.size());
  std::memcpy(block.data(), &f, sizeof f);
  if (!extra.empty()) std::memcpy(block.data() + sizeof f, extra.data(), extra.size());
  return block;
}

// ADPCM block size by rate: 256 bytes a channel up to 11,025 samples per second, doubling above.
WORD AdpcmBlockAlign(DWORD rate, WORD channels) {
  const WORD perChannel = rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024;
  return static_cast<WORD>(perChannel * channels);
}

// Float sources are decoded with their channels kept (the sound buffer mixes them down by speaker
// position); the other codecs carry one or two.
WORD MaxChannels(const AcmDriver& d) {
  return d.tag == WAVE_FORMAT_IEEE_FLOAT ? kMaxPlainChannels : 2;
}

void AddOwnFormats(AcmDriver& d) {
  for (DWORD rate : kUsualRates) {
    for (WORD ch = 1; ch <= MaxChannels(d); ++ch) {
      switch (d.tag) {
        case WAVE_FORMAT_IMA_ADPCM: {
          const WORD align = AdpcmBlockAlign(rate, ch);
          const WORD samples = static_cast<WORD>((align - 4 * ch) * 8 / (4 * ch) + 1);
          std::vector<BYTE> extra;
          Put16(extra, samples);
          d.formats.push_back(
              FormatBlock(d.tag, ch, rate, rate * align / samples, align, 4, extra));
          break;
        }
        case WAVE_FORMAT_ADPCM: {
          const WORD align = AdpcmBlockAlign(rate, ch);
          const WORD samples = static_cast<WORD>((align - 7 * ch) * 8 / (4 * ch) + 2);
          std::vector<BYTE> extra;
          Put16(extra, samples);
          Put16(extra, 7);
          for (const AdpcmCoefficients& c : kMsAdpcmCoefficients) {
            Put16(extra, static_cast<WORD>(c.coef1));
            Put16(extra, static_cast<WORD>(c.coef2));
          }
          d.formats.push_back(
              FormatBlock(d.tag, ch, rate, rate * align / samples, align, 4, extra));
          break;
        }
        case WAVE_FORMAT_ALAW:
        case WAVE_FORMAT_MULAW:
          d.formats.push_back(FormatBlock(d.tag, ch, rate, rate * ch, ch, 8, {}));
          break;
        case WAVE_FORMAT_GSM610:
          if (ch == 1) {
            std::vector<BYTE> extra;
            Put16(extra, 320);  // samples a 65-byte block holds
            d.formats.push_back(FormatBlock(d.tag, 1, rate, rate * 65 / 320, 65, 0, extra));
          }
          break;
        case WAVE_FORMAT_MPEGLAYER3: {
          // 64 kbit/s a channel; the extra bytes describe the frames.
          const DWORD avg = 8000u * ch;
          const WORD frameSamples = rate >= 32000 ? 1152 : 576;
          std::vector<BYTE> extra;
          Put16(extra, 1);  // MPEG audio
          extra.insert(extra.end(), {2, 0, 0, 0});  // no padding
          Put16(extra, static_cast<WORD>(avg * frameSamples / rate));
          Put16(extra, 1);     // frames a block
          Put16(extra, 1393);  // codec delay
          d.formats.push_back(FormatBlock(d.tag, ch, rate, avg, 1, 0, extra));
          break;
        }
        case WAVE_FORMAT_IEEE_FLOAT:
          for (WORD bits : {32, 64}) {
            const WORD align = static_cast<WORD>(ch * bits / 8);
            d.formats.push_back(FormatBlock(d.tag, ch, rate, rate * align, align, bits, {}));
          }
          break;
        default:
          break;
      }
    }
  }
}

// PCM companions: mono and stereo of 8 and 16 bits, and 16-bit ones of the further channel
// counts the driver decodes.
void AddPcmFormats(AcmDriver& d) {
  for (DWORD rate : kUsualRates) {
    for (WORD ch = 1; ch <= MaxChannels(d); ++ch) {
      for (WORD bits : {8, 16}) {
        if (ch > 2 && bits == 8) continue;
        const WORD align = static_cast<WORD>(ch * bits / 8);
        d.formats.push_back(FormatBlock(WAVE_FORMAT_PCM, ch, rate, rate * align, align, bits, {}));
      }
    }
  }
}

std::vector<AcmDriver> BuildDrivers() {
  const struct {
    WORD tag;
    const char* shortName;
    const char* longName;
  } table[] = {
      {WAVE_FORMAT_IMA_ADPCM, "IMA ADPCM", "IMA ADPCM decoder"},
      {WAVE_FORMAT_ADPCM, "MS ADPCM", "MS ADPCM decoder"},
      {WAVE_FORMAT_ALAW, "A-law", "G.711 A-law decoder"},
      {WAVE_FORMAT_MULAW, "mu-law", "G.711 mu-law decoder"},
      {WAVE_FORMAT_GSM610, "GSM 6.10", "GSM 6.10 decoder"},
      {WAVE_FORMAT_MPEGLAYER3, "MPEG Layer-3", "MPEG layer 3 decoder"},
      {WAVE_FORMAT_IEEE_FLOAT, "IEEE float", "IEEE floating-point PCM decoder"},
      {WAVE_FORMAT_PCM, "PCM", "PCM converter"},
  };
  std::vector<AcmDriver> drivers;
  for (const auto& t : table) {
    AcmDriver d{t.tag, t.shortName, t.longName,
                t.tag == WAVE_FORMAT_PCM ? ACMDRIVERDETAILS_SUPPORTF_CONVERTER
                                         : ACMDRIVERDETAILS_SUPPORTF_CODEC,
                {}, 0};
    AddOwnFormats(d);
    AddPcmFormats(d);
    for (const auto& f : d.formats) d.maxFormatSize = std::max<DWORD>(d.maxFormatSize, f.size());
    drivers.push_back(std::move(d));
  }
  return drivers;
}

// Open driver handles: each is a heap object that names its driver.
struct OpenDriver {
  const AcmDriver* driver;
};

std::mutex g_openMutex;
std::set<const OpenDriver*>& OpenDrivers() {
  static std::set<const OpenDriver*> open;
  return open;
}

HACMDRIVERID IdOf(const AcmDriver& d) {
  return reinterpret_cast<HACMDRIVERID>(const_cast<AcmDriver*>(&d));
}

void CopyText(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text);
}

// One line describing a format, such as "22,050 Hz, 4 Bit, Stereo".
void DescribeFormat(const WAVEFORMATEX& f, char* out, size_t size) {
  char rate[16];
  if (f.nSamplesPerSec >= 1000) {
    std::snprintf(rate, sizeof rate, "%u,%03u", f.nSamplesPerSec / 1000, f.nSamplesPerSec % 1000);
  } else {
    std::snprintf(rate, sizeof rate, "%u", f.nSamplesPerSec);
  }
  char channels[16];
  if (f.nChannels <= 2) {
    std::snprintf(channels, sizeof channels, "%s", f.nChannels == 1 ? "Mono" : "Stereo");
  } else {
    std::snprintf(channels, sizeof channels, "%u Channels", f.nChannels);
  }
  if (f.wBitsPerSample) {
    std::snprintf(out, size, "%s Hz, %u Bit, %s", rate, f.wBitsPerSample, channels);
  } else {
    std::snprintf(out, size, "%s Hz, %s", rate, channels);
  }
}

// Reports the formats of one driver through callback; false when the callback ended the walk.
bool EnumerateFormats(const AcmDriver& d, ACMFORMATDETAILSA* details, ACMFORMATENUMCBA callback,
                      DWORD_PTR instance, DWORD flags) {
  const DWORD wantedTag = details->dwFormatTag;
  DWORD indexInTag[2] = {0, 0};  // own tag, PCM
  for (const auto& block : d.formats) {
    WAVEFORMATEX f;
    std::memcpy(&f, block.data(), sizeof f);
    if ((flags & ACM_FORMATENUMF_WFORMATTAG) && f.wFormatTag != wantedTag) continue;
    DWORD& index = indexInTag[f.wFormatTag == WAVE_FORMAT_PCM ? 1 : 0];
    details->dwFormatIndex = index++;
    details->dwFormatTag = f.wFormatTag;
    details->fdwSupport = d.support;
    std::memset(details->pwfx, 0, details->cbwfx);
    std::memcpy(details->pwfx, block.data(), block.size());
    DescribeFormat(f, details->szFormat, sizeof details->szFormat);
    if (!callback(IdOf(d), details, instance, d.support)) return false;
  }
  return true;
}

}  // namespace

const std::vector<AcmDriver>& AcmDrivers() {
  static const std::vector<AcmDriver> drivers = BuildDrivers();
  return drivers;
}

const AcmDriver* AcmDriverOfId(HACMDRIVERID id) {
  for (const AcmDriver& d : AcmDrivers()) {
    if (IdOf(d) == id) return &d;
  }
  return nullptr;
}

const AcmDriver* AcmDriverOfHandle(HACMDRIVER handle) {
  const OpenDriver* open = reinterpret_cast<const OpenDriver*>(handle);
  std::lock_guard<std::mutex> lock(g_openMutex);
  return OpenDrivers().count(open) ? open->driver : nullptr;
}

const AcmDriver* AcmDriverOfTag(WORD tag) {
  for (const AcmDriver& d : AcmDrivers()) {
    if (d.tag == tag) return &d;
  }
  return nullptr;
}

MMRESULT acmDriverEnum(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags) {
  if (!callback) return MMSYSERR_INVALPARAM;
  if (flags & ~(ACM_DRIVERENUMF_NOLOCAL | ACM_DRIVERENUMF_DISABLED)) return MMSYSERR_INVALFLAG;
  for (const AcmDriver& d : AcmDrivers()) {
    if (!callback(IdOf(d), instance, d.support)) break;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverDetailsA(HACMDRIVERID driverId, ACMDRIVERDETAILSA* details, DWORD flags) {
  const AcmDriver* d = AcmDriverOfId(driverId);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (!details || details->cbStruct < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
  if (flags) return MMSYSERR_INVALFLAG;
  ACMDRIVERDETAILSA full{};
  full.cbStruct = std::min<DWORD>(details->cbStruct, sizeof full);
  full.fccType = 0x63647561;  // "audc": an audio codec
  full.vdwACM = 0x04000000;
  full.vdwDriver = 0x01000000;
  full.fdwSupport = d->support;
  full.cFormatTags = d->tag == WAVE_FORMAT_PCM ? 1 : 2;
  CopyText(full.szShortName, sizeof full.szShortName, d->shortName);
  CopyText(full.szLongName, sizeof full.szLongName, d->longName);
  CopyText(full.szFeatures, sizeof full.szFeatures, "Decodes to PCM at any rate and channel count");
  std::memcpy(details, &full, full.cbStruct);
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID driverId, DWORD flags) {
  if (!driver) return MMSYSERR_INVALPARAM;
  *driver = nullptr;
  const AcmDriver* d = AcmDriverOfId(driverId);
  if (!d) return MMSYSERR_INVALHANDLE;
  if (flags) return MMSYSERR_INVALFLAG;
  OpenDriver* open = new (std::nothrow) OpenDriver{d};
  if (!open) return MMSYSERR_NOMEM;
  try {
    std::lock_guard<std::mutex> lock(g_openMutex);
    OpenDrivers().insert(open);
  } catch (const std::bad_alloc&) {
    delete open;
    return MMSYSERR_NOMEM;
  }
  *driver = reinterpret_cast<HACMDRIVER>(open);
  return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags) {
  if (flags) return MMSYSERR_INVALFLAG;
  const OpenDriver* open = reinterpret_cast<const OpenDriver*>(driver);
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    if (!OpenDrivers().erase(open)) return MMSYSERR_INVALHANDLE;
  }
  delete open;
  return MMSYSERR_NOERROR;
}

MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value) {
  if (!value) return MMSYSERR_INVALPARAM;
  DWORD result = 0;
  if (metric == ACM_METRIC_COUNT_DRIVERS) {
    if (object) return MMSYSERR_INVALHANDLE;
    result = static_cast<DWORD>(AcmDrivers().size());
  } else if (metric == ACM_METRIC_MAX_SIZE_FORMAT) {
    if (!object) {
      for (const AcmDriver& d : AcmDrivers()) result = std::max(result, d.maxFormatSize);
    } else {
      const AcmDriver* d = AcmDriverOfId(reinterpret_cast<HACMDRIVERID>(object));
      if (!d) d = AcmDriverOfHandle(reinterpret_cast<HACMDRIVER>(object));
      if (!d) return MMSYSERR_INVALHANDLE;
      result = d->maxFormatSize;
    }
  } else {
    return MMSYSERR_NOTSUPPORTED;
  }
  std::memcpy(value, &result, sizeof result);
  return MMSYSERR_NOERROR;
}

MMRESULT acmFormatEnumA(HACMDRIVER driver, ACMFORMATDETAILSA* details, ACMFORMATENUMCBA callback,
                        DWORD_PTR instance, DWORD flags) {
  // The record is refused unless it can take every format of the driver (of all drivers
  // without a handle) and asks for no support class.
  if (!details || !callback || details->cbStruct < sizeof(ACMFORMATDETAILSA) || !details->pwfx ||
      details->cbwfx < sizeof(WAVEFORMATEX) || details->fdwSupport != 0) {
    return MMSYSERR_INVALPARAM;
  }
  if (flags & ~ACM_FORMATENUMF_WFORMATTAG) return MMSYSERR_NOTSUPPORTED;
  if (driver) {
    const AcmDriver* d = AcmDriverOfHandle(driver);
    if (!d) return MMSYSERR_INVALHANDLE;
    if (details->cbwfx < d->maxFormatSize) return MMSYSERR_INVALPARAM;
    EnumerateFormats(*d, details, callback, instance, flags);
    return MMSYSERR_NOERROR;
  }
  DWORD largest = 0;
  for (const AcmDriver& d : AcmDrivers()) largest = std::max(largest, d.maxFormatSize);
  if (details->cbwfx < largest) return MMSYSERR_INVALPARAM;
  for (const AcmDriver& d : AcmDrivers()) {
    if (!EnumerateFormats(d, details, callback, instance, flags)) break;
  }
  return MMSYSERR_NOERROR;
}
