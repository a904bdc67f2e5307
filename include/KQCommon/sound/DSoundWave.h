// One playable sound: a RIFF wave file or a caller's format and data, converted to PCM when
// needed, held in one static sound buffer, played, looped, stopped and queried.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/DSound.h>
#include <KQCommon/platform/WinTypes.h>
#include <KQCommon/sound/DSoundManager.h>
#include <KQCommon/sound/WaveConvert.h>

class KQ_API CDSoundWave {
 public:
  // Plays on device, or when it is null on the device m_dsManager holds now (possibly none).
  // The device is borrowed: no reference is taken.
  CDSoundWave(IDirectSound* device = nullptr);  // NOLINT: implicit, a device converts to a wave
  virtual ~CDSoundWave();
  // Same device, own copies of the blocks and of the converter's default format, no buffer.
  CDSoundWave(const CDSoundWave& other);
  CDSoundWave& operator=(const CDSoundWave& other);

  // Opens the manager's device (see CDSoundManager::InitDevice); call once at start-up, before
  // any wave is constructed.
  static void InitDSoundManagerDevice();

  // Loads a RIFF "WAVE" file. 0, the wave unchanged, when the file cannot be read, is no wave
  // file, has no "fmt " chunk or one below 14 bytes. Chunk sizes that reach past the end of the
  // file (or of the RIFF chunk) give the bytes it holds. Only regular files are read (a FIFO,
  // a folder or a device gives 0 at once). Otherwise the result of PrepareBuffer. Running out
  // of memory raises CMemoryException.
  int SetFile(const CString& path);

  // Replace the format (data) block with a new uninitialised one of size bytes, or adopt
  // *adopt (from the library's allocator; *adopt is set to null). Adopting the current block
  // changes nothing.
  WAVEFORMATEX* AllocFormatBuffer(DWORD size, WAVEFORMATEX** adopt);
  unsigned char* AllocDataBuffer(DWORD size, unsigned char** adopt);

  // Makes the wave hold PCM format and data from the given ones, converting non-PCM data. A PCM
  // format is kept as its 18-byte record, without extra bytes (its cbSize becomes 0). The
  // extensible form of PCM and IEEE float is kept as it is, whole format block and samples: the
  // sound buffer takes it (see DSound.h). Other formats convert at their own rate where a
  // driver lists it, else at the highest listed rate below it.
  int PrepareBuffer(WAVEFORMATEX* format, void* data, DWORD size);
  // Creates the sound buffer on the device and fills it.
  int GenerateSoundBuffer(WAVEFORMATEX* format, void* data, DWORD size, int store);
  int GenerateSoundBuffer();

  // position is a byte offset into the sound; flags DSBPLAY_LOOPING loops. A playing sound is
  // left as it is (result 1).
  int Play(DWORD position, DWORD flags);
  // Plays the given block (stored only when it needed converting); 0, and nothing plays, when
  // no buffer can be made from it.
  int PlayBuffer(WAVEFORMATEX* format, void* data, DWORD size, DWORD position, DWORD flags);
  // 0 without a sound buffer; the position is kept.
  int Stop();
  // The status bit itself (DSBSTATUS_PLAYING, DSBSTATUS_LOOPING, DSBSTATUS_BUFFERLOST), 0
  // without a buffer or status.
  int IsPlaying();
  int IsLooping();
  int IsBufferLost();
  // Length of the data block in milliseconds; 0.0 without a usable format.
  double GetLength();
  void ClearData();

  static CDSoundManager m_dsManager;

  IDirectSound* m_pDirectSound;
  IDirectSoundBuffer* m_pSoundBuffer;
  WAVEFORMATEX* m_pFormat;
  DWORD m_nFormatSize;
  BYTE* m_pData;
  DWORD m_nDataSize;
  CWaveConvert m_convert;

 private:
  KQ_HIDDEN int StatusBit(DWORD bit);
  KQ_HIDDEN void CopyFrom(const CDSoundWave& other);
};
