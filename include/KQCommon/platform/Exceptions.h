// The class-library exceptions: thrown by value, caught by reference. The library raises no
// others and catches none of these.
#pragma once

#include <KQCommon/platform/CString.h>
#include <KQCommon/platform/WinTypes.h>

#include <exception>

class KQ_API CException : public std::exception {
 public:
  const char* what() const noexcept override;
};

// An allocation that could not be satisfied.
class KQ_API CMemoryException : public CException {
 public:
  const char* what() const noexcept override;
};

// A string or array operation given an invalid position, length or size.
class KQ_API CInvalidArgException : public CException {
 public:
  const char* what() const noexcept override;
};

// A failed file operation. m_lOsError holds the Windows error code of the failure (for example
// ERROR_DISK_FULL), -1 when there is none.
class KQ_API CFileException : public CException {
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, const char* fileName = nullptr);
  const char* what() const noexcept override;

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

// A failed archive operation; m_strFileName is the path of the archive's file.
class KQ_API CArchiveException : public CException {
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,   // storing into a loading archive
    endOfFile = 3,  // the data ended inside a value
    writeOnly = 4,  // loading from a storing archive
    badIndex = 5,
    badClass = 6,
    badSchema = 7
  };

  explicit CArchiveException(int cause = none, const char* fileName = nullptr);
  const char* what() const noexcept override;

  int m_cause;
  CString m_strFileName;
};
