/// @file
/// A DirectSound-shaped sound output: device enumeration and creation, the cooperative level
/// and static secondary buffers that hold a whole PCM sound. It plays through OpenAL Soft.
///
/// Devices are the output devices the sound system reports. Each one has a stable 16-byte
/// identifier derived from its name; the enumeration first reports the default device without
/// an identifier. A null or all-zero identifier opens the default device.
///
/// Buffers take PCM of 8, 16, 24 or 32 bits, 1 to 8 channels, 100 to 200,000 samples per
/// second, and the extensible format (WAVEFORMATEXTENSIBLE, tag 0xFFFE) with the PCM sub-format
/// (8, 16, 24 or 32-bit containers) or the IEEE-float one (32 or 64 bits), 1 to 8 channels.
/// Mono plays at full level on both channels, stereo channel for channel; samples above 16 bits
/// are played as floating point. Any other layout is refused with DSERR_BADFORMAT.
///
/// More than two channels are mixed down to stereo by their speaker positions (the extensible
/// format's channel mask; channel i takes the i-th set bit, and with a mask of 0, as in plain
/// PCM, the i-th position of the standard order front left, front right, front centre, LFE,
/// back left, ...): positions on the left (front, back, side, front-of-centre, top front, top
/// back) go to the left channel, those on the right to the right, centre positions and channels
/// the mask does not place go to both at -3 dB (a gain of 0.7071), and the LFE channel is
/// dropped. Each side is then divided by the sum of its gains, so that a sound at full scale on
/// every channel stays within full scale: nothing clips, and a sound on one channel alone comes
/// out quieter.
///
/// Unlike Windows there is no primary buffer, no 3D, effects, notification or capture, and no
/// volume, pan or frequency control: a buffer plays its sound as written, at its own rate
/// (resampled by the sound system with its best resampler), unattenuated. A buffer keeps the
/// caller's bytes and hands them to the sound system when it next starts from rest, so writing
/// into a playing buffer takes effect only after it stops. Each object counts references
/// atomically, and every call makes its device's sound-system context current for the calling
/// thread alone, so devices and buffers may be used on different threads; one buffer must
/// still be used from one thread at a time. Nothing here sets the last error.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstddef>
#include <cstring>

/// Unsigned 32 bits: reference counts.
typedef uint32_t ULONG;

#ifndef SUCCEEDED
/// True for a success HRESULT (0 or positive).
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
/// True for a failure HRESULT (negative).
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#endif

constexpr HRESULT DS_OK = 0;  ///< Success.
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);        ///< The sound system refused an operation.
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);    ///< A primary buffer was asked for.
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);  ///< An outer object was given (aggregation does not exist).
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);    ///< Memory or sound-system resources ran out.
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);   ///< A null pointer, a size or position out of range.
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);    ///< Not returned here.
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);      ///< A wave format the buffers do not take.
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);       ///< No such device, or the sound system cannot open it.
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);     ///< The device has gone (unplugged, or its server ended).

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;        ///< Accepted; no effect (the sound system mixes every buffer).
constexpr DWORD DSSCL_PRIORITY = 2;      ///< Accepted; no effect.
constexpr DWORD DSSCL_EXCLUSIVE = 3;     ///< Accepted; no effect (other programs keep playing).
constexpr DWORD DSSCL_WRITEPRIMARY = 4;  ///< Accepted; no effect (there is no primary buffer to write).

// Buffer capabilities. Every flag but DSBCAPS_PRIMARYBUFFER is accepted; focus and control
// flags need no action here, since nothing else can take the output from a buffer.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;      ///< Refused with DSERR_UNSUPPORTED.
constexpr DWORD DSBCAPS_STATIC = 0x00000002;             ///< Accepted; every buffer holds its whole sound.
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;         ///< Accepted; there is no volume control to use.
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;        ///< Accepted; buffers always play.
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;        ///< Accepted; buffers always play.
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;  ///< Accepted; the position is always the play position.

