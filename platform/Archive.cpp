/*
 * Moves bytes between a caller and a CFile through one buffer, in the single direction chosen at
 * construction. Storing collects bytes up to m_nBufPos and writes them out when the buffer fills;
 * loading hands out the bytes between m_nBufPos and m_nBufEnd and refills when they meet. The
 * file's own position therefore differs from the archive's until Flush or Close brings the two
 * together. Strings travel as a length prefix followed by their bytes.
 */
#include <KQCommon/platform/Archive.h>
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/File.h>
#include <KQCommon/platform/Memory.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {
constexpr UINT kMinBufSize = 128;
// A counted string is read in pieces of this size, so that a declared length beyond the data
// fails at the end of the data instead of reserving the declared size first.
constexpr uint64_t kStringPiece = 64 * 1024;
constexpr WORD kWideMarker = 0xFFFE;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "scalars are stored as their memory bytes");
}  // namespace

// The file is borrowed: Close only lets go of it, so it must outlive the archive's use of it. A
// bufSize under 128 is raised to 128 for an own buffer.
CArchive::CArchive(CFile* file, UINT mode, int bufSize, void* buf)
    : m_pFile(file),
      m_bLoading((mode & load) != 0),
      m_bNoFlushOnDelete((mode & bNoFlushOnDelete) != 0),
      m_bOwnsBuffer(buf == nullptr),
      m_nBufSize(static_cast<UINT>(std::max<int>(bufSize, static_cast<int>(kMinBufSize)))) {
  if (!file) throw CInvalidArgException();
  // A caller's buffer cannot grow to the raised size, so a smaller one is refused before anything
  // is written past its end.
  if (buf && bufSize < static_cast<int>(kMinBufSize)) throw CInvalidArgException();
  m_strFileName = file->GetFilePath();
  m_pBuf = buf ? static_cast<BYTE*>(buf) : KQAllocArray<BYTE>(m_nBufSize);
}

CArchive::~CArchive() {
  if (m_pFile && !m_bNoFlushOnDelete) {
    try {
      Close();
    } catch (...) {  // a destructor cannot report: callers that care call Close
    }
  }
  if (m_bOwnsBuffer) KQFreeArray(m_pBuf);
}

void CArchive::Throw(int cause) const { throw CArchiveException(cause, m_strFileName); }

