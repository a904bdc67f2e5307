/// @file
/// The archive of the class library: a buffered, one-direction byte stream over an open CFile.
/// Scalars are stored as their little-endian bytes with no gaps. Every operation checks the
/// direction first: storing into a loading archive raises CArchiveException::readOnly, loading
/// from a storing archive CArchiveException::writeOnly; a scalar or string that the data ends
/// inside raises CArchiveException::endOfFile. Each carries the file's path.
///
/// Any operation after Close or Abort raises CArchiveException::genericException. A failure of
/// the file underneath (a full disk, an I/O error) passes on as the file's CFileException, and
/// running out of memory as CMemoryException. Unlike the class library there is no object
/// serialisation (no CObject, class records or schemas) and no map of stored objects: the
/// archive moves scalars, byte blocks and counted strings only. An archive is not synchronised;
/// use it and its file from one thread at a time.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

class CFile;

// One operator per width: LONG and int, and DWORD and UINT, are the same types here.
static_assert(sizeof(int) == 4 && sizeof(LONG) == 4, "LONG is int, DWORD is UINT: one overload each");

/// The class library's archive: stores into or loads from an open CFile through a buffer, in one
/// direction chosen at construction. Not copyable. The file must stay open while the archive
/// is attached and is never closed by it.
class KQ_API CArchive {
 public:
  /// Modes of the constructor, combined with `|`.
  enum Mode : UINT {
    store = 0,            ///< Storing: values go to the file.
    load = 1,             ///< Loading: values come from the file.
    bNoFlushOnDelete = 2  ///< The destructor does not close (and so does not write what is buffered).
  };

  /// buf, when given, is a caller buffer of bufSize bytes used instead of an own one.
  /// @param file the open file; the archive keeps the pointer, not the file.
  /// @param mode store or load, optionally | bNoFlushOnDelete.
  /// @param bufSize buffer size in bytes; an own buffer is at least 128 bytes (smaller sizes are
  ///        raised to 128).
  /// @param buf a caller buffer of bufSize bytes (at least 128) that must outlive the archive,
  ///        or null for an own buffer from the library's allocator.
  /// @throws CInvalidArgException for a null file or a caller buffer below 128 bytes;
  ///         CMemoryException when the own buffer cannot be had.
  CArchive(CFile* file, UINT mode, int bufSize = 4096, void* buf = nullptr);
  CArchive(const CArchive&) = delete;             ///< Not copyable.
  CArchive& operator=(const CArchive&) = delete;  ///< Not copyable.
  /// An archive that was not closed is closed (unless bNoFlushOnDelete): a storing one writes what
  /// is buffered. A failure there cannot be reported, so call Close to see it.
  ~CArchive();

  /// TRUE for a storing archive (also after Close).
  BOOL IsStoring() const { return !m_bLoading; }
  /// TRUE for a loading archive (also after Close).
  BOOL IsLoading() const { return m_bLoading; }
  /// The file, or null after Close or Abort.
  CFile* GetFile() const { return m_pFile; }

  /// Loads up to `count` bytes into `buffer`. Bytes delivered; fewer than count only at the end
  /// of the data (no exception: use the operators where a short value is an error).
  /// @throws CArchiveException writeOnly on a storing archive, genericException after Close;
  ///         the file's CFileException when a read fails.
  UINT Read(void* buffer, UINT count);
  /// Stores `count` bytes of `buffer` (large blocks go straight to the file).
  /// @throws CArchiveException readOnly on a loading archive, genericException after Close; the
  ///         file's CFileException when a write of the buffer fails.
  void Write(const void* buffer, UINT count);
  /// Storing: writes the buffered bytes to the file (without asking the file to commit them to
  /// the device: see CFile::Flush). Loading: puts the file's position back to the first byte not
  /// yet delivered, so the file may be read on from there. After Close it does nothing.
  /// @throws CFileException of the file when its write or seek fails.
  void Flush();
  /// Flushes and detaches from the file (the file stays open). Closing a closed archive does
  /// nothing. @throws CFileException of the file when the final write fails (the archive is then
  /// still attached, its buffer emptied; Abort detaches it).
  void Close();
  /// Detaches without writing what is buffered; never raises.
  void Abort();

