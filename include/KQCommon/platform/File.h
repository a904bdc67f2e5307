// Files of the class library: CFile over a host file, CMemFile over memory.
//
// Paths are library texts (backslash form, optional drive) and reach the host through
// KQHostPath (Module.h). Open reports failure by its result; every other failure of an open
// file raises CFileException (a write is never silently short).
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

class CFileException;

class KQ_API CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,  // the share modes are accepted and have no effect
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,      // create, or truncate unless modeNoTruncate
    modeNoTruncate = 0x2000,  // with modeCreate: keep an existing file as it is
    typeText = 0x4000,        // no text translation exists: text and binary are the same
    typeBinary = 0x8000
  };
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

  CFile();
  // Opens at once and raises CFileException on failure.
  CFile(const char* path, UINT flags);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();  // closes without raising

  // Opens an existing file, or creates one with modeCreate. On failure returns FALSE, fills
  // *error when given and leaves the object closed. Opening a directory fails (accessDenied), and
  // so does opening anything but a regular file for reading only (a pipe, a device), at once.
  virtual BOOL Open(const char* path, UINT flags, CFileException* error = nullptr);
  // Bytes read; fewer than count only at the end of the file.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  // New position from the start; a position before the start raises badSeek.
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  // Commits the written data to the device.
  virtual void Flush();
  // Closes; raises CFileException when the final close fails. Closing a closed file does nothing.
  virtual void Close();
  // Closes without raising.
  virtual void Abort();
  virtual BOOL IsOpen() const { return m_fd >= 0; }
  // The library text the file was opened with.
  CString GetFilePath() const { return m_strFileName; }

 protected:
  // Raises CFileException for the current errno of a failed operation on this file.
  [[noreturn]] KQ_HIDDEN void ThrowOsError() const;
  CString m_strFileName;

 private:
  KQ_HIDDEN void CheckOpen() const;
  int m_fd = -1;
};

// A file in memory. The bytes grow in steps of growBytes; an attached caller buffer with
// growBytes 0 has a fixed size and writing past it raises CMemoryException. Attached memory stays
// the caller's: growing an attached buffer moves the contents into a block of the file's own.
class KQ_API CMemFile : public CFile {
 public:
  explicit CMemFile(UINT growBytes = 1024);
  // With growBytes 0 the file length is size (the buffer's contents); otherwise it starts empty.
  CMemFile(BYTE* buffer, UINT size, UINT growBytes = 0);
  ~CMemFile() override;

  BOOL Open(const char* path, UINT flags, CFileException* error = nullptr) override;  // FALSE
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetLength() const override { return m_nFileSize; }
  ULONGLONG GetPosition() const override { return m_nPosition; }
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }
  BOOL IsOpen() const override { return TRUE; }

  // Hands the contents to the caller and leaves the file empty. A block the file allocated
  // itself comes from the library's allocator (release it with KQFreeBytes); an attached buffer
  // that never grew is the caller's own.
  BYTE* Detach();
  // The file's bytes, GetLength() of them.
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