void CArchive::CheckStoring() const {
  if (!m_pFile) Throw(CArchiveException::genericException);
  if (m_bLoading) Throw(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const {
  if (!m_pFile) Throw(CArchiveException::genericException);
  if (!m_bLoading) Throw(CArchiveException::writeOnly);
}

// With a 128-byte buffer holding 100 bytes, a write of 300 copies 28, flushes, and sends the other
// 272 directly.
void CArchive::Write(const void* buffer, UINT count) {
  CheckStoring();
  const BYTE* src = static_cast<const BYTE*>(buffer);
  while (count > 0) {
    // Only with an empty buffer, or the block would overtake bytes still waiting in it.
    if (m_nBufPos == 0 && count >= m_nBufSize) {  // large blocks go straight to the file
      m_pFile->Write(src, count);
      return;
    }
    const UINT n = std::min(count, m_nBufSize - m_nBufPos);
    std::memcpy(m_pBuf + m_nBufPos, src, n);
    m_nBufPos += n;
    src += n;
    count -= n;
    if (m_nBufPos == m_nBufSize) Flush();
  }
}

void CArchive::FillBuffer() {
  m_nBufPos = 0;
  m_nBufEnd = m_pFile->Read(m_pBuf, m_nBufSize);
}

// Returns fewer bytes than asked at the end of the data instead of raising; callers compare the
// count.
UINT CArchive::Read(void* buffer, UINT count) {
  CheckLoading();
  BYTE* dst = static_cast<BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    if (m_nBufPos == m_nBufEnd) {
      if (count - done >= m_nBufSize) {  // large blocks come straight from the file
        m_nBufPos = m_nBufEnd = 0;
        done += m_pFile->Read(dst + done, count - done);
        break;
      }
      FillBuffer();
      if (m_nBufEnd == 0) break;
    }
    const UINT n = std::min(count - done, m_nBufEnd - m_nBufPos);
    std::memcpy(dst + done, m_pBuf + m_nBufPos, n);
    m_nBufPos += n;
    done += n;
  }
  return done;
}

void CArchive::Flush() {
  if (!m_pFile) return;
  if (IsStoring()) {
    const UINT pending = m_nBufPos;
    // Reset before writing, so that a failed write is not repeated when the destructor closes the
    // archive.
    m_nBufPos = 0;
    if (pending > 0) m_pFile->Write(m_pBuf, pending);
  } else {
    const UINT unread = m_nBufEnd - m_nBufPos;
    m_nBufPos = m_nBufEnd = 0;
    // Gives back what was read ahead: with 128 bytes buffered and 40 consumed, the file moves back
    // 88.
    if (unread > 0) m_pFile->Seek(-static_cast<LONGLONG>(unread), CFile::current);
  }
}

void CArchive::Close() {
  if (!m_pFile) return;
  Flush();
  m_pFile = nullptr;
}

// Drops pending bytes unwritten; later reads and writes raise genericException.
void CArchive::Abort() {
  m_pFile = nullptr;
  m_nBufPos = m_nBufEnd = 0;
}

CArchive& CArchive::Put(const void* bytes, UINT count) {
  CheckStoring();
  // Strictly greater, so the copy never leaves a full buffer behind; an exact fit goes through
  // Write, which flushes it.
  if (m_nBufSize - m_nBufPos > count) {
    std::memcpy(m_pBuf + m_nBufPos, bytes, count);
    m_nBufPos += count;
  } else {
    Write(bytes, count);
  }
  return *this;
}

// For scalars: count must not exceed the 8 bytes of scratch.
CArchive& CArchive::Get(void* bytes, UINT count) {
  CheckLoading();
  if (m_nBufEnd - m_nBufPos >= count) {
    std::memcpy(bytes, m_pBuf + m_nBufPos, count);
    m_nBufPos += count;
  } else {
    // Through a scratch copy, so that a value the data ends inside keeps its previous value.
    BYTE scratch[sizeof(ULONGLONG)];
    if (Read(scratch, count) < count) Throw(CArchiveException::endOfFile);
    std::memcpy(bytes, scratch, count);
  }
  return *this;
}

CArchive& CArchive::operator>>(bool& v) {
  BYTE b;
  *this >> b;
  v = b != 0;
  return *this;
}

// Length 254 takes one byte, 255 takes 0xFF and a WORD. 65534 already needs the 32-bit form,
// because 0xFFFE in the WORD marks a wide string.
CArchive& CArchive::operator<<(const CString& s) {
  const UINT length = static_cast<UINT>(s.GetLength());
  if (length < 0xFF) {
    *this << static_cast<BYTE>(length);
  } else if (length < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
  }
  Write(s.GetString(), length);
  return *this;
}

// The bytes FF FE FF 05 announce a wide string of 5 units: escape byte, marker, then a fresh
// prefix.
UINT CArchive::ReadStringLength(bool& wide) {
  wide = false;
  BYTE b;
  *this >> b;
  if (b < 0xFF) return b;
  WORD w;
  *this >> w;
  if (w == kWideMarker) {  // the wide form: a length prefix counting UTF-16 units follows
    wide = true;
    *this >> b;
    if (b < 0xFF) return b;
    *this >> w;
  }
  if (w < 0xFFFF) return w;
  UINT length;
  *this >> length;
  return length;
}

CArchive& CArchive::operator>>(CString& s) {
  bool wide;
  const uint64_t length = ReadStringLength(wide);
  // In 64 bits, since doubling a 32-bit length can overflow 32 bits.
  const uint64_t bytes = wide ? 2 * length : length;
  std::vector<BYTE, KQAllocator<BYTE>> data;
  for (uint64_t done = 0; done < bytes;) {
    const UINT piece = static_cast<UINT>(std::min(kStringPiece, bytes - done));
    data.resize(static_cast<size_t>(done + piece));
    if (Read(data.data() + done, piece) < piece) Throw(CArchiveException::endOfFile);
    done += piece;
  }
  if (length > static_cast<uint64_t>(INT_MAX)) throw CMemoryException();  // beyond a string's size
  if (!wide) {
    // The target is assigned only here or below, so a failed read leaves it unchanged.
    s = CString(reinterpret_cast<const char*>(data.data()), static_cast<int>(length));
  } else {
    std::vector<WCHAR, KQAllocator<WCHAR>> units(static_cast<size_t>(length));
    if (length > 0) std::memcpy(units.data(), data.data(), static_cast<size_t>(bytes));
    s = CString(units.data(), static_cast<int>(length));
  }
  return *this;
}
