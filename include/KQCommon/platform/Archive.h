// The archive of the class library: a buffered, one-direction byte stream over an open CFile.
// Scalars are stored as their little-endian bytes with no gaps. Every operation checks the
// direction first: storing into a loading archive raises CArchiveException::readOnly, loading
// from a storing archive CArchiveException::writeOnly; a scalar or string that the data ends
// inside raises CArchiveException::endOfFile. Each carries the file's path.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

class CFile;

static_assert(sizeof(int) == 4 && sizeof(LONG) == 4, "LONG is int, DWORD is UINT: one overload each");

class KQ_API CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

  // buf, when given, is a caller buffer of bufSize bytes used instead of an own one.
  CArchive(CFile* file, UINT mode, int bufSize = 4096, void* buf = nullptr);
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;
  // An archive that was not closed is closed (unless bNoFlushOnDelete): a storing one writes what
  // is buffered. A failure there cannot be reported, so call Close to see it.
  ~CArchive();

  BOOL IsStoring() const { return !m_bLoading; }
  BOOL IsLoading() const { return m_bLoading; }
  CFile* GetFile() const { return m_pFile; }

  // Bytes delivered; fewer than count only at the end of the data.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  // Storing: writes the buffered bytes to the file. Loading: puts the file's position back to
  // the first byte not yet delivered.
  void Flush();
  // Flushes and detaches from the file (the file stays open).
  void Close();
  // Detaches without writing what is buffered.
  void Abort();

  CArchive& operator<<(BYTE v) { return Put(&v, sizeof v); }
  CArchive& operator<<(char v) { return Put(&v, sizeof v); }
  CArchive& operator<<(bool v) { return *this << static_cast<BYTE>(v ? 1 : 0); }
  CArchive& operator<<(WORD v) { return Put(&v, sizeof v); }
  CArchive& operator<<(short v) { return Put(&v, sizeof v); }
  CArchive& operator<<(int v) { return Put(&v, sizeof v); }
  CArchive& operator<<(UINT v) { return Put(&v, sizeof v); }
  CArchive& operator<<(LONGLONG v) { return Put(&v, sizeof v); }
  CArchive& operator<<(ULONGLONG v) { return Put(&v, sizeof v); }
  CArchive& operator<<(float v) { return Put(&v, sizeof v); }
  CArchive& operator<<(double v) { return Put(&v, sizeof v); }
  // The counted form: L < 255 one byte; L < 65534 0xFF and a 16-bit L; otherwise 0xFF, 0xFFFF
  // and a 32-bit L; then the bytes without a terminator.
  CArchive& operator<<(const CString& s);
  CArchive& operator<<(const char* s) { return *this << CString(s); }

  CArchive& operator>>(BYTE& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(char& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(bool& v);
  CArchive& operator>>(WORD& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(short& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(int& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(UINT& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(LONGLONG& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(ULONGLONG& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(float& v) { return Get(&v, sizeof v); }
  CArchive& operator>>(double& v) { return Get(&v, sizeof v); }
  // Also accepts the wide form (0xFF, 0xFFFE, a counted length in UTF-16 units, the units),
  // converted to the thread's ANSI code page. The string changes only when the whole value was
  // read.
  CArchive& operator>>(CString& s);

  CString m_strFileName;  // the file's path, carried by every exception of this archive

 private:
  // Scalars of at most 8 bytes: the host is little-endian, so a value's bytes are its archive
  // bytes. Called by the inline operators, so exported.
  CArchive& Put(const void* bytes, UINT count);
  CArchive& Get(void* bytes, UINT count);
  KQ_HIDDEN void CheckStoring() const;
  KQ_HIDDEN void CheckLoading() const;
  [[noreturn]] KQ_HIDDEN void Throw(int cause) const;
  KQ_HIDDEN UINT ReadStringLength(bool& wide);
  KQ_HIDDEN void FillBuffer();

  CFile* m_pFile;
  bool m_bLoading;
  bool m_bNoFlushOnDelete;
  bool m_bOwnsBuffer;
  BYTE* m_pBuf;
  UINT m_nBufSize;
  UINT m_nBufPos = 0;  // next byte to deliver (loading) or to fill (storing)
  UINT m_nBufEnd = 0;  // loading: bytes in the buffer
};
