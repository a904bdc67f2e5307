#include <KQCommon/sound/DSoundManager.h>

#include "platform/audio/dsound_device.h"
#include "sound/DeviceChoice.h"

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/Profile.h>

#include <cstring>

namespace {

constexpr DWORD kMaxPath = 260;
constexpr DWORD kDeviceNameSize = 128;

// The executable's directory (without the last backslash) + "\InitFile\Pendrax.Ini".
CString IniPath() {
  char exe[kMaxPath] = "";
  GetModuleFileNameA(nullptr, exe, kMaxPath);
  CString path(exe);
  const int slash = path.ReverseFind('\\');
  if (slash >= 0) path = path.Left(slash);
  return path + "\\InitFile\\Pendrax.Ini";
}

}  // namespace

BOOL ChooseDeviceByName(GUID* guid, const char* description, const char*, void* context) {
  const DeviceChoice* choice = static_cast<const DeviceChoice*>(context);
  if (!description || !std::strstr(description, choice->name)) return TRUE;
  if (guid) *choice->guid = *guid;
  return FALSE;
}

CDSoundManager::CDSoundManager() : m_pDirectSound(nullptr) {}

CDSoundManager::~CDSoundManager() {
  if (m_pDirectSound) m_pDirectSound->Release();
}

void CDSoundManager::InitDevice() {
  char name[kDeviceNameSize] = "";
  GetPrivateProfileStringA("SETUP", "WaveDeviceName", "", name, kDeviceNameSize, IniPath());
  GUID guid{};
  const GUID* device = nullptr;
  if (name[0]) {
    DeviceChoice choice{name, &guid};
    if (SUCCEEDED(DirectSoundEnumerateA(ChooseDeviceByName, &choice))) device = &guid;
  }
  CreateDevice(device, nullptr, DSSCL_PRIORITY);
}

int CDSoundManager::CreateDevice(const GUID* device, HWND window, DWORD level) {
  if (m_pDirectSound) {
    m_pDirectSound->Release();
    m_pDirectSound = nullptr;
  }
  if (FAILED(DirectSoundCreate(device, &m_pDirectSound, nullptr))) {
    m_pDirectSound = nullptr;
    return 0;
  }
  if (!window) window = GetDesktopWindow();
  return SUCCEEDED(m_pDirectSound->SetCooperativeLevel(window, level)) ? 1 : 0;
}

int CDSoundManager::GetDeviceDescription(CString& description) const {
  description.Empty();
  if (!m_pDirectSound) return KQ_SOUND_DEVICE_NONE;
  bool chosen = false;
  const char* text = DirectSoundDeviceDescription(m_pDirectSound, &chosen);
  if (!text) return KQ_SOUND_DEVICE_FOREIGN;
  description = text;
  return chosen ? KQ_SOUND_DEVICE_NAMED : KQ_SOUND_DEVICE_DEFAULT;
}
