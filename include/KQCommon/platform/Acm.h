/// @file
/// An Audio-Compression-Manager-shaped codec service: drivers with their details and formats, and
/// synchronous stream conversion from a compressed or PCM wave format to PCM. It decodes with
/// FFmpeg's libavcodec and converts rate, channels and sample size with libswresample.
///
/// Drivers, in enumeration order: IMA ADPCM, MS ADPCM, A-law, mu-law, GSM 6.10, MPEG layer 3,
/// IEEE float (32 and 64 bits), and a PCM converter. Each lists its own formats at the common
/// rates (8,000, 11,025, 16,000, 22,050, 32,000, 44,100 and 48,000 samples per second) in mono
/// and stereo (GSM 6.10 mono only, IEEE float 1 to 8 channels), followed by the PCM formats it
/// produces: for each rate and channel count 8-bit and then 16-bit PCM, for more than two
/// channels 16-bit PCM alone. The listed rates are only the usual ones: a stream converts any
/// rate of the range below. acmFormatEnumA takes a details record whose fdwSupport is 0 and
/// whose block holds the largest format of the driver (of every driver without a handle), else
/// MMSYSERR_INVALPARAM.
///
/// IMA and MS ADPCM are decoded by their published algorithms, sample for sample. A damaged
/// block header is read within the format's tables, so that the block keeps its samples and
/// every later one its time: an IMA step index above 88 is taken as 88, an MS ADPCM predictor
/// index the format does not have as its first predictor pair. Decoded samples that already
/// have the destination's rate and channel count are brought to its sample size here, by the
/// formulas libswresample uses; others pass libswresample, drained to the end, so that a block
/// of n frames gives round(n x destination rate / source rate) frames (at least one). Packets
/// the decoder finds damaged, and an ADPCM block shorter than its header, are skipped; any other
/// failure of the decoder or the converter fails the conversion (MMSYSERR_NOMEM when memory ran
/// out) and delivers nothing.
///
/// A stream converts any format of a driver, at any rate from 100 to 200,000 samples per second
/// (the rates a sound buffer of DSound.h plays), to PCM of 8 or 16 bits, 1 to 8 channels, in the
/// same range of rates. Each acmStreamConvert call decodes the whole source block it is given as
/// one complete sound; output that did not fit the destination stays in the stream and comes
/// first from the next call, which may give an empty source to collect it.
///
/// Unlike Windows there are no installable drivers, filters, callbacks, asynchronous
/// conversion or encoders: the list above is fixed when first needed and never changes, and
/// only decoding to PCM exists. Every function returns an MMRESULT and sets no last error.
/// Driver identifiers, open drivers and streams are checked handles (an unknown one gives
/// MMSYSERR_INVALHANDLE); the driver list may be read from any thread, but one stream must be
/// used from one thread at a time, and not closed while another thread converts on it.
///
/// FFmpeg prints diagnostics of its own. While a stream opens or converts, the calling thread's
/// FFmpeg messages are dropped; the library installs an FFmpeg log callback for this on the
/// first conversion that hands every other thread's messages to FFmpeg's default callback. A
/// log callback the process installed before then is replaced by it; one installed afterwards
/// replaces the library's, and the decoders' messages then reach it at levels below any FFmpeg
/// prints.
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// Opaque tag of a driver identifier; never defined.
struct HACMDRIVERID__;
/// Opaque tag of an open driver; never defined.
struct HACMDRIVER__;
/// Opaque tag of a conversion stream; never defined.
struct HACMSTREAM__;
/// Opaque tag of any codec-service object; never defined.
struct HACMOBJ__;
/// Identifier of a driver, as acmDriverEnum reports it; valid for the whole process.
typedef HACMDRIVERID__* HACMDRIVERID;
/// An open driver (acmDriverOpen), valid until acmDriverClose.
typedef HACMDRIVER__* HACMDRIVER;
/// A conversion stream (acmStreamOpen), valid until acmStreamClose.
typedef HACMSTREAM__* HACMSTREAM;
/// A driver identifier or an open driver, as acmMetrics takes it (cast the handle).
typedef HACMOBJ__* HACMOBJ;
/// Result of every codec-service function: MMSYSERR_NOERROR (0) or an error code below.
typedef UINT MMRESULT;
/// Icon handle of a driver's details; always null here.
typedef void* HICON;
/// Four-character code, first character in the low byte.
typedef DWORD FOURCC;

