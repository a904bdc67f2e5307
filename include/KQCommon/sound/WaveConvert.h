// Conversion of compressed wave data to PCM through the compression drivers.
#pragma once

#include <KQCommon/platform/WinTypes.h>

class KQ_API CWaveConvert {
 public:
  CWaveConvert();
  virtual ~CWaveConvert();

  // Converts sourceSize bytes of source data to the PCM format chosen for it (wantedTag 1).
  // On success *outData is a new array of the library's allocator owned by the caller,
  // *outSize its valid length, and *outFormat the target format (owned by the driver list or by
  // this converter: copy it). 0 when no driver lists the source format or no stream opens
  // (nothing allocated), and when the conversion fails (*outData is then the caller's too).
  int Convert(const WAVEFORMATEX* source, const void* sourceData, DWORD sourceSize, BYTE** outData,
              DWORD* outSize, WAVEFORMATEX** outFormat, int wantedTag);

  // The target used when no driver lists a suitable PCM format: all zero until first needed,
  // then PCM, 2 channels, 22,050 samples per second, 16 bits.
  WAVEFORMATEX m_wfxDefault;
};
