// The process's one sound output device, chosen by name from the application's INI file.
#pragma once

#include <KQCommon/platform/DSound.h>
#include <KQCommon/platform/WinTypes.h>

class KQ_API CDSoundManager {
 public:
  CDSoundManager();
  ~CDSoundManager();  // releases the device
  CDSoundManager(const CDSoundManager&) = delete;
  CDSoundManager& operator=(const CDSoundManager&) = delete;

  // Opens the device named by "WaveDeviceName" in section "SETUP" of the executable's
  // directory + "\InitFile\Pendrax.Ini": the first output device whose description contains the
  // name (case-sensitive); the default device when the name is empty or missing.
  void InitDevice();
  // Releases the current device, then opens device (null: the default one) at the cooperative
  // level on window (null: the desktop window). 1 when both succeed; a failed cooperative level
  // keeps the opened device.
  int CreateDevice(const GUID* device, HWND window, DWORD level);

  IDirectSound* m_pDirectSound;  // the one reference the manager holds; null when none
};
