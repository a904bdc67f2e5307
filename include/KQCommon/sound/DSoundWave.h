/// @file
/// One playable sound: a wave file (RIFF, RF64 or BW64) or a caller's format and data,
/// converted to PCM when needed, held in one static sound buffer, played, looped, stopped and
/// queried.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/DSound.h>
#include <KQCommon/platform/WinTypes.h>
#include <KQCommon/sound/DSoundManager.h>
#include <KQCommon/sound/WaveConvert.h>

/// One playable sound. A wave goes from empty (no blocks, no buffer) to loaded (a format and
/// a data block: SetFile, PrepareBuffer, or the Alloc functions) to ready (a sound buffer on
/// its device holding the whole sound: GenerateSoundBuffer or the first Play), and then plays
/// and stops; ClearData returns it to empty.
///
/// The sound keeps playing by itself after Play returns; poll IsPlaying to wait for its end.
/// Every operation runs on the calling thread and locks nothing: use a wave from one thread at
/// a time. Playback itself runs in the sound system.
///
/// Surprise: the device is taken when the wave is constructed. A wave made before
/// InitDSoundManagerDevice has none and keeps none: it loads (SetFile gives 1) and then never
/// plays (Play gives 0 and sets no last error). Open the device first.
///
/// Blocks the wave owns come from the library's allocator (KQAllocArray); running out of
/// memory raises CMemoryException wherever a block is made.
class KQ_API CDSoundWave {
 public:
  /// A wave that plays on `device`, or, when it is null, on the device m_dsManager holds at
  /// this moment (null before InitDSoundManagerDevice, or when no device could be opened).
  /// The device is borrowed: no reference is taken, so it must outlive the wave.
  CDSoundWave(IDirectSound* device = nullptr);  // NOLINT: implicit, a device converts to a wave
  /// ClearData: frees the blocks and releases the sound buffer, which stops a playing sound.
  virtual ~CDSoundWave();
  /// A wave on the same device with its own copies of the format and data blocks and of the
  /// converter's default format, and no sound buffer (GenerateSoundBuffer or Play makes one).
  CDSoundWave(const CDSoundWave& other);
  /// Clears this wave (a playing sound stops), then copies `other` as the copy constructor
  /// does. Assigning a wave to itself changes nothing. If a copy runs out of memory
  /// (CMemoryException), this wave is left empty on other's device.
  CDSoundWave& operator=(const CDSoundWave& other);

  /// Opens the process's sound device: CDSoundManager::InitDevice on m_dsManager. Call it once
  /// on the start-up thread, before any wave is constructed, and not again while waves exist.
  ///
  /// Surprise: a `WaveDeviceName` in the INI file that matches no device (or differs only in
  /// case) opens the default device without a word. `m_dsManager.GetDeviceDescription` tells
  /// which device opened and whether the name chose it. No result: on a machine without sound
  /// the manager is left without a device and waves made afterwards never play.
  static void InitDSoundManagerDevice();

  /// Loads a "WAVE" file, RIFF or its 64-bit forms RF64 and BW64: the first "fmt " chunk, the
  /// first "data" chunk that is not empty and the first "fact" chunk; other chunks are skipped,
  /// odd-sized chunks are followed by their pad byte. The walk ends at the first data chunk that
  /// is not empty once a fmt chunk is found, so a fact chunk after both is not read. In an RF64
  /// or BW64 file a "ds64" chunk right after the header gives the sizes whose 32-bit field is
  /// 0xFFFFFFFF: the RIFF chunk's, the data chunk's and those of the chunks its table names.
  ///
  /// IMA and MS ADPCM data is cut at the sample count of the fact chunk when that count falls
  /// inside the last block (the rest of the block is the encoder's padding), so that the sound
  /// and GetLength end where the file says; a count anywhere else (some writers put half the
  /// true count into stereo files) changes nothing, and the fact chunk of other formats is not
  /// read.
  /// @param path a library path (backslashes, optional drive; see KQHostPath).
  /// @return 0, the wave unchanged, when the file cannot be opened or read, is not a RIFF, RF64
  ///         or BW64 "WAVE" file, covers 4 GiB or more, or has no "fmt " chunk or one below 14
  ///         bytes. Only regular files are read (a FIFO, a folder or a device gives 0 at once).
  ///         Chunk sizes that reach past the end of the file (or of the RIFF chunk) give the
  ///         bytes it holds. Otherwise the result of PrepareBuffer with the chunks (a file
  ///         without a data chunk loads with an empty data block: 1, and Play then gives 0). The
  ///         file is read whole and closed before the call returns; the wave keeps copies only.
  int SetFile(const CString& path);