// Wave format tags.
constexpr WORD WAVE_FORMAT_UNKNOWN = 0x0000;      ///< No format; never decoded.
constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;        ///< MS ADPCM, 4 bits a sample in blocks of nBlockAlign bytes.
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;   ///< IEEE floating-point PCM, 32 or 64 bits.
constexpr WORD WAVE_FORMAT_ALAW = 0x0006;         ///< G.711 A-law, 8 bits.
constexpr WORD WAVE_FORMAT_MULAW = 0x0007;        ///< G.711 mu-law, 8 bits.
constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;    ///< IMA ADPCM, 4 bits a sample in blocks of nBlockAlign bytes.
constexpr WORD WAVE_FORMAT_GSM610 = 0x0031;       ///< GSM 6.10, mono, 65-byte blocks of 320 samples.
constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;   ///< MPEG-1/2 audio layer 3.
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;   ///< The extensible form (WAVEFORMATEXTENSIBLE in DSound.h); no driver decodes it.

// Results, with the Windows numbers.
constexpr MMRESULT MMSYSERR_NOERROR = 0;        ///< Success.
constexpr MMRESULT MMSYSERR_ERROR = 1;          ///< Unspecified failure (not returned here).
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;    ///< An unknown or closed driver identifier, driver or stream.
constexpr MMRESULT MMSYSERR_NOMEM = 7;          ///< Memory ran out.
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;   ///< A feature that does not exist here (filters, callbacks, unknown flags or metrics).
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;     ///< A flag the function does not take.
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;    ///< A null pointer, a record too small, or a buffer that cannot hold the formats.
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;    ///< The conversion cannot be done (format not decodable, or a block that gave no sound).
constexpr MMRESULT ACMERR_UNPREPARED = 514;     ///< The stream header was not prepared.

constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;      ///< Support class: decodes a compressed tag to PCM.
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;  ///< Support class: converts PCM to PCM (the PCM driver).
constexpr DWORD ACM_DRIVERENUMF_NOLOCAL = 0x40000000;    ///< acmDriverEnum flag; accepted, no effect (there are no local drivers).
constexpr DWORD ACM_DRIVERENUMF_DISABLED = 0x80000000;   ///< acmDriverEnum flag; accepted, no effect (no driver is disabled).
constexpr DWORD ACM_FORMATENUMF_WFORMATTAG = 0x00010000; ///< acmFormatEnumA flag: only formats whose tag is the details' dwFormatTag.
constexpr UINT ACM_METRIC_COUNT_DRIVERS = 1;     ///< acmMetrics: the number of drivers (a DWORD).
constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;  ///< acmMetrics: the largest format block in bytes (a DWORD).
constexpr DWORD ACM_STREAMOPENF_QUERY = 0x00000001;        ///< acmStreamOpen flag: only ask whether the conversion is possible.
constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x00000004;  ///< acmStreamOpen flag; accepted, no effect (conversion is never bound to real time).
constexpr DWORD ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;  ///< acmStreamConvert flag; accepted, no effect (each block is decoded whole).
constexpr DWORD ACM_STREAMCONVERTF_START = 0x00000010;       ///< acmStreamConvert flag; accepted, no effect (every call starts afresh).
constexpr DWORD ACM_STREAMCONVERTF_END = 0x00000020;         ///< acmStreamConvert flag; accepted, no effect (every call drains to the end).
constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;     ///< Header status: the last conversion has finished.
constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000; ///< Header status: the header is prepared.

constexpr int ACMDRIVERDETAILS_SHORTNAME_CHARS = 32;   ///< Bytes of ACMDRIVERDETAILSA::szShortName, terminator included.
constexpr int ACMDRIVERDETAILS_LONGNAME_CHARS = 128;   ///< Bytes of ACMDRIVERDETAILSA::szLongName.
constexpr int ACMDRIVERDETAILS_COPYRIGHT_CHARS = 80;   ///< Bytes of ACMDRIVERDETAILSA::szCopyright.
constexpr int ACMDRIVERDETAILS_LICENSING_CHARS = 128;  ///< Bytes of ACMDRIVERDETAILSA::szLicensing.
constexpr int ACMDRIVERDETAILS_FEATURES_CHARS = 512;   ///< Bytes of ACMDRIVERDETAILSA::szFeatures.
constexpr int ACMFORMATDETAILS_FORMAT_CHARS = 128;     ///< Bytes of ACMFORMATDETAILSA::szFormat.

