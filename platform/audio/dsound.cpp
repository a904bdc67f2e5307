// DirectSound-shaped output on OpenAL Soft: one OpenAL device and context per IDirectSound, one
// OpenAL source and buffer per IDirectSoundBuffer. Every OpenAL call runs with the object's
// context made current for the calling thread only, so devices on several threads do not meet.
#include <KQCommon/platform/DSound.h>

#include <KQCommon/platform/Acm.h>

#include "platform/audio/dsound_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The query that names output devices: every device where the sound system can list them all,
// otherwise the plain list. Asked of an open device, it gives that device's name in the list.
ALCenum DeviceNameSpecifier() {
  return alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") ? ALC_ALL_DEVICES_SPECIFIER
                                                                  : ALC_DEVICE_SPECIFIER;
}

// The output devices in the order the sound system reports them.
std::vector<std::string> OutputDeviceNames() {
  std::vector<std::string> names;
  const ALCchar* list = alcGetString(nullptr, DeviceNameSpecifier());
  while (list && *list) {
    names.emplace_back(list);
    list += names.back().size() + 1;
  }
  return names;
}

// A stable identifier from a device name: two FNV-1a hashes of the name with different seeds.
GUID DeviceGuid(const std::string& name) {
  uint64_t h[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
  for (uint64_t& v : h) {
    for (unsigned char c : name) {
      v ^= c;
      v *= 0x100000001b3ull;
    }
  }
  GUID guid;
  std::memcpy(&guid, h, sizeof guid);
  guid.Data1 |= 1;  // never the all-zero identifier, which means the default device
  return guid;
}

bool IsNullGuid(const GUID* guid) {
  static const GUID zero{};
  return !guid || std::memcmp(guid, &zero, sizeof zero) == 0;
}

// OpenAL's per-thread context, from its thread-local-context extension.
struct ThreadContextApi {
  ALCboolean(ALC_APIENTRY* set)(ALCcontext*) = nullptr;
  ALCcontext*(ALC_APIENTRY* get)() = nullptr;
};

const ThreadContextApi& ThreadContext() {
  static const ThreadContextApi api = [] {
    ThreadContextApi a;
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
      a.set = reinterpret_cast<ALCboolean(ALC_APIENTRY*)(ALCcontext*)>(
          alcGetProcAddress(nullptr, "alcSetThreadContext"));
      a.get = reinterpret_cast<ALCcontext*(ALC_APIENTRY*)()>(
          alcGetProcAddress(nullptr, "alcGetThreadContext"));
    }
    if (!a.set || !a.get) a = ThreadContextApi{};
    return a;
  }();
  return api;
}