constexpr DWORD DSBSIZE_MIN = 4;           ///< Smallest buffer in bytes.
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;  ///< Largest buffer in bytes.
constexpr DWORD DSBFREQUENCY_MIN = 100;     ///< Lowest sample rate a buffer takes, in samples per second.
constexpr DWORD DSBFREQUENCY_MAX = 200000;  ///< Highest sample rate a buffer takes.

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;  ///< Play flag: repeat the sound until Stop.

constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;     ///< Status bit: the buffer is playing.
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;  ///< Status bit: the device has gone; the buffer cannot play again.
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;     ///< Status bit: the buffer is playing and looping.

#pragma pack(push, 1)
/// The extensible wave format: the format record (cbSize at least 22) followed by the valid
/// bits of a sample, the speaker positions of the channels and the sub-format.
/// 40 packed bytes, little-endian, as in a RIFF "fmt " chunk.
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;  ///< The common record; wFormatTag 0xFFFE, cbSize at least 22.
  /// The word after the common record.
  union {
    WORD wValidBitsPerSample;  ///< PCM and float: bits used of each sample container (at most wBitsPerSample; not otherwise read).
    WORD wSamplesPerBlock;     ///< Compressed formats: samples a block (not read).
    WORD wReserved;            ///< Another name for the same word.
  } Samples;
  DWORD dwChannelMask;  ///< Speaker positions of the channels (SPEAKER_*), lowest bit first; 0: the standard order.
  GUID SubFormat;       ///< KSDATAFORMAT_SUBTYPE_PCM or KSDATAFORMAT_SUBTYPE_IEEE_FLOAT for buffers to take it.
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "the extensible format is 40 bytes");

/// Sub-format of integer PCM. Sub-formats: the format tag in Data1 of a fixed identifier.
constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
/// Sub-format of IEEE floating-point PCM.
constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Speaker positions of the channel mask, in the order channels are stored.
constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;  ///< Front left.
constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;  ///< Front right.
constexpr DWORD SPEAKER_FRONT_CENTER = 0x4;  ///< Front centre.
constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;  ///< Low-frequency effects; dropped in the stereo mix.
constexpr DWORD SPEAKER_BACK_LEFT = 0x10;  ///< Back left.
constexpr DWORD SPEAKER_BACK_RIGHT = 0x20;  ///< Back right.
constexpr DWORD SPEAKER_FRONT_LEFT_OF_CENTER = 0x40;  ///< Front left of centre.
constexpr DWORD SPEAKER_FRONT_RIGHT_OF_CENTER = 0x80;  ///< Front right of centre.
constexpr DWORD SPEAKER_BACK_CENTER = 0x100;  ///< Back centre.
constexpr DWORD SPEAKER_SIDE_LEFT = 0x200;  ///< Side left.
constexpr DWORD SPEAKER_SIDE_RIGHT = 0x400;  ///< Side right.
constexpr DWORD SPEAKER_TOP_CENTER = 0x800;  ///< Top centre.
constexpr DWORD SPEAKER_TOP_FRONT_LEFT = 0x1000;  ///< Top front left.
constexpr DWORD SPEAKER_TOP_FRONT_CENTER = 0x2000;  ///< Top front centre.
constexpr DWORD SPEAKER_TOP_FRONT_RIGHT = 0x4000;  ///< Top front right.
constexpr DWORD SPEAKER_TOP_BACK_LEFT = 0x8000;  ///< Top back left.
constexpr DWORD SPEAKER_TOP_BACK_CENTER = 0x10000;  ///< Top back centre.
constexpr DWORD SPEAKER_TOP_BACK_RIGHT = 0x20000;  ///< Top back right.

/// Whether a format block is the extensible form of PCM or IEEE float: what buffers take as it
/// is, without conversion (its layout is checked when a buffer is made).
/// @param format a format block of at least 18 + cbSize bytes, or null (false).
/// @return true for tag 0xFFFE, cbSize at least 22 and one of the two sub-formats.
inline bool KQIsExtensiblePcmOrFloat(const WAVEFORMATEX* format) {
  if (!format || format->wFormatTag != 0xFFFE || format->cbSize < 22) return false;
  GUID sub;
  std::memcpy(&sub, reinterpret_cast<const BYTE*>(format) + offsetof(WAVEFORMATEXTENSIBLE, SubFormat),
              sizeof sub);
  return std::memcmp(&sub, &KSDATAFORMAT_SUBTYPE_PCM, sizeof sub) == 0 ||
         std::memcmp(&sub, &KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof sub) == 0;
}

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;  ///< Lock flag: start at the current position instead of the offset.
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;     ///< Lock flag: the whole buffer, whatever the offset and size.

