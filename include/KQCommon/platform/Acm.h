// An Audio-Compression-Manager-shaped codec service: drivers with their details and formats, and
// synchronous stream conversion from a compressed or PCM wave format to PCM. It decodes with
// FFmpeg's libavcodec and converts rate, channels and sample size with libswresample.
//
// Drivers, in enumeration order: IMA ADPCM, MS ADPCM, A-law, mu-law, GSM 6.10, MPEG layer 3,
// IEEE float (32 and 64 bits), and a PCM converter. Each lists its own formats at the common
// rates (8,000, 11,025, 16,000, 22,050, 32,000, 44,100 and 48,000 samples per second) in mono
// and stereo (GSM 6.10 mono only), followed by the PCM formats it produces: for each rate and
// channel count 8-bit and then 16-bit PCM. acmFormatEnumA takes a details record whose
// fdwSupport is 0 and whose block holds the largest format of the driver (of every driver
// without a handle), else MMSYSERR_INVALPARAM.
//
// IMA and MS ADPCM are decoded by their published algorithms, sample for sample. Decoded
// samples that already have the destination's rate, channels and sample size are taken as
// they are; others pass libswresample, drained to the end, so that a block of n frames gives
// round(n x destination rate / source rate) frames (at least one). A damaged packet or block is
// skipped; any other failure of the decoder or the converter fails the conversion
// (MMSYSERR_NOMEM when memory ran out) and delivers nothing.
//
// A stream converts any format of a driver to PCM of 8 or 16 bits, one or two channels,
// 1,000 to 192,000 samples per second. Each acmStreamConvert call decodes the whole source block
// it is given as one complete sound; output that did not fit the destination stays in the
// stream and comes first from the next call, which may give an empty source to collect it.
#pragma once

#include <KQCommon/platform/WinTypes.h>

struct HACMDRIVERID__;
struct HACMDRIVER__;
struct HACMSTREAM__;
struct HACMOBJ__;
typedef HACMDRIVERID__* HACMDRIVERID;
typedef HACMDRIVER__* HACMDRIVER;
typedef HACMSTREAM__* HACMSTREAM;
typedef HACMOBJ__* HACMOBJ;
typedef UINT MMRESULT;
typedef void* HICON;
typedef DWORD FOURCC;

// Wave format tags.
constexpr WORD WAVE_FORMAT_UNKNOWN = 0x0000;
constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr WORD WAVE_FORMAT_ALAW = 0x0006;
constexpr WORD WAVE_FORMAT_MULAW = 0x0007;
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;
constexpr WORD WAVE_FORMAT_GSM610 = 0x0031;
constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr MMRESULT ACMERR_UNPREPARED = 514;

constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;
constexpr DWORD ACM_DRIVERENUMF_NOLOCAL = 0x40000000;
constexpr DWORD ACM_DRIVERENUMF_DISABLED = 0x80000000;
constexpr DWORD ACM_FORMATENUMF_WFORMATTAG = 0x00010000;
constexpr UINT ACM_METRIC_COUNT_DRIVERS = 1;
constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;
constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;
constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

constexpr int ACMDRIVERDETAILS_SHORTNAME_CHARS = 32;
constexpr int ACMDRIVERDETAILS_LONGNAME_CHARS = 128;
constexpr int ACMDRIVERDETAILS_COPYRIGHT_CHARS = 80;
constexpr int ACMDRIVERDETAILS_LICENSING_CHARS = 128;
constexpr int ACMDRIVERDETAILS_FEATURES_CHARS = 512;
constexpr int ACMFORMATDETAILS_FORMAT_CHARS = 128;

// cbStruct is sizeof(ACMDRIVERDETAILSA); a smaller one receives that many leading bytes.
struct ACMDRIVERDETAILSA {
  DWORD cbStruct;
  FOURCC fccType;
  FOURCC fccComp;
  WORD wMid;
  WORD wPid;
  DWORD vdwACM;
  DWORD vdwDriver;
  DWORD fdwSupport;
  DWORD cFormatTags;
  DWORD cFilterTags;
  HICON hicon;
  char szShortName[ACMDRIVERDETAILS_SHORTNAME_CHARS];
  char szLongName[ACMDRIVERDETAILS_LONGNAME_CHARS];
  char szCopyright[ACMDRIVERDETAILS_COPYRIGHT_CHARS];
  char szLicensing[ACMDRIVERDETAILS_LICENSING_CHARS];
  char szFeatures[ACMDRIVERDETAILS_FEATURES_CHARS];
};

struct ACMFORMATDETAILSA {
  DWORD cbStruct;  // sizeof(ACMFORMATDETAILSA)
  DWORD dwFormatIndex;
  DWORD dwFormatTag;
  DWORD fdwSupport;
  WAVEFORMATEX* pwfx;  // receives each format; cbwfx bytes
  DWORD cbwfx;
  char szFormat[ACMFORMATDETAILS_FORMAT_CHARS];
};
typedef ACMFORMATDETAILSA tACMFORMATDETAILSA;

struct ACMSTREAMHEADER {
  DWORD cbStruct;  // sizeof(ACMSTREAMHEADER)
  DWORD fdwStatus;
  DWORD_PTR dwUser;
  BYTE* pbSrc;
  DWORD cbSrcLength;
  DWORD cbSrcLengthUsed;
  DWORD_PTR dwSrcUser;
  BYTE* pbDst;
  DWORD cbDstLength;
  DWORD cbDstLengthUsed;
  DWORD_PTR dwDstUser;
  DWORD dwReservedDriver[10];
};

struct WAVEFILTER;

typedef BOOL (*ACMDRIVERENUMCB)(HACMDRIVERID driverId, DWORD_PTR instance, DWORD support);
typedef BOOL (*ACMFORMATENUMCBA)(HACMDRIVERID driverId, ACMFORMATDETAILSA* details,
                                 DWORD_PTR instance, DWORD support);

KQ_API MMRESULT acmDriverEnum(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags);
KQ_API MMRESULT acmDriverDetailsA(HACMDRIVERID driverId, ACMDRIVERDETAILSA* details, DWORD flags);
KQ_API MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID driverId, DWORD flags);
KQ_API MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags);
// ACM_METRIC_MAX_SIZE_FORMAT of a driver identifier, an open driver or (null) all drivers;
// ACM_METRIC_COUNT_DRIVERS of null.
KQ_API MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value);
// Formats of an open driver, or of every driver when driver is null.
KQ_API MMRESULT acmFormatEnumA(HACMDRIVER driver, ACMFORMATDETAILSA* details,
                               ACMFORMATENUMCBA callback, DWORD_PTR instance, DWORD flags);

// The source block holds 18 + cbSize bytes (cbSize is not read for PCM sources). A null driver
// lets the service choose; a given one must list the source's tag.
KQ_API MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                              const WAVEFORMATEX* destination, WAVEFILTER* filter,
                              DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
KQ_API MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
KQ_API MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
KQ_API MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
KQ_API MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