// The open OpenAL device and its context, shared by the device object and its buffers.
class AlDevice {
 public:
  AlDevice(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {}
  ~AlDevice() {
    if (ThreadContext().get() == m_context) ThreadContext().set(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
  }
  AlDevice(const AlDevice&) = delete;
  AlDevice& operator=(const AlDevice&) = delete;

  ALCcontext* Context() const { return m_context; }
  bool Connected() const {
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(m_device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
  }

 private:
  ALCdevice* m_device;
  ALCcontext* m_context;
};

// Makes a context current on this thread for one operation and restores the previous one.
class ContextScope {
 public:
  explicit ContextScope(const AlDevice& device) : m_previous(ThreadContext().get()) {
    ThreadContext().set(device.Context());
    alGetError();  // start the operation with a clear error state
  }
  ~ContextScope() { ThreadContext().set(m_previous); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ALCcontext* m_previous;
};

constexpr int kMaxChannels = 8;

// A buffer's format as its samples are read: the first 16 bytes of the format block, whether
// the samples are floating point, and the speaker positions of an extensible format.
struct SampleLayout {
  WAVEFORMATEX format{};
  bool isFloat = false;
  DWORD channelMask = 0;
};

// Reads a format block the buffers take (see the header); false for any other.
bool ReadLayout(const WAVEFORMATEX* block, SampleLayout& layout) {
  std::memcpy(&layout.format, block, offsetof(WAVEFORMATEX, cbSize));  // PCM needs no cbSize
  const WAVEFORMATEX& f = layout.format;
  if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    if (!KQIsExtensiblePcmOrFloat(block)) return false;
    WAVEFORMATEXTENSIBLE x;
    std::memcpy(&x, block, sizeof x);
    if (x.Samples.wValidBitsPerSample > f.wBitsPerSample) return false;
    layout.isFloat = x.SubFormat.Data1 == WAVE_FORMAT_IEEE_FLOAT;
    layout.channelMask = x.dwChannelMask;
  } else if (f.wFormatTag != WAVE_FORMAT_PCM) {
    return false;
  }
  const WORD bits = f.wBitsPerSample;
  const bool bitsOk = layout.isFloat ? bits == 32 || bits == 64
                                     : bits == 8 || bits == 16 || bits == 24 || bits == 32;
  // Plain PCM has no mask: its channels take the standard order, as an extensible mask of 0.
  return bitsOk && f.nChannels >= 1 && f.nChannels <= kMaxChannels &&
         f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX &&
         f.nBlockAlign == f.nChannels * bits / 8;
}

struct StereoGain {
  float left;
  float right;
};

// The left and right gain of each channel, by the rule the header gives.
std::vector<StereoGain> StereoGains(int channels, DWORD mask) {
  if (channels == 1) return {{1.0f, 1.0f}};
  if (channels == 2) return {{1.0f, 0.0f}, {0.0f, 1.0f}};
  constexpr DWORD kLeft = SPEAKER_FRONT_LEFT | SPEAKER_BACK_LEFT | SPEAKER_FRONT_LEFT_OF_CENTER |
                          SPEAKER_SIDE_LEFT | SPEAKER_TOP_FRONT_LEFT | SPEAKER_TOP_BACK_LEFT;
  constexpr DWORD kRight = SPEAKER_FRONT_RIGHT | SPEAKER_BACK_RIGHT |
                           SPEAKER_FRONT_RIGHT_OF_CENTER | SPEAKER_SIDE_RIGHT |
                           SPEAKER_TOP_FRONT_RIGHT | SPEAKER_TOP_BACK_RIGHT;
  constexpr DWORD kAllPositions = 0x3FFFF;
  constexpr float kCentre = 0.70710678f;
  DWORD remaining = mask ? mask : kAllPositions;
  std::vector<StereoGain> gains;
  float sumLeft = 0.0f, sumRight = 0.0f;
  for (int c = 0; c < channels; ++c) {
    const DWORD position = remaining & (~remaining + 1);  // the lowest position left, or 0
    remaining &= ~position;
    const StereoGain g = (position & kLeft)               ? StereoGain{1.0f, 0.0f}
                         : (position & kRight)            ? StereoGain{0.0f, 1.0f}
                         : position == SPEAKER_LOW_FREQUENCY ? StereoGain{0.0f, 0.0f}
                                                          : StereoGain{kCentre, kCentre};
    gains.push_back(g);
    sumLeft += g.left;
    sumRight += g.right;
  }
  for (StereoGain& g : gains) {
    if (sumLeft > 0.0f) g.left /= sumLeft;
    if (sumRight > 0.0f) g.right /= sumRight;
  }
  return gains;
}

// One sample of the buffer as a float, full scale 1.
float SampleAsFloat(const BYTE* p, int bits, bool isFloat) {
  if (isFloat) {
    if (bits == 64) {
      double v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<float>(v);
    }
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  switch (bits) {
    case 8:
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      return v / 32768.0f;
    }
    case 24: {
      const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                             static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24);
      return static_cast<float>(v) / 2147483648.0f;
    }
    default: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<float>(v) / 2147483648.0f;
    }
  }
}

class SoundBuffer final : public IDirectSoundBuffer {
 public:
  SoundBuffer(std::shared_ptr<AlDevice> device, const SampleLayout& layout, DWORD bytes,
              ALuint source, ALuint buffer)
      : m_device(std::move(device)), m_layout(layout), m_format(m_layout.format),
        m_bytes(bytes, 0), m_source(source), m_buffer(buffer) {}

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG refs = --m_refs;
    if (refs == 0) {
      {
        ContextScope scope(*m_device);
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(1, &m_buffer);
      }
      delete this;
    }
    return refs;
  }

  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = 0;
    if (!m_device->Connected()) {
      *status = DSBSTATUS_BUFFERLOST;
      return DS_OK;
    }
    ContextScope scope(*m_device);
    if (State() == AL_PLAYING) *status = DSBSTATUS_PLAYING | (m_looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
  }

  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
    if (!playCursor && !writeCursor) return DSERR_INVALIDPARAM;
    ContextScope scope(*m_device);
    const DWORD position = CurrentFrame() * m_format.nBlockAlign;
    if (playCursor) *playCursor = position;
    if (writeCursor) *writeCursor = position;
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    if (position >= m_bytes.size()) return DSERR_INVALIDPARAM;
    ContextScope scope(*m_device);
    const ALint frame = static_cast<ALint>(position / m_format.nBlockAlign);
    // A playing or paused source moves at once; any other takes the position when it starts.
    const ALint state = State();
    if (state == AL_PLAYING || state == AL_PAUSED) {
      alSourcei(m_source, AL_SAMPLE_OFFSET, frame);
      m_pendingFrame = -1;
    } else {
      m_pendingFrame = frame;
    }
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
               DWORD* secondBytes, DWORD flags) override {
    if (!first || !firstBytes) return DSERR_INVALIDPARAM;
    const DWORD size = static_cast<DWORD>(m_bytes.size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
      offset = 0;
      bytes = size;
    } else if (flags & DSBLOCK_FROMWRITECURSOR) {
      GetCurrentPosition(nullptr, &offset);
    }
    if (bytes == 0 || bytes > size || offset >= size) return DSERR_INVALIDPARAM;
    const DWORD head = std::min(bytes, size - offset);
    *first = m_bytes.data() + offset;
    *firstBytes = head;
    if (second) *second = head < bytes ? m_bytes.data() : nullptr;
    if (secondBytes) *secondBytes = second && head < bytes ? bytes - head : 0;
    return DS_OK;
  }

  HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override {
    if (!Inside(first, firstBytes) || (second && !Inside(second, secondBytes))) {
      return DSERR_INVALIDPARAM;
    }
    m_dirty = true;
    return DS_OK;
  }

  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    if (!m_device->Connected()) return DSERR_BUFFERLOST;
    ContextScope scope(*m_device);
    m_looping = (flags & DSBPLAY_LOOPING) != 0;
    alSourcei(m_source, AL_LOOPING, m_looping ? AL_TRUE : AL_FALSE);
    if (State() == AL_PLAYING) return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC;
    if (m_dirty && !Upload()) return DSERR_OUTOFMEMORY;
    // A source that is not playing or paused takes the offset when it starts.
    if (m_pendingFrame >= 0) alSourcei(m_source, AL_SAMPLE_OFFSET, m_pendingFrame);
    m_pendingFrame = -1;
    alSourcePlay(m_source);
    return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC;
  }

  HRESULT Stop() override {
    ContextScope scope(*m_device);
    if (State() == AL_PLAYING) alSourcePause(m_source);  // a paused source keeps its position
    return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC;
  }

 private:
  ~SoundBuffer() override = default;

  ALint State() const {
    ALint state = AL_INITIAL;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state;
  }

  // The frame that plays next: the pending position, the source's own while it is playing or
  // paused, and 0 once a sound has played to its end.
  DWORD CurrentFrame() const {
    if (m_pendingFrame >= 0) return static_cast<DWORD>(m_pendingFrame);
    const ALint state = State();
    if (state != AL_PLAYING && state != AL_PAUSED) return 0;
    ALint frame = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &frame);
    return static_cast<DWORD>(std::max(frame, 0));
  }

  bool Inside(const void* p, DWORD n) const {
    const BYTE* b = static_cast<const BYTE*>(p);
    return b >= m_bytes.data() && b <= m_bytes.data() + m_bytes.size() &&
           n <= static_cast<size_t>(m_bytes.data() + m_bytes.size() - b);
  }

  // Hands the sound to OpenAL as stereo (mono is doubled, so that it plays at full level on
  // both channels; more channels are mixed down): 8 and 16-bit samples of one or two channels
  // as they are, everything else as floats.
  bool Upload() {
    const int bits = m_format.wBitsPerSample;
    const int channels = m_format.nChannels;
    const size_t frames = m_bytes.size() / m_format.nBlockAlign;
    const ALint keepFrame = m_pendingFrame >= 0 ? m_pendingFrame : static_cast<ALint>(CurrentFrame());
    try {
      std::vector<BYTE> data;
      ALenum alFormat;
      if (!m_layout.isFloat && bits <= 16 && channels <= 2) {
        const size_t sampleBytes = static_cast<size_t>(bits / 8);
        alFormat = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
        data.resize(frames * 2 * sampleBytes);
        for (size_t i = 0; i < frames; ++i) {
          const BYTE* in = m_bytes.data() + i * m_format.nBlockAlign;
          BYTE* out = data.data() + i * 2 * sampleBytes;
          std::memcpy(out, in, sampleBytes);
          std::memcpy(out + sampleBytes, in + (channels == 2 ? sampleBytes : 0), sampleBytes);
        }
      } else {
        alFormat = alGetEnumValue("AL_FORMAT_STEREO_FLOAT32");
        if (alFormat == 0 || alFormat == -1) return false;
        const size_t sampleBytes = static_cast<size_t>(bits / 8);
        const std::vector<StereoGain> gains = StereoGains(channels, m_layout.channelMask);
        data.resize(frames * 2 * sizeof(float));
        for (size_t i = 0; i < frames; ++i) {
          const BYTE* in = m_bytes.data() + i * m_format.nBlockAlign;
          float lr[2] = {0.0f, 0.0f};
          for (int c = 0; c < channels; ++c) {
            const float v = SampleAsFloat(in + c * sampleBytes, bits, m_layout.isFloat);
            lr[0] += v * gains[c].left;
            lr[1] += v * gains[c].right;
          }
          std::memcpy(data.data() + i * 2 * sizeof(float), lr, sizeof lr);
        }
      }
      alSourceStop(m_source);
      alSourcei(m_source, AL_BUFFER, 0);
      alBufferData(m_buffer, alFormat, data.data(), static_cast<ALsizei>(data.size()),
                   static_cast<ALsizei>(m_format.nSamplesPerSec));
      alSourcei(m_source, AL_BUFFER, static_cast<ALint>(m_buffer));
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (alGetError() != AL_NO_ERROR) return false;
    m_dirty = false;
    m_pendingFrame = keepFrame;
    return true;
  }

  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<AlDevice> m_device;
  SampleLayout m_layout;
  const WAVEFORMATEX& m_format;  // the layout's format
  std::vector<BYTE> m_bytes;  // the sound as the caller wrote it
  ALuint m_source;
  ALuint m_buffer;
  bool m_dirty = true;        // written since it was last handed to OpenAL
  bool m_looping = false;
  ALint m_pendingFrame = -1;  // a position set while the source could not take it, or -1
};

