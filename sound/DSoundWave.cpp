#include <KQCommon/sound/DSoundWave.h>

#include <KQCommon/platform/Acm.h>
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/File.h>
#include <KQCommon/platform/Memory.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

// The fields a PCM format needs, without the extra-byte count.
constexpr DWORD kPcmFormatBytes = 16;

DWORD ReadLe32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
         static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

ULONGLONG ReadLe64(const BYTE* p) {
  return static_cast<ULONGLONG>(ReadLe32(p)) | static_cast<ULONGLONG>(ReadLe32(p + 4)) << 32;
}

// The 32-bit size of a 64-bit file (RF64, BW64) whose true size its ds64 chunk carries.
constexpr DWORD kSizeInDs64 = 0xFFFFFFFFu;

// The 64-bit sizes of an RF64 or BW64 file, from its ds64 chunk: the RIFF chunk's, the data
// chunk's, and those of any other chunk its table names.
struct Ds64 {
  bool present = false;
  ULONGLONG riffSize = 0;
  ULONGLONG dataSize = 0;
  std::vector<std::pair<DWORD, ULONGLONG>> table;  // chunk identifier, size

  // Reads the chunk's held bytes (as far as the file holds them); false when too short.
  bool Read(const BYTE* body, size_t held) {
    if (held < 28) return false;
    present = true;
    riffSize = ReadLe64(body);
    dataSize = ReadLe64(body + 8);
    const DWORD entries = ReadLe32(body + 24);
    for (size_t i = 0, at = 28; i < entries && at + 12 <= held; ++i, at += 12) {
      table.emplace_back(ReadLe32(body + at), ReadLe64(body + at + 4));
    }
    return true;
  }
  // The size of a chunk whose 32-bit field says the ds64 chunk has it.
  ULONGLONG SizeOf(const BYTE* id) const {
    if (std::memcmp(id, "data", 4) == 0) return dataSize;
    for (const auto& entry : table) {
      if (entry.first == ReadLe32(id)) return entry.second;
    }
    return kSizeInDs64;
  }
};

bool IsFormOf64BitSizes(const BYTE* header) {
  return std::memcmp(header, "RF64", 4) == 0 || std::memcmp(header, "BW64", 4) == 0;
}

KQOwned<BYTE[]> CopyBlock(const void* source, DWORD size) {
  KQOwned<BYTE[]> block(KQAllocArray<BYTE>(size));
  if (size) std::memcpy(block.get(), source, size);
  return block;
}

// Copies of a format block and a data block (a null one stays null), both made before either
// is handed out: a failed second copy leaves nothing behind.
struct BlockCopies {
  KQOwned<BYTE[]> format;
  KQOwned<BYTE[]> data;
};

BlockCopies CopyBoth(const void* format, DWORD formatSize, const void* data, DWORD dataSize) {
  BlockCopies copies;
  if (format) copies.format = CopyBlock(format, formatSize);
  if (data) copies.data = CopyBlock(data, dataSize);
  return copies;
}

// The block of a format or data member replaced: by the adopted block, or by a new one of size
// bytes. Adopting the member's own block keeps it, and the recorded size, as they are.
template <class T>
T* ReplaceBlock(T*& member, DWORD& memberSize, DWORD size, T** adopt) {
  if (adopt && *adopt == member) return member;
  KQFreeArray(reinterpret_cast<BYTE*>(member));
  member = nullptr;
  memberSize = size;
  if (adopt) {
    member = *adopt;
    *adopt = nullptr;
  } else {
    member = reinterpret_cast<T*>(KQAllocArray<BYTE>(size));
  }
  return member;
}

using Bytes = std::vector<BYTE, KQAllocator<BYTE>>;

// A format block made from the bytes that are there: at least the 18-byte record (zero-padded),
// with an extra-byte count that never claims more bytes than the block holds.
Bytes FormatBlockOf(const void* format, size_t available) {
  Bytes block(std::max(available, sizeof(WAVEFORMATEX)), 0);
  std::memcpy(block.data(), format, available);
  WORD extra;
  std::memcpy(&extra, block.data() + offsetof(WAVEFORMATEX, cbSize), sizeof extra);
  extra = static_cast<WORD>(std::min<size_t>(extra, block.size() - sizeof(WAVEFORMATEX)));
  std::memcpy(block.data() + offsetof(WAVEFORMATEX, cbSize), &extra, sizeof extra);
  return block;
}