/// Details of a driver, filled by acmDriverDetailsA.
/// cbStruct is sizeof(ACMDRIVERDETAILSA); a smaller one receives that many leading bytes.
/// The layout is this host's (a pointer-sized hicon), not the 32-bit Windows record.
struct ACMDRIVERDETAILSA {
  DWORD cbStruct;      ///< In: bytes the caller provides. Out: bytes filled.
  FOURCC fccType;      ///< "audc" (an audio codec).
  FOURCC fccComp;      ///< 0.
  WORD wMid;           ///< 0: no manufacturer number.
  WORD wPid;           ///< 0: no product number.
  DWORD vdwACM;        ///< 0x04000000, the service version the driver is written for.
  DWORD vdwDriver;     ///< 0x01000000, the driver version.
  DWORD fdwSupport;    ///< ACMDRIVERDETAILS_SUPPORTF_CODEC, or _CONVERTER for the PCM driver.
  DWORD cFormatTags;   ///< 2 (its own tag and PCM), 1 for the PCM driver.
  DWORD cFilterTags;   ///< 0: there are no filters.
  HICON hicon;         ///< Null.
  char szShortName[ACMDRIVERDETAILS_SHORTNAME_CHARS];  ///< Short name, such as "IMA ADPCM".
  char szLongName[ACMDRIVERDETAILS_LONGNAME_CHARS];    ///< Long name, such as "IMA ADPCM decoder".
  char szCopyright[ACMDRIVERDETAILS_COPYRIGHT_CHARS];  ///< Empty.
  char szLicensing[ACMDRIVERDETAILS_LICENSING_CHARS];  ///< Empty.
  char szFeatures[ACMDRIVERDETAILS_FEATURES_CHARS];    ///< A one-line description of what the driver does.
};

/// One format, as acmFormatEnumA hands it to its callback. The same record is reused for every
/// format; copy what must outlive the callback.
struct ACMFORMATDETAILSA {
  DWORD cbStruct;  ///< sizeof(ACMFORMATDETAILSA); smaller is MMSYSERR_INVALPARAM.
  DWORD dwFormatIndex;  ///< Out: index of the format among the driver's formats of its tag, from 0.
  DWORD dwFormatTag;    ///< In: the tag wanted with ACM_FORMATENUMF_WFORMATTAG. Out: the format's tag.
  DWORD fdwSupport;     ///< In: must be 0. Out: the driver's support class.
  WAVEFORMATEX* pwfx;  ///< Receives each format; cbwfx bytes (zero-filled past the format).
  DWORD cbwfx;          ///< Bytes at pwfx: at least the largest format (see ACM_METRIC_MAX_SIZE_FORMAT).
  char szFormat[ACMFORMATDETAILS_FORMAT_CHARS];  ///< Out: a description such as "22,050 Hz, 4 Bit, Stereo" or "48,000 Hz, 16 Bit, 6 Channels".
};
/// Same as ACMFORMATDETAILSA.
typedef ACMFORMATDETAILSA tACMFORMATDETAILSA;

/// One conversion request: the source block and the destination buffer of acmStreamConvert.
/// The memory of both stays the caller's.
struct ACMSTREAMHEADER {
  DWORD cbStruct;  ///< sizeof(ACMSTREAMHEADER); smaller is MMSYSERR_INVALPARAM.
  DWORD fdwStatus;         ///< ACMSTREAMHEADER_STATUSF_* bits; set it to 0 before preparing.
  DWORD_PTR dwUser;        ///< The caller's; not touched.
  BYTE* pbSrc;             ///< Source bytes (may be null when cbSrcLength is 0).
  DWORD cbSrcLength;       ///< Source bytes to convert.
  DWORD cbSrcLengthUsed;   ///< Out: source bytes used (always all of them).
  DWORD_PTR dwSrcUser;     ///< The caller's; not touched.
  BYTE* pbDst;             ///< Destination buffer (may be null when cbDstLength is 0).
  DWORD cbDstLength;       ///< Destination bytes available.
  DWORD cbDstLengthUsed;   ///< Out: PCM bytes written.
  DWORD_PTR dwDstUser;     ///< The caller's; not touched.
  DWORD dwReservedDriver[10];  ///< Not used.
};

