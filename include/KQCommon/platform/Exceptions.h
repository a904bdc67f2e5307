/// @file
/// The class-library exceptions: thrown by value, caught by reference. The library raises no
/// others and catches none of these.
///
/// Unlike the class library, where exceptions are thrown as heap pointers and released with
/// Delete(), these are thrown as C++ values: catch them as `const CMemoryException&` (or any
/// base, down to `std::exception`), never as a pointer, and do not delete them. They carry no
/// message text beyond their class name (what()).
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

#include <exception>

/// Base of the class-library exceptions; a `std::exception`.
class KQ_API CException : public std::exception {
 public:
  /// "CException".
  const char* what() const noexcept override;
};

/// An allocation that could not be satisfied: the library's allocator (KQAllocBytes) refused a
/// block above 0xFFFFFFFF bytes or the host had no memory. Raised by every operation that
/// allocates, unless its documentation says it reports running out of memory by its result.
class KQ_API CMemoryException : public CException {
 public:
  /// "CMemoryException".
  const char* what() const noexcept override;
};

/// A string or array operation given an invalid position, length or size (CString, CArray).
class KQ_API CInvalidArgException : public CException {
 public:
  /// "CInvalidArgException".
  const char* what() const noexcept override;
};

/// A failed file operation. m_lOsError holds the Windows error code of the failure (for example
/// ERROR_DISK_FULL), -1 when there is none.
class KQ_API CFileException : public CException {
 public:
  /// Causes (m_cause), with the class library's numbers. The Windows code in m_lOsError gives
  /// the cause: ERROR_FILE_NOT_FOUND fileNotFound; ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME and
  /// ERROR_FILENAME_EXCED_RANGE badPath; ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT and
  /// ERROR_ALREADY_EXISTS accessDenied; ERROR_TOO_MANY_OPEN_FILES tooManyOpenFiles;
  /// ERROR_INVALID_HANDLE invalidFile; ERROR_SHARING_VIOLATION sharingViolation;
  /// ERROR_DISK_FULL diskFull; ERROR_NEGATIVE_SEEK badSeek; ERROR_HANDLE_EOF endOfFile;
  /// ERROR_IO_DEVICE hardIO; any other code genericException.
  enum {
    none = 0,              ///< No error.
    genericException = 1,  ///< An error without a closer cause.
    fileNotFound = 2,      ///< The file does not exist.
    badPath = 3,           ///< A folder on the way is missing, or the name is invalid or too long.
    tooManyOpenFiles = 4,  ///< No file descriptor left.
    accessDenied = 5,      ///< Permission denied, a read-only file system, a folder, or not a regular file.
    invalidFile = 6,       ///< The file is not open.
    removeCurrentDir = 7,  ///< Not raised by this library.
    directoryFull = 8,     ///< Not raised by this library.
    badSeek = 9,           ///< A seek before the start of the file.
    hardIO = 10,           ///< A hardware input/output error.
    sharingViolation = 11, ///< The file is busy.
    lockViolation = 12,    ///< Not raised by this library.
    diskFull = 13,         ///< No space left, a quota reached, or the file too large.
    endOfFile = 14         ///< The end of the file was reached.
  };

  /// An exception with this cause, Windows error code and file name (null: "").
  /// @throws CMemoryException when the name cannot be copied.
  explicit CFileException(int cause = none, LONG lOsError = -1, const char* fileName = nullptr);
  /// "CFileException".
  const char* what() const noexcept override;

  int m_cause;            ///< One of the causes above.
  LONG m_lOsError;        ///< Windows error code of the failure (WinError.h), -1 when there is none.
  CString m_strFileName;  ///< The file's path as the caller gave it (a library text); "" when unknown.
};

/// A failed archive operation; m_strFileName is the path of the archive's file.
class KQ_API CArchiveException : public CException {
 public:
  /// Causes (m_cause), with the class library's numbers. The archive raises readOnly, endOfFile,
  /// writeOnly and genericException; a failure of the file underneath comes as CFileException
  /// instead.
  enum {
    none = 0,              ///< No error.
    genericException = 1,  ///< An operation on an archive that was closed or aborted.
    readOnly = 2,          ///< Storing into a loading archive.
    endOfFile = 3,         ///< The data ended inside a value.
    writeOnly = 4,         ///< Loading from a storing archive.
    badIndex = 5,          ///< Not raised by this library.
    badClass = 6,          ///< Not raised by this library.
    badSchema = 7          ///< Not raised by this library.
  };

  /// An exception with this cause and file name (null: "").
  /// @throws CMemoryException when the name cannot be copied.
  explicit CArchiveException(int cause = none, const char* fileName = nullptr);
  /// "CArchiveException".
  const char* what() const noexcept override;

  int m_cause;            ///< One of the causes above.
  CString m_strFileName;  ///< The archive's file path (CArchive::m_strFileName); "" when it has none.
};