// The bytes of a wave file that the RIFF chunk covers, as far as the file holds them (an RF64
// or BW64 file whose size is in its ds64 chunk: the whole file; the walk then ends at the size
// the ds64 chunk gives).
bool ReadRiffWave(const CString& path, Bytes& bytes) {
  // Opening for reading takes only a regular file: a FIFO or a device is refused, not waited on.
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareExclusive)) return false;
  BYTE header[12];
  if (file.Read(header, sizeof header) != sizeof header ||
      (std::memcmp(header, "RIFF", 4) != 0 && !IsFormOf64BitSizes(header)) ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    return false;
  }
  const ULONGLONG riffEnd = 8ull + ReadLe32(header + 4);
  const ULONGLONG end = std::min<ULONGLONG>(riffEnd, file.GetLength());
  if (end > 0xFFFFFFFFu) return false;  // beyond what a 32-bit chunk walk can address
  bytes.assign(header, header + sizeof header);
  if (end > sizeof header) {
    bytes.resize(static_cast<size_t>(end));
    const UINT want = static_cast<UINT>(end - sizeof header);
    bytes.resize(sizeof header + file.Read(bytes.data() + sizeof header, want));
  }
  return true;
}

// The plain record of an extensible format whose sub-format is A-law or mu-law (the sub-format
// identifiers are the plain tags in the standard identifier frame): decoded as the plain tags are.
bool PlainFormOfExtensibleG711(const WAVEFORMATEX* format, WAVEFORMATEX& plain) {
  if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE || format->cbSize < 22) return false;
  GUID sub;
  std::memcpy(&sub,
              reinterpret_cast<const BYTE*>(format) + offsetof(WAVEFORMATEXTENSIBLE, SubFormat),
              sizeof sub);
  const DWORD tag = sub.Data1;
  sub.Data1 = KSDATAFORMAT_SUBTYPE_PCM.Data1;
  if ((tag != WAVE_FORMAT_ALAW && tag != WAVE_FORMAT_MULAW) ||
      std::memcmp(&sub, &KSDATAFORMAT_SUBTYPE_PCM, sizeof sub) != 0) {
    return false;
  }
  std::memcpy(&plain, format, sizeof plain);
  plain.wFormatTag = static_cast<WORD>(tag);
  plain.cbSize = 0;
  return true;
}

// The frames one ADPCM block holds, from the block size alone (as the decoders count them); 0
// for any other format.
DWORD AdpcmFramesPerBlock(const WAVEFORMATEX& f) {
  const DWORD ch = f.nChannels;
  if (ch == 0) return 0;
  if (f.wFormatTag == WAVE_FORMAT_IMA_ADPCM && f.nBlockAlign > 4 * ch) {
    return 1 + 8 * ((f.nBlockAlign - 4 * ch) / (4 * ch));
  }
  if (f.wFormatTag == WAVE_FORMAT_ADPCM && f.nBlockAlign >= 7 * ch) {
    return 2 + (f.nBlockAlign - 7 * ch) * 2 / ch;
  }
  return 0;
}

// Ends converted ADPCM data at the sample count of the file's fact chunk where that count falls
// inside the last block: the rest of that block is the encoder's padding. A count anywhere else
// is not the file's length (some writers put half the true count into stereo files) and
// changes nothing.
void EndAtTheSampleCount(const WAVEFORMATEX& source, DWORD sourceSize, DWORD count,
                         const WAVEFORMATEX& target, DWORD& dataSize) {
  const DWORD perBlock = AdpcmFramesPerBlock(source);
  if (perBlock == 0 || sourceSize == 0 || target.nBlockAlign == 0 || source.nSamplesPerSec == 0) {
    return;
  }
  const ULONGLONG blocks = (sourceSize + source.nBlockAlign - 1ull) / source.nBlockAlign;
  const ULONGLONG lastStart = (blocks - 1) * perBlock;
  if (count <= lastStart || count >= lastStart + perBlock) return;
  // The count is one of the source's frames; the data may be at another rate.
  const ULONGLONG kept =
      (static_cast<ULONGLONG>(count) * target.nSamplesPerSec + source.nSamplesPerSec / 2) /
      source.nSamplesPerSec;
  if (kept < dataSize / target.nBlockAlign) {
    dataSize = static_cast<DWORD>(kept * target.nBlockAlign);
  }
}

}  // namespace