/// Filter description; never defined, since filters do not exist here (pass null).
struct WAVEFILTER;

/// Called by acmDriverEnum once per driver with its identifier, the caller's `instance` and its
/// support class; returning FALSE ends the enumeration.
typedef BOOL (*ACMDRIVERENUMCB)(HACMDRIVERID driverId, DWORD_PTR instance, DWORD support);
/// Called by acmFormatEnumA once per format with the driver's identifier, the filled details,
/// the caller's `instance` and the support class; returning FALSE ends the enumeration.
typedef BOOL (*ACMFORMATENUMCBA)(HACMDRIVERID driverId, ACMFORMATDETAILSA* details,
                                 DWORD_PTR instance, DWORD support);

/// Reports every driver, in the order given above, to `callback` on the calling thread.
/// @param callback required. @param instance passed to the callback as it is.
/// @param flags 0, ACM_DRIVERENUMF_NOLOCAL or ACM_DRIVERENUMF_DISABLED (no effect).
/// @return MMSYSERR_NOERROR (also when the callback stopped early); MMSYSERR_INVALPARAM for a null
///         callback, MMSYSERR_INVALFLAG for other flags.
KQ_API MMRESULT acmDriverEnum(ACMDRIVERENUMCB callback, DWORD_PTR instance, DWORD flags);
/// Fills the details of a driver (see ACMDRIVERDETAILSA for the values).
/// @param driverId an identifier from acmDriverEnum. @param details the record, cbStruct set.
/// @param flags must be 0.
/// @return MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE for an unknown identifier, MMSYSERR_INVALPARAM
///         for a null record or a cbStruct below 4, MMSYSERR_INVALFLAG for flags.
KQ_API MMRESULT acmDriverDetailsA(HACMDRIVERID driverId, ACMDRIVERDETAILSA* details, DWORD flags);
/// Opens a driver, so that its formats can be listed or a stream tied to it.
/// @param driver receives the open driver (null on failure). @param driverId an identifier.
/// @param flags must be 0.
/// @return MMSYSERR_NOERROR; MMSYSERR_INVALPARAM for a null `driver`, MMSYSERR_INVALHANDLE,
///         MMSYSERR_INVALFLAG, MMSYSERR_NOMEM.
KQ_API MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID driverId, DWORD flags);
/// Closes an open driver. Streams opened on it keep working.
/// @return MMSYSERR_NOERROR; MMSYSERR_INVALFLAG for flags, MMSYSERR_INVALHANDLE for an unknown
///         or closed driver.
KQ_API MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags);
/// ACM_METRIC_MAX_SIZE_FORMAT of a driver identifier, an open driver or (null) all drivers;
/// ACM_METRIC_COUNT_DRIVERS of null.
/// @param object the driver, or null. @param metric one of the two metrics.
/// @param value receives the value as a DWORD (4 bytes).
/// @return MMSYSERR_NOERROR; MMSYSERR_INVALPARAM for a null `value`, MMSYSERR_INVALHANDLE for an
///         unknown object (or any object with ACM_METRIC_COUNT_DRIVERS), MMSYSERR_NOTSUPPORTED
///         for any other metric.
KQ_API MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value);
/// Formats of an open driver, or of every driver when driver is null.
///
/// Each driver reports its own formats and then the PCM formats it produces (see above), to
/// `callback` on the calling thread, one call per format with `details` filled.
/// @param driver an open driver, or null for all drivers.
/// @param details the record: cbStruct, pwfx, cbwfx (at least the largest format of the drivers
///        listed), fdwSupport 0, and dwFormatTag with ACM_FORMATENUMF_WFORMATTAG.
/// @param callback required. @param instance passed to the callback as it is.
/// @param flags 0 or ACM_FORMATENUMF_WFORMATTAG.
/// @return MMSYSERR_NOERROR (also when the callback stopped early); MMSYSERR_INVALPARAM for an
///         unsuitable record or a null callback, MMSYSERR_NOTSUPPORTED for other flags,
///         MMSYSERR_INVALHANDLE for an unknown driver.
KQ_API MMRESULT acmFormatEnumA(HACMDRIVER driver, ACMFORMATDETAILSA* details,
                               ACMFORMATENUMCBA callback, DWORD_PTR instance, DWORD flags);