  /// @name Storing scalars
  /// Each stores the value's little-endian bytes: 1 byte for BYTE, char and bool (0 or 1),
  /// 2 for WORD and short, 4 for int (also LONG), UINT (also DWORD) and float, 8 for LONGLONG,
  /// ULONGLONG and double (IEEE 754). Each raises CArchiveException readOnly on a loading
  /// archive, genericException after Close, and passes on the file's CFileException.
  ///@{
  CArchive& operator<<(BYTE v) { return Put(&v, sizeof v); }  ///< Stores 1 byte.
  CArchive& operator<<(char v) { return Put(&v, sizeof v); }  ///< Stores 1 byte.
  CArchive& operator<<(bool v) { return *this << static_cast<BYTE>(v ? 1 : 0); }  ///< Stores 1 byte, 0 or 1.
  CArchive& operator<<(WORD v) { return Put(&v, sizeof v); }  ///< Stores 2 bytes.
  CArchive& operator<<(short v) { return Put(&v, sizeof v); }  ///< Stores 2 bytes.
  CArchive& operator<<(int v) { return Put(&v, sizeof v); }  ///< Stores 4 bytes (also LONG).
  CArchive& operator<<(UINT v) { return Put(&v, sizeof v); }  ///< Stores 4 bytes (also DWORD).
  CArchive& operator<<(LONGLONG v) { return Put(&v, sizeof v); }  ///< Stores 8 bytes.
  CArchive& operator<<(ULONGLONG v) { return Put(&v, sizeof v); }  ///< Stores 8 bytes.
  CArchive& operator<<(float v) { return Put(&v, sizeof v); }  ///< Stores 4 bytes, IEEE 754 single.
  CArchive& operator<<(double v) { return Put(&v, sizeof v); }  ///< Stores 8 bytes, IEEE 754 double.
  ///@}
  /// The counted form: L < 255 one byte; L < 65534 0xFF and a 16-bit L; otherwise 0xFF, 0xFFFF
  /// and a 32-bit L; then the bytes without a terminator.
  ///
  /// L is the byte length; the bytes are stored as they are (the wide form is never written).
  /// Failures as for the scalars.
  CArchive& operator<<(const CString& s);
  /// Stores a zero-terminated text (null: "") in the counted form.
  /// @throws CMemoryException when memory runs out, and as for the scalars.
  CArchive& operator<<(const char* s) { return *this << CString(s); }

  /// @name Loading scalars
  /// Each loads the bytes the matching storing operator writes. When the data ends inside the
  /// value it raises CArchiveException endOfFile and the variable keeps its previous value (the
  /// bytes that were there are consumed). Each raises CArchiveException writeOnly on a storing
  /// archive, genericException after Close, and passes on the file's CFileException.
  ///@{
  CArchive& operator>>(BYTE& v) { return Get(&v, sizeof v); }  ///< Loads 1 byte.
  CArchive& operator>>(char& v) { return Get(&v, sizeof v); }  ///< Loads 1 byte.
  /// Loads 1 byte; any non-zero byte is true.
  CArchive& operator>>(bool& v);
  CArchive& operator>>(WORD& v) { return Get(&v, sizeof v); }  ///< Loads 2 bytes.
  CArchive& operator>>(short& v) { return Get(&v, sizeof v); }  ///< Loads 2 bytes.
  CArchive& operator>>(int& v) { return Get(&v, sizeof v); }  ///< Loads 4 bytes (also LONG).
  CArchive& operator>>(UINT& v) { return Get(&v, sizeof v); }  ///< Loads 4 bytes (also DWORD).
  CArchive& operator>>(LONGLONG& v) { return Get(&v, sizeof v); }  ///< Loads 8 bytes.
  CArchive& operator>>(ULONGLONG& v) { return Get(&v, sizeof v); }  ///< Loads 8 bytes.
  CArchive& operator>>(float& v) { return Get(&v, sizeof v); }  ///< Loads 4 bytes, IEEE 754 single.
  CArchive& operator>>(double& v) { return Get(&v, sizeof v); }  ///< Loads 8 bytes, IEEE 754 double.
  ///@}
  /// Loads a string in the counted form.
  ///
  /// Also accepts the wide form (0xFF, 0xFFFE, a counted length in UTF-16 units, the units),
  /// converted to the thread's ANSI code page. The string changes only when the whole value was
  /// read.
  ///
  /// The bytes of the byte form are taken as they are. A declared length beyond the data fails
  /// at the end of the data, without reserving the declared size first.
  /// @throws CArchiveException endOfFile when the data ends inside the length or the text;
  ///         CMemoryException when memory runs out or the length passes 2^31 - 1; otherwise as
  ///         for the scalars.
  CArchive& operator>>(CString& s);

  CString m_strFileName;  ///< The file's path (CFile::GetFilePath at construction), carried by every exception of this archive.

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