  /// Replaces the format block. With `adopt` null: frees the current block and returns a new
  /// uninitialised one of `size` bytes. With `adopt`: frees the current block and takes
  /// `*adopt` (a block of KQAllocArray, possibly null) as the new one of `size` bytes, setting
  /// `*adopt` to null. When `*adopt` is the current block already, nothing changes (the
  /// recorded size neither). A sound buffer already made is kept: it still plays the old
  /// sound until GenerateSoundBuffer makes a new one.
  /// @return the wave's format block now.
  WAVEFORMATEX* AllocFormatBuffer(DWORD size, WAVEFORMATEX** adopt);
  /// Replaces the data block, as AllocFormatBuffer does the format block.
  /// @return the wave's data block now.
  unsigned char* AllocDataBuffer(DWORD size, unsigned char** adopt);

  /// Makes the wave hold PCM format and data from the given ones, converting non-PCM data.
  /// The wave is cleared first (a playing sound stops); `format` and `data` may be the wave's
  /// own blocks.
  ///
  /// PCM (tag 1) of any channel count is kept as its 18-byte record without extra bytes (its
  /// cbSize becomes 0) and `size` bytes of `data`; the sound buffer plays one to eight channels,
  /// more than two mixed down to stereo (see DSound.h). The extensible form of PCM and IEEE
  /// float (tag 0xFFFE) is kept as it is, whole format block and samples: the sound buffer takes
  /// it too. Every other format is converted by the wave's converter (CWaveConvert::Convert:
  /// 16-bit PCM at the source's own rate; the formats it decodes are listed in Acm.h), plain
  /// IEEE float (tag 3) of up to eight channels among them, with its channels kept; the
  /// extensible form of A-law and mu-law is converted as the plain tag is. The format block
  /// then is the PCM format chosen.
  /// @param format the source format; null gives 0.
  /// @param data the samples, `size` bytes; null is taken as none (size 0).
  /// @param size the number of bytes at `data`.
  /// @return 1 when the wave holds a format. 0 for a null format, or when no driver decodes
  ///         the format or its conversion fails: the wave then holds no format (a data block
  ///         that a failed conversion produced stays until the next ClearData).
  int PrepareBuffer(WAVEFORMATEX* format, void* data, DWORD size);
  /// Creates the sound buffer on the wave's device and copies the sound into it; a sound buffer
  /// the wave held before is released first (its sound stops).
  ///
  /// A PCM or extensible PCM/float block plays as it is given when `store` is 0 or `format` is
  /// the wave's own block: the wave's blocks are left alone, and the caller's memory may be
  /// freed when the call returns. Otherwise (another format, or `store` nonzero with a block of
  /// the caller's) the block first goes through PrepareBuffer and the buffer plays what the
  /// wave then holds.
  /// @return 1 when the buffer holds the sound. 0 without a device or format, when
  ///         PrepareBuffer fails, for no data or size 0, when the device refuses the buffer (a
  ///         layout DSound.h does not list, fewer than 4 bytes or than one block), or when the
  ///         buffer cannot be written (the empty buffer then stays).
  int GenerateSoundBuffer(WAVEFORMATEX* format, void* data, DWORD size, int store);
  /// Creates the sound buffer from the wave's own blocks.
  /// @return as GenerateSoundBuffer above; 0 also when the wave holds no format, no data or
  ///         a format block below 16 bytes.
  int GenerateSoundBuffer();