CDSoundWave::CDSoundWave(IDirectSound* device)
    : m_pDirectSound(device ? device : m_dsManager.m_pDirectSound),
      m_pSoundBuffer(nullptr),
      m_pFormat(nullptr),
      m_nFormatSize(0),
      m_pData(nullptr),
      m_nDataSize(0) {}

CDSoundWave::~CDSoundWave() { ClearData(); }

CDSoundWave::CDSoundWave(const CDSoundWave& other)
    : m_pDirectSound(other.m_pDirectSound),
      m_pSoundBuffer(nullptr),
      m_pFormat(nullptr),
      m_nFormatSize(0),
      m_pData(nullptr),
      m_nDataSize(0) {
  CopyFrom(other);
}

CDSoundWave& CDSoundWave::operator=(const CDSoundWave& other) {
  if (this == &other) return *this;
  ClearData();
  m_pDirectSound = other.m_pDirectSound;
  CopyFrom(other);
  return *this;
}

void CDSoundWave::CopyFrom(const CDSoundWave& other) {
  BlockCopies copies =
      CopyBoth(other.m_pFormat, other.m_nFormatSize, other.m_pData, other.m_nDataSize);
  if (copies.format) {
    m_pFormat = reinterpret_cast<WAVEFORMATEX*>(copies.format.release());
    m_nFormatSize = other.m_nFormatSize;
  }
  if (copies.data) {
    m_pData = copies.data.release();
    m_nDataSize = other.m_nDataSize;
  }
  m_convert.m_wfxDefault = other.m_convert.m_wfxDefault;
}

void CDSoundWave::InitDSoundManagerDevice() { m_dsManager.InitDevice(); }

int CDSoundWave::SetFile(const CString& path) {
  // Callers see the class library's exception from every allocation: the path, file and codec
  // services raise it or report by their result, and a std::bad_alloc from below becomes it.
  try {
    Bytes file;
    if (!ReadRiffWave(path, file)) return 0;
    size_t end = file.size();
    const bool sizesIn64 = IsFormOf64BitSizes(file.data());
    Ds64 ds64;
    const BYTE* fmt = nullptr;
    size_t fmtSize = 0;
    const BYTE* data = nullptr;
    size_t dataSize = 0;
    const BYTE* fact = nullptr;
    // Chunk sizes are trusted only as far as the bytes go: a chunk that reaches past the end
    // holds what is there, and the walk ends with it.
    for (uint64_t at = 12; at + 8 <= end;) {
      const BYTE* chunk = file.data() + at;
      ULONGLONG declared = ReadLe32(chunk + 4);
      if (sizesIn64 && ds64.present && declared == kSizeInDs64) declared = ds64.SizeOf(chunk);
      const size_t held = static_cast<size_t>(std::min<uint64_t>(declared, end - at - 8));
      if (sizesIn64 && at == 12 && std::memcmp(chunk, "ds64", 4) == 0) {
        // The sizes of a 64-bit file; its RIFF size ends the walk like a 32-bit one.
        if (ds64.Read(chunk + 8, held) && ReadLe32(file.data() + 4) == kSizeInDs64 &&
            ds64.riffSize < end - 8) {
          end = static_cast<size_t>(8 + ds64.riffSize);
        }
      } else if (std::memcmp(chunk, "fact", 4) == 0) {
        if (!fact && held >= 4) fact = chunk + 8;
      } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
        if (!fmt) {
          if (held < 14) return 0;
          fmt = chunk + 8;
          fmtSize = held;
        }
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (!data || dataSize == 0) {
          data = chunk + 8;
          dataSize = held;
        }
        if (fmt && dataSize > 0) break;
      }
      // A chunk that reaches past the end ends the walk (a 64-bit size may be any value).
      if (at + 8 > end || declared > end - at - 8) break;
      at += 8ull + declared + (declared & 1);
    }
    if (!fmt) return 0;
    Bytes block = FormatBlockOf(fmt, fmtSize);
    const WAVEFORMATEX* format = reinterpret_cast<WAVEFORMATEX*>(block.data());
    const DWORD size = data ? static_cast<DWORD>(dataSize) : 0;
    if (!PrepareBuffer(const_cast<WAVEFORMATEX*>(format), data ? const_cast<BYTE*>(data) : nullptr,
                       size)) {
      return 0;
    }
    if (fact) EndAtTheSampleCount(*format, size, ReadLe32(fact), *m_pFormat, m_nDataSize);
    return 1;
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
}