/// Description of a buffer for IDirectSound::CreateSoundBuffer. The layout is this host's (a
/// pointer-sized lpwfxFormat); dwSize must be exactly sizeof(DSBUFFERDESC).
struct DSBUFFERDESC {
  DWORD dwSize;  ///< sizeof(DSBUFFERDESC); any other value is DSERR_INVALIDPARAM.
  DWORD dwFlags;  ///< DSBCAPS_* flags; all but DSBCAPS_PRIMARYBUFFER are accepted and change nothing.
  DWORD dwBufferBytes;  ///< Size of the sound in bytes: DSBSIZE_MIN to DSBSIZE_MAX and at least one frame; a partial last frame is not played.
  DWORD dwReserved;  ///< Not read.
  WAVEFORMATEX* lpwfxFormat;  ///< The sound's format (see the file description); copied, so it may go after the call.
  GUID guid3DAlgorithm;  ///< Not read (there is no 3D).
};

/// A static secondary buffer. Positions are byte offsets into the sound; the buffer keeps its
/// position when stopped and returns to 0 when a sound that does not loop has played to its end.
///
/// A new buffer holds zero bytes (silence for 16-bit and wider samples; for 8-bit samples,
/// whose silence is 128, write the sound before playing). It is a reference-counted object with
/// no destructor of its own to call: Release it.
class IDirectSoundBuffer {
 public:
  /// Adds a reference. @return the new count.
  virtual ULONG AddRef() = 0;
  /// Drops a reference; the last one stops the sound and frees the buffer (and the device, when
  /// it was the last holder). @return the new count.
  virtual ULONG Release() = 0;
  /// DSBSTATUS_* bits: playing, looping while playing, lost when the device is gone.
  /// @param status receives the bits (0 when stopped or played out).
  /// @return DS_OK; DSERR_INVALIDPARAM for a null `status`.
  virtual HRESULT GetStatus(DWORD* status) = 0;
  /// The position that plays next, in bytes (a whole frame). Unlike Windows the write cursor is
  /// the play cursor: every byte may be written at any time, and takes effect as described at
  /// Lock.
  /// @param playCursor receives the position, or null. @param writeCursor receives it too, or null.
  /// @return DS_OK; DSERR_INVALIDPARAM when both are null.
  virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
  /// Moves the position, rounded down to a frame; a playing buffer jumps at once, a stopped one
  /// starts there at the next Play.
  /// @param position byte offset, below the buffer's size.
  /// @return DS_OK; DSERR_INVALIDPARAM for a position at or beyond the end.
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  /// Lends bytes of the buffer: the first region from offset, and when the range passes the end
  /// of the buffer and second is given, the rest from the start. Unlock hands them back; what was
  /// written plays from the next Play that does not find the buffer playing.
  ///
  /// The bytes are the buffer's own memory and stay valid until it is released; nothing is
  /// locked, so the buffer may be locked again or played meanwhile.
  /// @param offset first byte, below the size (ignored with DSBLOCK_ENTIREBUFFER or
  ///        DSBLOCK_FROMWRITECURSOR). @param bytes how many, 1 to the size.
  /// @param first receives the first region. @param firstBytes receives its size.
  /// @param second receives the wrapped region (null when there is none), or null not to take
  ///        one (then only the first region is lent).
  /// @param secondBytes receives its size, or null.
  /// @param flags 0, DSBLOCK_FROMWRITECURSOR or DSBLOCK_ENTIREBUFFER.
  /// @return DS_OK; DSERR_INVALIDPARAM for a null `first` or `firstBytes`, a size of 0 or above
  ///         the buffer, or an offset at or beyond its end.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                       DWORD* secondBytes, DWORD flags) = 0;
  /// Hands lent bytes back and marks the sound changed.
  /// @param first the first region. @param firstBytes bytes of it that were written.
  /// @param second the wrapped region, or null. @param secondBytes bytes of it written.
  /// @return DS_OK; DSERR_INVALIDPARAM for a region that is not inside the buffer.
  virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
  /// Starts from the current position; on a playing buffer only the looping flag changes.
  /// Returns at once; the sound plays on the sound system's own thread.
  /// @param reserved ignored. @param priority ignored. @param flags 0 or DSBPLAY_LOOPING.
  /// @return DS_OK; DSERR_BUFFERLOST when the device has gone, DSERR_OUTOFMEMORY when the sound
  ///         could not be handed to the sound system, DSERR_GENERIC when it refused to play.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  /// Stops a playing buffer where it is (the next Play goes on from there); a buffer that is not
  /// playing is left as it is.
  /// @return DS_OK; DSERR_GENERIC when the sound system refused.
  virtual HRESULT Stop() = 0;

