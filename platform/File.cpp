#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/File.h>
#include <KQCommon/platform/Memory.h>
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/WinError.h>

#include "platform/OsError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr UINT kAccessMask = 0x0003;
constexpr uint64_t kMaxMemFile = 0xFFFFFFFFu;  // memory files have 32-bit sizes

CFileException ErrorOf(DWORD win32Error, const char* path) {
  return CFileException(KQFileCauseOf(win32Error), static_cast<LONG>(win32Error), path);
}

// The host says "no such file" for a missing folder too; Windows tells the two apart.
DWORD OpenErrorOf(int hostErrno, const CString& hostPath) {
  if (hostErrno != ENOENT) return KQWin32ErrorOf(hostErrno);
  const int slash = hostPath.ReverseFind('/');
  if (slash <= 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  const bool folderExists = stat(hostPath.Left(slash).GetString(), &st) == 0 && S_ISDIR(st.st_mode);
  return folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}
}  // namespace

// ---- CFile

CFile::CFile() = default;

CFile::CFile(const char* path, UINT flags) {
  CFileException error;
  if (!Open(path, flags, &error)) throw error;
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(const char* path, UINT flags, CFileException* error) {
  Abort();
  auto fail = [&](DWORD win32Error) {
    SetLastError(win32Error);
    if (error) *error = ErrorOf(win32Error, path);
    return FALSE;
  };
  int oflags = O_CLOEXEC;
  switch (flags & kAccessMask) {
    case modeRead: oflags |= O_RDONLY; break;
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: return fail(ERROR_INVALID_PARAMETER);
  }
  if (flags & modeCreate) oflags |= O_CREAT | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
  if (!path || !*path) return fail(ERROR_PATH_NOT_FOUND);

  // A file opened for reading only must be a regular file: a pipe or a device could block the
  // reader or never end. It is opened without waiting (a pipe without a writer would hold the
  // open itself) and switched back to blocking reads once it is known to be a regular file.
  const bool readOnly = (flags & kAccessMask) == modeRead && !(flags & modeCreate);
  const CString hostPath = KQHostPath(path);
  const int fd = open(hostPath.GetString(), oflags | (readOnly ? O_NONBLOCK : 0), 0666);
  if (fd < 0) return fail(OpenErrorOf(errno, hostPath));
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (readOnly && !S_ISREG(st.st_mode)) ||
      (readOnly && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    close(fd);
    return fail(ERROR_ACCESS_DENIED);
  }
  m_fd = fd;
  m_strFileName = path;
  return TRUE;
}

void CFile::ThrowOsError() const { throw ErrorOf(KQWin32ErrorOf(errno), m_strFileName); }

void CFile::CheckOpen() const {
  if (m_fd < 0) throw ErrorOf(ERROR_INVALID_HANDLE, m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count) {
  CheckOpen();
  UINT done = 0;
  while (done < count) {
    const ssize_t n = read(m_fd, static_cast<BYTE*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowOsError();
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  CheckOpen();
  UINT done = 0;
  while (done < count) {
    const ssize_t n = write(m_fd, static_cast<const BYTE*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;  // a device that takes nothing is full
      ThrowOsError();
    }
    done += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  CheckOpen();
  const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
  if (whence < 0) throw ErrorOf(ERROR_INVALID_PARAMETER, m_strFileName);
  const off_t at = lseek(m_fd, static_cast<off_t>(offset), whence);
  if (at < 0) {
    if (errno == EINVAL) throw ErrorOf(ERROR_NEGATIVE_SEEK, m_strFileName);
    ThrowOsError();
  }
  return static_cast<ULONGLONG>(at);
}

ULONGLONG CFile::GetLength() const {
  CheckOpen();
  struct stat st;
  if (fstat(m_fd, &st) != 0) ThrowOsError();
  return static_cast<ULONGLONG>(st.st_size);
}

ULONGLONG CFile::GetPosition() const {
  CheckOpen();
  const off_t at = lseek(m_fd, 0, SEEK_CUR);
  if (at < 0) ThrowOsError();
  return static_cast<ULONGLONG>(at);
}

void CFile::Flush() {
  CheckOpen();
  // Devices and pipes cannot be synchronised; there is nothing to commit for them.
  if (fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowOsError();
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0) ThrowOsError();
}

void CFile::Abort() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
}

// ---- CMemFile

CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(BYTE* buffer, UINT size, UINT growBytes)
    : m_pBuffer(buffer),
      m_nBufferSize(buffer ? size : 0),
      m_nFileSize(buffer && growBytes == 0 ? size : 0),
      m_nGrowBytes(growBytes),
      m_bOwnsBuffer(false) {
  if (!buffer && size > 0) throw CInvalidArgException();
}

CMemFile::~CMemFile() { Release(); }

BOOL CMemFile::Open(const char* path, UINT, CFileException* error) {
  if (error) *error = CFileException(CFileException::genericException, -1, path);
  return FALSE;
}

UINT CMemFile::Read(void* buffer, UINT count) {
  if (m_nPosition >= m_nFileSize || count == 0) return 0;
  const UINT n = std::min(count, m_nFileSize - m_nPosition);
  std::memcpy(buffer, m_pBuffer + m_nPosition, n);
  m_nPosition += n;
  return n;
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  const uint64_t endPos = static_cast<uint64_t>(m_nPosition) + count;
  if (endPos > m_nBufferSize) GrowFile(endPos);
  // A write after a seek beyond the end leaves zeros in the gap, not stale memory.
  if (m_nPosition > m_nFileSize) std::memset(m_pBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_pBuffer + m_nPosition, buffer, count);
  m_nPosition = static_cast<UINT>(endPos);
  m_nFileSize = std::max(m_nFileSize, m_nPosition);
}

void CMemFile::GrowFile(uint64_t newLength) {
  if (m_nGrowBytes == 0 || newLength > kMaxMemFile) throw CMemoryException();
  // Whole steps of growBytes, at least doubling, so that many small writes stay linear.
  uint64_t size = (newLength + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
  size = std::min(std::max(size, 2 * static_cast<uint64_t>(m_nBufferSize)), kMaxMemFile);
  BYTE* grown = static_cast<BYTE*>(KQAllocBytes(size));
  if (m_nFileSize > 0) std::memcpy(grown, m_pBuffer, m_nFileSize);
  if (m_bOwnsBuffer) KQFreeBytes(m_pBuffer);
  m_pBuffer = grown;
  m_nBufferSize = static_cast<UINT>(size);
  m_bOwnsBuffer = true;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base;
  switch (from) {
    case begin: base = 0; break;
    case current: base = m_nPosition; break;
    case end: base = m_nFileSize; break;
    default: throw ErrorOf(ERROR_INVALID_PARAMETER, m_strFileName);
  }
  // base is below 2^32, so the sum cannot overflow unless offset is near the extremes.
  if (offset > static_cast<LONGLONG>(kMaxMemFile) || offset < -static_cast<LONGLONG>(kMaxMemFile) ||
      base + offset < 0 || base + offset > static_cast<LONGLONG>(kMaxMemFile)) {
    throw ErrorOf(ERROR_NEGATIVE_SEEK, m_strFileName);
  }
  m_nPosition = static_cast<UINT>(base + offset);
  return m_nPosition;
}

void CMemFile::Release() {
  if (m_bOwnsBuffer) KQFreeBytes(m_pBuffer);
  m_pBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bOwnsBuffer = true;
}

void CMemFile::Close() { Release(); }

BYTE* CMemFile::Detach() {
  BYTE* contents = m_pBuffer;
  m_pBuffer = nullptr;
  m_bOwnsBuffer = true;
  Release();
  return contents;
}