WAVEFORMATEX* CDSoundWave::AllocFormatBuffer(DWORD size, WAVEFORMATEX** adopt) {
  return ReplaceBlock(m_pFormat, m_nFormatSize, size, adopt);
}

unsigned char* CDSoundWave::AllocDataBuffer(DWORD size, unsigned char** adopt) {
  return ReplaceBlock(m_pData, m_nDataSize, size, adopt);
}

int CDSoundWave::PrepareBuffer(WAVEFORMATEX* format, void* data, DWORD size) {
  // The wave's own blocks stay alive as the source until the new ones are made.
  KQOwned<BYTE[]> ownFormat;
  KQOwned<BYTE[]> ownData;
  Bytes ownFormatCopy;  // the own block read only as far as its recorded size
  if (format && format == m_pFormat) {
    ownFormatCopy = FormatBlockOf(m_pFormat, m_nFormatSize);
    format = reinterpret_cast<WAVEFORMATEX*>(ownFormatCopy.data());
    ownFormat.reset(reinterpret_cast<BYTE*>(m_pFormat));
    m_pFormat = nullptr;
  }
  if (data && data == m_pData) {
    ownData.reset(m_pData);
    m_pData = nullptr;
  }
  ClearData();
  if (!format) return 0;
  if (!data) size = 0;
  const bool pcm = format->wFormatTag == WAVE_FORMAT_PCM;
  if (pcm || KQIsExtensiblePcmOrFloat(format)) {
    // PCM keeps its 18-byte record. The extensible form of PCM and float keeps its whole block
    // (sample size, speaker positions, sub-format: what the file says) and goes to the sound
    // buffer as it is.
    const DWORD formatSize = pcm ? sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEX) + format->cbSize;
    BlockCopies copies = CopyBoth(format, formatSize, data, size);
    m_pFormat = reinterpret_cast<WAVEFORMATEX*>(copies.format.release());
    m_nFormatSize = formatSize;
    // The extra bytes of PCM stay behind, so the copy claims none: a reader that trusts the
    // count stays inside the block.
    if (pcm) m_pFormat->cbSize = 0;
    if (copies.data) {
      m_pData = copies.data.release();
      m_nDataSize = size;
    }
    return 1;
  }
  WAVEFORMATEX plain;
  if (PlainFormOfExtensibleG711(format, plain)) format = &plain;
  WAVEFORMATEX* target = nullptr;
  if (!m_convert.Convert(format, data, size, &m_pData, &m_nDataSize, &target, WAVE_FORMAT_PCM) ||
      !target) {
    return 0;
  }
  const DWORD targetSize = sizeof(WAVEFORMATEX) + target->cbSize;
  m_pFormat = reinterpret_cast<WAVEFORMATEX*>(CopyBlock(target, targetSize).release());
  m_nFormatSize = targetSize;
  return 1;
}