 protected:
  /// Buffers are freed by Release, never deleted by the caller.
  virtual ~IDirectSoundBuffer() = default;
};

/// An open output device. Its buffers stay usable after the device's last reference is
/// released; the device closes when the last of them is released too.
class IDirectSound {
 public:
  /// Adds a reference. @return the new count.
  virtual ULONG AddRef() = 0;
  /// Drops a reference; see the class description for when the device closes.
  /// @return the new count.
  virtual ULONG Release() = 0;
  /// Makes a secondary buffer for one sound on this device.
  /// @param desc the description (see DSBUFFERDESC).
  /// @param buffer receives the buffer with one reference (null on failure).
  /// @param outer must be null.
  /// @return DS_OK; DSERR_INVALIDPARAM for a null `buffer` or `desc`, a wrong dwSize, a null
  ///         format or a size out of range; DSERR_NOAGGREGATION for an outer object;
  ///         DSERR_UNSUPPORTED for DSBCAPS_PRIMARYBUFFER; DSERR_BADFORMAT for a format the
  ///         buffers do not take; DSERR_OUTOFMEMORY.
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                    void* outer) = 0;
  /// Any window handle but null is accepted, with the four levels above.
  /// The level changes nothing (see DSSCL_NORMAL), and buffers play without it too.
  /// @return DS_OK; DSERR_INVALIDPARAM for a null window or another level.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;

 protected:
  /// Devices are freed by Release, never deleted by the caller.
  virtual ~IDirectSound() = default;
};
/// Pointer to an open device.
typedef IDirectSound* LPDIRECTSOUND;
/// Pointer to a buffer.
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

/// Called once per device with its identifier (null for the default device), its description
/// and its module name; returning FALSE ends the enumeration.
///
/// The default device comes first as "Primary Sound Driver" with module ""; each output device
/// then comes with its sound-system name as description and "openal" as module. The identifier
/// and texts are valid during the call only.
typedef BOOL (*LPDSENUMCALLBACKA)(GUID* guid, const char* description, const char* module,
                                  void* context);

/// Reports the output devices to `callback`, on the calling thread. With no output device at
/// all (no sound server, no card) the callback is not called.
/// @param callback required. @param context passed to the callback as it is.
/// @return DS_OK, also when the callback stopped early; DSERR_INVALIDPARAM for a null callback.
KQ_API HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);
/// Opens an output device.
/// @param device an identifier from DirectSoundEnumerateA, or null or all-zero for the default
///        device. An identifier is derived from the device's name, so it stays valid across
///        runs while the name stays the same.
/// @param directSound receives the device with one reference (null on failure).
/// @param outer must be null.
/// @return DS_OK; DSERR_INVALIDPARAM for a null `directSound`; DSERR_NOAGGREGATION for an outer
///         object; DSERR_NODRIVER when no device has that identifier, the device cannot be
///         opened, or the sound system lacks per-thread contexts (ALC_EXT_thread_local_context);
///         DSERR_OUTOFMEMORY.
KQ_API HRESULT DirectSoundCreate(const GUID* device, IDirectSound** directSound, void* outer);

/// A window handle standing for the whole screen, accepted by SetCooperativeLevel.
/// It is a fixed non-null value, not a window: the window functions of Gdi.h refuse it.
KQ_API HWND GetDesktopWindow();