class DirectSound final : public IDirectSound {
 public:
  DirectSound(std::shared_ptr<AlDevice> device, std::string description, bool chosen)
      : m_device(std::move(device)), m_description(std::move(description)), m_chosen(chosen) {}

  const std::string& Description() const { return m_description; }
  bool Chosen() const { return m_chosen; }

  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override {
    const ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                            void* outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (!desc || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) return DSERR_UNSUPPORTED;
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    SampleLayout layout;
    if (!ReadLayout(desc->lpwfxFormat, layout)) return DSERR_BADFORMAT;
    const WAVEFORMATEX& format = layout.format;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < format.nBlockAlign) {
      return DSERR_INVALIDPARAM;
    }
    ContextScope scope(*m_device);
    ALuint source = 0;
    ALuint data = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
    alGenBuffers(1, &data);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &source);
      return DSERR_OUTOFMEMORY;
    }
    // The sound plays at the listener, unattenuated, channels straight to the speakers.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    if (alIsExtensionPresent("AL_SOFT_direct_channels")) {
      alSourcei(source, alGetEnumValue("AL_DIRECT_CHANNELS_SOFT"), AL_TRUE);
    }
    // The sound system lists its resamplers from the plainest to the best; the default one
    // (linear) takes 0.6 dB off a 7 kHz tone brought from 48,000 to 44,100 samples per second.
    if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
      const ALint resamplers = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
      if (resamplers > 0) alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, resamplers - 1);
    }
    alGetError();
    try {
      *buffer = new SoundBuffer(m_device, layout, desc->dwBufferBytes, source, data);
    } catch (const std::bad_alloc&) {
      alDeleteSources(1, &source);
      alDeleteBuffers(1, &data);
      return DSERR_OUTOFMEMORY;
    }
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    return DS_OK;
  }

 private:
  ~DirectSound() override = default;

  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<AlDevice> m_device;
  std::string m_description;  // as DirectSoundEnumerateA reports the device
  bool m_chosen;              // opened by its identifier, not as the default device
};

}  // namespace

