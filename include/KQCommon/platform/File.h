/// @file
/// Files of the class library: CFile over a host file, CMemFile over memory.
///
/// Paths are library texts (backslash form, optional drive) and reach the host through
/// KQHostPath (Module.h). Open reports failure by its result; every other failure of an open
/// file raises CFileException (a write is never silently short).
///
/// A file object is not synchronised: use one from one thread at a time. Unlike Windows there
/// is no sharing or locking between openers (the share modes are accepted and ignored), no text
/// translation, and no inheritance control beyond closing the descriptor in programs the
/// process starts (always). Running out of memory while mapping a path raises CMemoryException,
/// from Open too.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

class CFileException;

/// The class library's file over a host file descriptor. Reads and writes are unbuffered (each
/// call is one or more host calls); CArchive adds a buffer. Not copyable.
class KQ_API CFile {
 public:
  /// Open flags, combined with `|`: one access mode, optionally modeCreate (and modeNoTruncate);
  /// the other bits are accepted and change nothing.
  enum OpenFlags : UINT {
    modeRead = 0x0000,        ///< Read only (the default).
    modeWrite = 0x0001,       ///< Write only.
    modeReadWrite = 0x0002,   ///< Read and write. modeWrite | modeReadWrite together is invalid.
    shareCompat = 0x0000,     ///< Accepted, no effect (share modes do not exist on this host).
    shareExclusive = 0x0010,  ///< Accepted, no effect: other openers are not kept out.
    shareDenyWrite = 0x0020,  ///< Accepted, no effect.
    shareDenyRead = 0x0030,   ///< Accepted, no effect.
    shareDenyNone = 0x0040,   ///< Accepted, no effect.
    modeNoInherit = 0x0080,   ///< Accepted; every file is closed in programs the process starts anyway.
    modeCreate = 0x1000,      ///< Create, or truncate unless modeNoTruncate. A new file gets mode 0666 less the umask.
    modeNoTruncate = 0x2000,  ///< With modeCreate: keep an existing file as it is.
    typeText = 0x4000,        ///< No text translation exists: text and binary are the same.
    typeBinary = 0x8000       ///< Accepted, no effect (every file is binary).
  };
  /// Origins of Seek.
  enum SeekPosition : UINT {
    begin = 0,    ///< From the start of the file.
    current = 1,  ///< From the current position.
    end = 2       ///< From the end of the file.
  };

  /// A closed file; Open opens it.
  CFile();
  /// Opens at once and raises CFileException on failure.
  /// @param path a library text. @param flags as for Open.
  /// @throws CFileException with the cause, code and path Open would report.
  CFile(const char* path, UINT flags);
  CFile(const CFile&) = delete;             ///< Not copyable.
  CFile& operator=(const CFile&) = delete;  ///< Not copyable.
  /// Closes without raising (see Abort).
  virtual ~CFile();

  /// Opens an existing file, or creates one with modeCreate. On failure returns FALSE, fills
  /// *error when given and leaves the object closed. Opening a directory fails (accessDenied), and
  /// so does opening anything but a regular file for reading only (a pipe, a device), at once.
  ///
  /// A file this object had open is closed first (without raising). The position starts at 0.
  /// @param path a library text (mapped by KQHostPath); null or "" fails with
  ///        ERROR_PATH_NOT_FOUND (badPath).
  /// @param flags OpenFlags; an access mode of 3 fails with ERROR_INVALID_PARAMETER
  ///        (genericException).
  /// @param error when not null, receives the cause (CFileException::fileNotFound, badPath,
  ///        accessDenied, ...), the Windows code and the path on failure; untouched on success.
  /// @return TRUE when open. FALSE sets the last error too: ERROR_FILE_NOT_FOUND (the folder
  ///         exists, the file does not), ERROR_PATH_NOT_FOUND (a folder on the way is missing),
  ///         ERROR_ACCESS_DENIED, ERROR_TOO_MANY_OPEN_FILES, ERROR_WRITE_PROTECT, ... .
  /// @throws CMemoryException when memory runs out while mapping the path.
  virtual BOOL Open(const char* path, UINT flags, CFileException* error = nullptr);
  /// Reads up to `count` bytes at the current position into `buffer` and moves past them.
  /// @return bytes read; fewer than count only at the end of the file (0 there).
  /// @throws CFileException invalidFile on a closed file; the host's error (for example hardIO)
  ///         when the read fails.
  virtual UINT Read(void* buffer, UINT count);
  /// Writes all `count` bytes at the current position (extending the file as needed).
  /// @throws CFileException invalidFile on a closed file, diskFull when the space runs out (the
  ///         bytes written before it stay), invalidFile (ERROR_INVALID_HANDLE) on a file opened
  ///         for reading only, or the host's error. A write is never short without an exception.
  virtual void Write(const void* buffer, UINT count);
  /// Moves the position; a position beyond the end is allowed (a later write fills the gap with
  /// zeros).
  /// @param offset bytes, negative to move back. @param from begin, current or end.
  /// @return the new position from the start.
  /// @throws CFileException badSeek (ERROR_NEGATIVE_SEEK) for a position before the start,
  ///         genericException (ERROR_INVALID_PARAMETER) for another `from`, invalidFile on a
  ///         closed file; the host's error otherwise (a pipe cannot seek).
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  /// Seek(0, begin).
  void SeekToBegin() { Seek(0, begin); }
  /// Seek(0, end). @return the length of the file.
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  /// The file's length in bytes now. @throws CFileException invalidFile on a closed file.
  virtual ULONGLONG GetLength() const;
  /// The current position from the start. @throws CFileException invalidFile on a closed file.
  virtual ULONGLONG GetPosition() const;
  /// Commits the written data to the device (`fsync`); a device or pipe that cannot be
  /// synchronised is left as it is. @throws CFileException invalidFile on a closed file, or the
  /// host's error (for example hardIO, diskFull).
  virtual void Flush();
  /// Closes; raises CFileException when the final close fails. Closing a closed file does nothing.
  /// The file is closed in either case.
  virtual void Close();
  /// Closes without raising; a closed file stays closed.
  virtual void Abort();
  /// Whether a file is open.
  virtual BOOL IsOpen() const { return m_fd >= 0; }
  /// The library text the file was opened with ("" before the first Open; kept after Close).
  CString GetFilePath() const { return m_strFileName; }