int CDSoundWave::GenerateSoundBuffer(WAVEFORMATEX* format, void* data, DWORD size, int store) {
  if (!m_pDirectSound || !format) return 0;
  const bool playsAsItIs =
      format->wFormatTag == WAVE_FORMAT_PCM || KQIsExtensiblePcmOrFloat(format);
  if ((format != m_pFormat && store) || !playsAsItIs) {
    if (!PrepareBuffer(format, data, size)) return 0;
    format = m_pFormat;
    data = m_pData;
    size = m_nDataSize;
  }
  if (!data || size == 0) return 0;
  // A new buffer replaces the old one, which stops playing as it is released.
  if (m_pSoundBuffer) {
    m_pSoundBuffer->Release();
    m_pSoundBuffer = nullptr;
  }
  DSBUFFERDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = size;
  desc.lpwfxFormat = format;
  if (FAILED(m_pDirectSound->CreateSoundBuffer(&desc, &m_pSoundBuffer, nullptr))) {
    m_pSoundBuffer = nullptr;
    return 0;
  }
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  if (FAILED(m_pSoundBuffer->Lock(0, size, &first, &firstBytes, &second, &secondBytes, 0))) {
    return 0;
  }
  const BYTE* bytes = static_cast<const BYTE*>(data);
  std::memcpy(first, bytes, firstBytes);
  if (second) std::memcpy(second, bytes + firstBytes, secondBytes);
  m_pSoundBuffer->Unlock(first, firstBytes, second, secondBytes);
  return 1;
}

int CDSoundWave::GenerateSoundBuffer() {
  if (!m_pFormat || m_nFormatSize < kPcmFormatBytes || !m_pData || m_nDataSize == 0) return 0;
  return GenerateSoundBuffer(m_pFormat, m_pData, m_nDataSize, 0);
}

int CDSoundWave::Play(DWORD position, DWORD flags) {
  if (!m_pSoundBuffer) GenerateSoundBuffer();
  if (!m_pSoundBuffer) return 0;
  if (IsPlaying()) return 1;
  m_pSoundBuffer->SetCurrentPosition(position);
  return SUCCEEDED(m_pSoundBuffer->Play(0, 0, flags)) ? 1 : 0;
}

int CDSoundWave::PlayBuffer(WAVEFORMATEX* format, void* data, DWORD size, DWORD position,
                            DWORD flags) {
  // Without this check a block that cannot be played would leave no buffer, and Play would
  // then build one from the wave's stored sound: a different sound, reported as success.
  if (!GenerateSoundBuffer(format, data, size, 0)) return 0;
  return Play(position, flags);
}

int CDSoundWave::Stop() {
  if (!m_pSoundBuffer) return 0;
  if (!IsPlaying()) return 1;
  return SUCCEEDED(m_pSoundBuffer->Stop()) ? 1 : 0;
}

int CDSoundWave::StatusBit(DWORD bit) {
  DWORD status = 0;
  if (!m_pSoundBuffer || FAILED(m_pSoundBuffer->GetStatus(&status))) return 0;
  return static_cast<int>(status & bit);
}

int CDSoundWave::IsPlaying() { return StatusBit(DSBSTATUS_PLAYING); }
int CDSoundWave::IsLooping() { return StatusBit(DSBSTATUS_LOOPING); }
int CDSoundWave::IsBufferLost() { return StatusBit(DSBSTATUS_BUFFERLOST); }

double CDSoundWave::GetLength() {
  if (!m_pFormat || m_nFormatSize < kPcmFormatBytes || m_pFormat->nBlockAlign == 0 ||
      m_pFormat->nSamplesPerSec == 0) {
    return 0.0;
  }
  return static_cast<double>(m_nDataSize) / m_pFormat->nBlockAlign * 1000.0 /
         m_pFormat->nSamplesPerSec;
}

void CDSoundWave::ClearData() {
  KQFreeArray(reinterpret_cast<BYTE*>(m_pFormat));
  m_pFormat = nullptr;
  m_nFormatSize = 0;
  KQFreeArray(m_pData);
  m_pData = nullptr;
  m_nDataSize = 0;
  if (m_pSoundBuffer) {
    m_pSoundBuffer->Release();
    m_pSoundBuffer = nullptr;
  }
}