const char* DirectSoundDeviceDescription(IDirectSound* device, bool* chosen) {
  const DirectSound* own = dynamic_cast<const DirectSound*>(device);
  if (!own) return nullptr;
  *chosen = own->Chosen();
  return own->Description().c_str();
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
  if (!callback) return DSERR_INVALIDPARAM;
  const std::vector<std::string> names = OutputDeviceNames();
  if (names.empty()) return DS_OK;
  if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
  for (const std::string& name : names) {
    GUID guid = DeviceGuid(name);
    if (!callback(&guid, name.c_str(), "openal", context)) break;
  }
  return DS_OK;
}

HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, void* outer) {
  if (!directSound) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (!ThreadContext().set) return DSERR_NODRIVER;
  std::string name;
  if (!IsNullGuid(device)) {
    const std::vector<std::string> names = OutputDeviceNames();
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
      const GUID guid = DeviceGuid(n);
      return std::memcmp(&guid, device, sizeof guid) == 0;
    });
    if (found == names.end()) return DSERR_NODRIVER;
    name = *found;
  }
  const bool chosen = !name.empty();
  ALCdevice* alDevice = alcOpenDevice(chosen ? name.c_str() : nullptr);
  if (!alDevice) return DSERR_NODRIVER;
  ALCcontext* alContext = alcCreateContext(alDevice, nullptr);
  if (!alContext) {
    alcCloseDevice(alDevice);
    return DSERR_NODRIVER;
  }
  std::shared_ptr<AlDevice> shared;
  try {
    shared = std::make_shared<AlDevice>(alDevice, alContext);
  } catch (const std::bad_alloc&) {
    alcDestroyContext(alContext);
    alcCloseDevice(alDevice);
    return DSERR_OUTOFMEMORY;
  }
  try {
    if (!chosen) {
      const ALCchar* opened = alcGetString(alDevice, DeviceNameSpecifier());
      name = opened ? opened : "";
    }
    *directSound = new DirectSound(std::move(shared), std::move(name), chosen);
  } catch (const std::bad_alloc&) {
    return DSERR_OUTOFMEMORY;  // the device closed with the last holder
  }
  return DS_OK;
}

HWND GetDesktopWindow() {
  static char desktop;
  return reinterpret_cast<HWND>(&desktop);
}