 protected:
  /// Raises CFileException for the current errno of a failed operation on this file.
  [[noreturn]] KQ_HIDDEN void ThrowOsError() const;
  /// The library text of the last Open that succeeded, carried by this file's exceptions.
  CString m_strFileName;

 private:
  KQ_HIDDEN void CheckOpen() const;
  int m_fd = -1;
};

/// A file in memory. The bytes grow in steps of growBytes; an attached caller buffer with
/// growBytes 0 has a fixed size and writing past it raises CMemoryException. Attached memory stays
/// the caller's: growing an attached buffer moves the contents into a block of the file's own.
///
/// Sizes are 32-bit: the file never grows beyond 0xFFFFFFFF bytes. It is always open and has no
/// path; not synchronised.
class KQ_API CMemFile : public CFile {
 public:
  /// An empty file of its own that grows in steps of `growBytes` (at least doubling). With
  /// growBytes 0 it cannot grow: every write of one byte or more raises CMemoryException.
  explicit CMemFile(UINT growBytes = 1024);
  /// A file over `size` bytes of the caller's `buffer`, which must outlive the file (or its
  /// first growth). With growBytes 0 the file length is size (the buffer's contents); otherwise
  /// it starts empty.
  /// @throws CInvalidArgException for a null buffer with a size above 0.
  CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
  /// Releases a block of the file's own; an attached caller buffer is left alone.
  ~CMemFile() override;

  /// A memory file opens nothing: FALSE, and *error (when given) genericException with the code
  /// -1 and the path. The last error is not set.
  BOOL Open(const char* path, UINT flags, CFileException* error = nullptr) override;  // FALSE
  /// Copies up to `count` bytes from the position. @return bytes copied; 0 at or beyond the end.
  UINT Read(void* buffer, UINT count) override;
  /// Copies `count` bytes in at the position, growing the file as needed (zeros fill a gap left
  /// by a seek beyond the end).
  /// @throws CMemoryException when the file cannot grow (growBytes 0, beyond 0xFFFFFFFF bytes,
  ///         no memory); the file is then unchanged.
  void Write(const void* buffer, UINT count) override;
  /// Moves the position, which may pass the end (up to 0xFFFFFFFF).
  /// @return the new position.
  /// @throws CFileException badSeek for a position before 0 or beyond 0xFFFFFFFF,
  ///         genericException (ERROR_INVALID_PARAMETER) for another `from`.
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  /// The file's length in bytes.
  ULONGLONG GetLength() const override { return m_nFileSize; }
  /// The position.
  ULONGLONG GetPosition() const override { return m_nPosition; }
  /// Nothing to commit.
  void Flush() override {}
  /// Empties the file: a block of its own is released, an attached buffer let go (not freed),
  /// and length and position become 0. The file stays usable and grows a block of its own
  /// when written again (unless growBytes is 0).
  void Close() override;
  /// Same as Close; never raises.
  void Abort() override { Close(); }
  /// Always TRUE: a memory file is always open.
  BOOL IsOpen() const override { return TRUE; }

  /// Hands the contents to the caller and leaves the file empty. A block the file allocated
  /// itself comes from the library's allocator (release it with KQFreeBytes); an attached buffer
  /// that never grew is the caller's own.
  /// @return the start of the contents (GetLength() bytes before the call; the block may be
  ///         larger), or null when the file never had memory.
  BYTE* Detach();
  /// The file's bytes, GetLength() of them; null while the file has no memory. Valid until the
  /// next write, Close or Detach.
  const BYTE* GetBufferPtr() const { return m_pBuffer; }

 private:
  KQ_HIDDEN void GrowFile(uint64_t newLength);
  KQ_HIDDEN void Release();

  BYTE* m_pBuffer = nullptr;
  UINT m_nBufferSize = 0;
  UINT m_nFileSize = 0;
  UINT m_nPosition = 0;
  UINT m_nGrowBytes = 1024;
  bool m_bOwnsBuffer = true;
};
