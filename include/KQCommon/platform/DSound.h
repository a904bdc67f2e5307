// A DirectSound-shaped sound output: device enumeration and creation, the cooperative level and
// static secondary buffers that hold a whole PCM sound. It plays through OpenAL Soft.
//
// Devices are the output devices the sound system reports. Each one has a stable 16-byte
// identifier derived from its name; the enumeration first reports the default device without an
// identifier. A null or all-zero identifier opens the default device.
//
// Buffers take PCM of 8, 16, 24 or 32 bits, 1 to 8 channels, 100 to 200,000 samples per
// second, and the extensible format (WAVEFORMATEXTENSIBLE, tag 0xFFFE) with the PCM sub-format
// (8, 16, 24 or 32-bit containers) or the IEEE-float one (32 or 64 bits), 1 to 8 channels.
// Mono plays at full level on both channels, stereo channel for channel; samples above 16 bits
// are played as floating point. Any other layout is refused with DSERR_BADFORMAT.
//
// More than two channels are mixed down to stereo by their speaker positions (the extensible
// format's channel mask; channel i takes the i-th set bit, and with a mask of 0, as in plain
// PCM, the i-th position of the standard order front left, front right, front centre, LFE,
// back left, ...):
// positions on the left (front, back, side, front-of-centre, top front, top back) go to the left
// channel, those on the right to the right, centre positions and channels the mask does not
// place go to both at -3 dB (a gain of 0.7071), and the LFE channel is dropped. Each side is
// then divided by the sum of its gains, so that a sound at full scale on every channel stays
// within full scale: nothing clips, and a sound on one channel alone comes out quieter.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstddef>
#include <cstring>

typedef uint32_t ULONG;

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities. Every flag but DSBCAPS_PRIMARYBUFFER is accepted; focus and control
// flags need no action here, since nothing else can take the output from a buffer.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;

// The extensible wave format: the format record (cbSize at least 22) followed by the valid
// bits of a sample, the speaker positions of the channels and the sub-format.
#pragma pack(push, 1)
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "the extensible format is 40 bytes");

// Sub-formats: the format tag in Data1 of a fixed identifier.
constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Speaker positions of the channel mask, in the order channels are stored.
constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;
constexpr DWORD SPEAKER_FRONT_CENTER = 0x4;
constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;
constexpr DWORD SPEAKER_BACK_LEFT = 0x10;
constexpr DWORD SPEAKER_BACK_RIGHT = 0x20;
constexpr DWORD SPEAKER_FRONT_LEFT_OF_CENTER = 0x40;
constexpr DWORD SPEAKER_FRONT_RIGHT_OF_CENTER = 0x80;
constexpr DWORD SPEAKER_BACK_CENTER = 0x100;
constexpr DWORD SPEAKER_SIDE_LEFT = 0x200;
constexpr DWORD SPEAKER_SIDE_RIGHT = 0x400;
constexpr DWORD SPEAKER_TOP_CENTER = 0x800;
constexpr DWORD SPEAKER_TOP_FRONT_LEFT = 0x1000;
constexpr DWORD SPEAKER_TOP_FRONT_CENTER = 0x2000;
constexpr DWORD SPEAKER_TOP_FRONT_RIGHT = 0x4000;
constexpr DWORD SPEAKER_TOP_BACK_LEFT = 0x8000;
constexpr DWORD SPEAKER_TOP_BACK_CENTER = 0x10000;
constexpr DWORD SPEAKER_TOP_BACK_RIGHT = 0x20000;

// Whether a format block is the extensible form of PCM or IEEE float: what buffers take as it
// is, without conversion (its layout is checked when a buffer is made).
inline bool KQIsExtensiblePcmOrFloat(const WAVEFORMATEX* format) {
  if (!format || format->wFormatTag != 0xFFFE || format->cbSize < 22) return false;
  GUID sub;
  std::memcpy(&sub, reinterpret_cast<const BYTE*>(format) + offsetof(WAVEFORMATEXTENSIBLE, SubFormat),
              sizeof sub);
  return std::memcmp(&sub, &KSDATAFORMAT_SUBTYPE_PCM, sizeof sub) == 0 ||
         std::memcmp(&sub, &KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof sub) == 0;
}

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

struct DSBUFFERDESC {
  DWORD dwSize;  // sizeof(DSBUFFERDESC)
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  WAVEFORMATEX* lpwfxFormat;
  GUID guid3DAlgorithm;
};

// A static secondary buffer. Positions are byte offsets into the sound; the buffer keeps its
// position when stopped and returns to 0 when a sound that does not loop has played to its end.
class IDirectSoundBuffer {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // DSBSTATUS_* bits: playing, looping while playing, lost when the device is gone.
  virtual HRESULT GetStatus(DWORD* status) = 0;
  virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  // Lends bytes of the buffer: the first region from offset, and when the range passes the end
  // of the buffer and second is given, the rest from the start. Unlock hands them back; what was
  // written plays from the next Play that does not find the buffer playing.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                       DWORD* secondBytes, DWORD flags) = 0;
  virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
  // Starts from the current position; on a playing buffer only the looping flag changes.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};

// An open output device. Its buffers stay usable after the device's last reference is
// released; the device closes when the last of them is released too.
class IDirectSound {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                    void* outer) = 0;
  // Any window handle but null is accepted, with the four levels above.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

 protected:
  virtual ~IDirectSound() = default;
};
typedef IDirectSound* LPDIRECTSOUND;
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

// Called once per device with its identifier (null for the default device), its description
// and its module name; returning FALSE ends the enumeration.
typedef BOOL (*LPDSENUMCALLBACKA)(GUID* guid, const char* description, const char* module,
                                  void* context);

KQ_API HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);
KQ_API HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, void* outer);

// A window handle standing for the whole screen, accepted by SetCooperativeLevel.
KQ_API HWND GetDesktopWindow();