  /// Starts the sound and returns at once; it plays on by itself.
  ///
  /// Without a sound buffer, one is made from the wave's own blocks first. A playing sound is
  /// left as it is: neither restarted nor moved, and `flags` does not change its looping.
  /// @param position byte offset into the sound to start from (rounded down to a whole block);
  ///        a position at or past the end is ignored and the sound starts where it stands:
  ///        where Stop left it, or at 0 after it played to its end.
  /// @param flags DSBPLAY_LOOPING plays the sound over and over until Stop; 0 plays it once.
  /// @return 1 when the sound plays (or played already). 0 when no buffer can be made (no
  ///         device, no sound loaded) or the device is gone (IsBufferLost).
  int Play(DWORD position, DWORD flags);
  /// Plays the given block as GenerateSoundBuffer(format, data, size, 0) and then Play do: a
  /// PCM or extensible PCM/float block without being stored in the wave, any other after
  /// conversion into the wave.
  /// @return 0, and nothing plays, when no buffer can be made from the block; otherwise the
  ///         result of Play.
  int PlayBuffer(WAVEFORMATEX* format, void* data, DWORD size, DWORD position, DWORD flags);
  /// Stops the sound where it is; the position is kept for the next Play.
  /// @return 0 without a sound buffer; 1 when it was not playing or has stopped; 0 when the
  ///         sound system refused to stop it.
  int Stop();
  /// @return DSBSTATUS_PLAYING (1) while the sound plays; 0 when it does not, without a sound
  ///         buffer, or when the status cannot be read.
  int IsPlaying();
  /// @return DSBSTATUS_LOOPING (4) while a sound started with DSBPLAY_LOOPING plays; else 0.
  int IsLooping();
  /// @return DSBSTATUS_BUFFERLOST (2) when the device is gone (unplugged, the sound server
  ///         ended); else 0. The library does not restore a lost buffer: release it
  ///         (ClearData or a new GenerateSoundBuffer) and make it again, on a device that works.
  int IsBufferLost();
  /// Length of the data block in milliseconds: data bytes / block alignment x 1000 / rate, not
  /// rounded. For a converted sound, the length of the PCM it became, which keeps the source's
  /// rate: every frame the source decodes to (for ADPCM from SetFile, up to the fact chunk's
  /// count as described there).
  /// @return 0.0 without a format, or with a format of 0 block alignment or 0 samples a second.
  double GetLength();
  /// Frees the format and data blocks and releases the sound buffer (a playing sound stops).
  /// The device and the converter's default format stay.
  void ClearData();

  /// The process's sound device holder, constructed empty when the library is loaded and
  /// released when it is unloaded; see CDSoundManager.
  static CDSoundManager m_dsManager;

  /// The device sound buffers are made on; borrowed, no reference held. Null: the wave cannot
  /// play.
  IDirectSound* m_pDirectSound;
  /// The sound buffer; the wave holds one reference. Null before GenerateSoundBuffer.
  IDirectSoundBuffer* m_pSoundBuffer;
  /// The format block, `m_nFormatSize` bytes of KQAllocArray owned by the wave; null when none.
  WAVEFORMATEX* m_pFormat;
  /// Size of the format block in bytes: 18 for PCM, kept or converted, and 18 + cbSize for the
  /// extensible form as PrepareBuffer makes them; the size given to AllocFormatBuffer.
  DWORD m_nFormatSize;
  /// The data block (PCM samples once prepared), `m_nDataSize` bytes of KQAllocArray owned by
  /// the wave; null when none.
  BYTE* m_pData;
  /// Size of the data block in bytes.
  DWORD m_nDataSize;
  /// The wave's converter for formats other than PCM.
  CWaveConvert m_convert;

 private:
  KQ_HIDDEN int StatusBit(DWORD bit);
  KQ_HIDDEN void CopyFrom(const CDSoundWave& other);
};
