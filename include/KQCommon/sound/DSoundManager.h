/// @file
/// The process's one sound output device, chosen by name from the application's INI file.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/DSound.h>
#include <KQCommon/platform/WinTypes.h>

// Where the device of a CDSoundManager came from (CDSoundManager::GetDeviceDescription).

/// No device: none opened yet, or the last opening failed (no sound system, no such device).
constexpr int KQ_SOUND_DEVICE_NONE = 0;
/// The sound system's default output device: no `WaveDeviceName`, an empty one, one that matched
/// no device (the match is case-sensitive) or one that the default entry's description
/// ("Primary Sound Driver", listed first) contains, even when a device's description contains
/// it too; after CreateDevice, a null or all-zero identifier.
constexpr int KQ_SOUND_DEVICE_DEFAULT = 1;
/// A device opened by its identifier: after InitDevice, the first device whose description
/// contains `WaveDeviceName`; after CreateDevice, the device the caller named.
constexpr int KQ_SOUND_DEVICE_NAMED = 2;
/// An interface the library did not open (a host stored its own in m_pDirectSound): its
/// description is unknown.
constexpr int KQ_SOUND_DEVICE_FOREIGN = 3;

/// Holds the process's sound output device. The library's one instance is
/// CDSoundWave::m_dsManager: it is empty when the library is loaded, opened by
/// CDSoundWave::InitDSoundManagerDevice and released when the library is unloaded. Waves
/// constructed without a device of their own take the device it holds at that moment.
///
/// Nothing here locks: open the device on the start-up thread before any wave exists, and do
/// not open it again while waves that use it exist (they hold no reference of their own).
class KQ_API CDSoundManager {
 public:
  /// An empty manager (no device).
  CDSoundManager();
  /// Releases the device, if there is one.
  ~CDSoundManager();
  CDSoundManager(const CDSoundManager&) = delete;
  CDSoundManager& operator=(const CDSoundManager&) = delete;

  /// Opens the device the application's INI file names, releasing the current one first.
  ///
  /// The INI file is the folder of the process's executable followed by
  /// `\InitFile\Pendrax.Ini`, read at every call; the value is key `WaveDeviceName` of section
  /// `SETUP` (section and key in any case, the value trimmed of surrounding blanks, at most 127
  /// bytes). The device is the first output device whose description contains the value
  /// (byte-wise, case-sensitive), opened at the priority cooperative level on the desktop
  /// window.
  ///
  /// Surprise: a missing file, key or value, and a value that matches no device (a typing
  /// error, or only a difference in case), all open the default device without a word. Ask
  /// GetDeviceDescription what was opened. When no device can be opened at all (no sound
  /// system), the manager is left empty, and so is every wave constructed afterwards: such
  /// waves load sounds but never play them.
  void InitDevice();

  /// Releases the current device, then opens `device` at the cooperative `level` on `window`.
  /// @param device identifier of an output device, as DirectSoundEnumerateA reports it; null or
  ///        all zero: the default output device.
  /// @param window the window the device cooperates with; null: the desktop window.
  /// @param level a DirectSound cooperative level, DSSCL_NORMAL to DSSCL_WRITEPRIMARY.
  /// @return 1 when the device opened and took the level. 0 when it could not open (the
  ///         manager is then empty, the previous device already released) or when the level
  ///         is refused (the opened device is kept).
  int CreateDevice(const GUID* device, HWND window, DWORD level);

  /// Reports which device the manager holds.
  /// @param description receives the device's description as DirectSoundEnumerateA reports it
  ///        (for the default device, the description of the device the sound system chose);
  ///        empty for KQ_SOUND_DEVICE_NONE and KQ_SOUND_DEVICE_FOREIGN.
  /// @return KQ_SOUND_DEVICE_NONE, KQ_SOUND_DEVICE_DEFAULT, KQ_SOUND_DEVICE_NAMED or
  ///         KQ_SOUND_DEVICE_FOREIGN. Running out of memory for the text raises
  ///         CMemoryException.
  int GetDeviceDescription(CString& description) const;

  /// The open device: the one reference the manager holds; null when it holds none.
  IDirectSound* m_pDirectSound;
};
