/*
 * Gives each exception a fixed what() text, its class name; the cause, the file name and, for file
 * errors, the system error code are kept in members, so handlers must look there for details.
 */
#include <KQCommon/platform/Exceptions.h>

const char* CException::what() const noexcept { return "CException"; }
const char* CMemoryException::what() const noexcept { return "CMemoryException"; }
const char* CInvalidArgException::what() const noexcept { return "CInvalidArgException"; }

CFileException::CFileException(int cause, LONG lOsError, const char* fileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(fileName) {}
const char* CFileException::what() const noexcept { return "CFileException"; }

CArchiveException::CArchiveException(int cause, const char* fileName)
    : m_cause(cause), m_strFileName(fileName) {}
const char* CArchiveException::what() const noexcept { return "CArchiveException"; }
