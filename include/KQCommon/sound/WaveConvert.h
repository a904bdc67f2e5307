/// @file
/// Conversion of compressed and floating-point wave data to PCM through the compression drivers.
#pragma once

#include <KQCommon/platform/WinTypes.h>

/// Converts a whole block of wave data in another format to PCM, synchronously, on the calling
/// thread. The drivers and the formats they list are read once, when the library is loaded
/// (Acm.h names them); drivers installed later are not seen. Two converters may convert at the
/// same time on different threads; one converter is used by one thread at a time.
class KQ_API CWaveConvert {
 public:
  /// A converter whose default target format is still all zero.
  CWaveConvert();
  virtual ~CWaveConvert();

  /// Converts `sourceSize` bytes of `sourceData` in format `source` to PCM.
  ///
  /// The driver is the first one that lists a format of the source's tag, channel count and
  /// bits per sample (the rate is not compared). The target is PCM at the source's own rate:
  /// its channels and bits are those of the PCM format the driver lists for the source's
  /// channel count at the highest rate not above the source's (16 bits for every driver of
  /// Acm.h), or, where it lists none (a source below 8,000 samples per second), the source's
  /// channels and 16 bits. The record of a rate the driver does not list is made by the
  /// library's driver list on first use and kept there, at one address, for every later source
  /// of that rate. No source is brought down to a lower listed rate. Two cases take
  /// m_wfxDefault (PCM, 2 channels, 22,050 samples per second, 16 bits) instead: a source of
  /// more than two channels (IEEE float) below 8,000 samples per second, which is then mixed
  /// down to stereo and resampled to 22,050, and one below 100 samples per second. A source
  /// outside 100 to 200,000 samples per second does not convert (0: no stream takes it).
  /// @param source the source format block (18 + cbSize bytes).
  /// @param sourceData the source's data; converted as one complete sound.
  /// @param sourceSize bytes of `sourceData`.
  /// @param outData receives a new array of the library's allocator (KQAllocArray), owned by the
  ///        caller from the moment it is written, failure or not: free it with KQFreeArray.
  /// @param outSize receives the number of bytes the conversion produced.
  /// @param outFormat receives the target format, owned by the library's driver list (valid
  ///        while the library is loaded) or by this converter (m_wfxDefault): copy it (18 +
  ///        cbSize bytes) before the converter goes.
  /// @param wantedTag the tag of the target format: 1 (PCM), the only one the streams produce.
  /// @return 1 on success. 0 when no driver lists the source format or no conversion stream
  ///         opens (nothing allocated, `*outData` untouched), and when the conversion fails
  ///         (`*outData` is then the caller's too, holding what was produced, if anything).
  ///         Running out of memory raises CMemoryException.
  int Convert(const WAVEFORMATEX* source, const void* sourceData, DWORD sourceSize, BYTE** outData,
              DWORD* outSize, WAVEFORMATEX** outFormat, int wantedTag);

  /// The target used when no PCM format of the source's own rate can be had (see Convert): all
  /// zero until first needed, then PCM, 2 channels, 22,050 samples per second, 16 bits (and so
  /// kept).
  WAVEFORMATEX m_wfxDefault;
};