/// Opens a stream that converts `source` to `destination`. The source block holds 18 + cbSize
/// bytes (cbSize is not read for PCM sources). A null driver lets the service choose; a given one
/// must list the source's tag.
///
/// Sources: 100 to 200,000 samples per second, and PCM of 8, 16, 24 or 32 bits or IEEE float
/// of 32 or 64 bits, 1 to 8 channels; or, of one or two channels, A-law or mu-law of 8 bits
/// (these four each with its frame size as nBlockAlign), IMA ADPCM (4 bits, blocks a multiple
/// of 4 bytes a channel, at most 32,768 bytes), MS ADPCM (4 bits, blocks of at least 7 bytes a
/// channel, at most 32,768), GSM 6.10 (mono, 65-byte blocks) or MPEG layer 3. The destination
/// must be PCM of 8 or 16 bits, 1 to 8 channels, 100 to 200,000 samples per second, with its
/// frame size as nBlockAlign. Both blocks are copied; the caller's may go after the call.
/// @param stream receives the stream (null on failure); may be null with ACM_STREAMOPENF_QUERY.
/// @param driver an open driver, or null.
/// @param source the source format block. @param destination the PCM destination format.
/// @param filter must be null. @param callback must be 0 (conversion is always synchronous).
/// @param instance unused. @param flags 0, ACM_STREAMOPENF_QUERY, ACM_STREAMOPENF_NONREALTIME.
/// @return MMSYSERR_NOERROR (with QUERY: the conversion is possible, nothing is opened);
///         ACMERR_NOTPOSSIBLE for formats outside the lists above or a driver of another tag;
///         MMSYSERR_INVALPARAM for a null format (or a null stream without QUERY);
///         MMSYSERR_NOTSUPPORTED for a filter, a callback or other flags; MMSYSERR_INVALHANDLE for
///         an unknown driver; MMSYSERR_NOMEM.
KQ_API MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                              const WAVEFORMATEX* destination, WAVEFILTER* filter,
                              DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
/// Closes a stream; output it still held is dropped.
/// @return MMSYSERR_NOERROR; MMSYSERR_INVALFLAG for flags, MMSYSERR_INVALHANDLE for an unknown
///         or closed stream.
KQ_API MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
/// Marks a header prepared (sets ACMSTREAMHEADER_STATUSF_PREPARED); nothing is locked or copied.
/// @return MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE for an unknown stream, MMSYSERR_INVALPARAM for
///         a null or too small header or a null buffer with a length, MMSYSERR_INVALFLAG for flags.
KQ_API MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
/// Clears the prepared mark of a header.
/// @return MMSYSERR_NOERROR; ACMERR_UNPREPARED when it was not prepared; otherwise as for
///         acmStreamPrepareHeader.
KQ_API MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
/// Converts the header's source block, synchronously on the calling thread, and writes as much
/// PCM as fits into its destination (what does not fit comes first from the next call).
/// cbSrcLengthUsed becomes cbSrcLength, cbDstLengthUsed the bytes written (which may end inside
/// a frame when cbDstLength is not a multiple of the frame size; the rest of the frame comes
/// next), and ACMSTREAMHEADER_STATUSF_DONE is set.
/// @param stream the stream. @param header a prepared header.
/// @param flags 0 or ACM_STREAMCONVERTF_BLOCKALIGN, _START, _END (no effect).
/// @return MMSYSERR_NOERROR; ACMERR_NOTPOSSIBLE when a non-empty source gave no sound at all
///         (only damaged packets, or ADPCM blocks shorter than their header); MMSYSERR_NOMEM or
///         another failure of the decoder (nothing of this block is kept then, though output
///         held from an earlier call is still written);
///         ACMERR_UNPREPARED for a header not prepared; MMSYSERR_INVALHANDLE,
///         MMSYSERR_INVALPARAM, MMSYSERR_INVALFLAG as for acmStreamPrepareHeader.
KQ_API MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
