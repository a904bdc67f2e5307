/*
 * Carries a host failure to callers in two steps: an errno value becomes a Windows error code, and
 * that code can then become a CFileException cause. Both steps are plain lookups with a general
 * fallback, and several inputs share one result, so neither can be reversed. The last error is the
 * only state touched, and only by the helper that reports failure by result.
 */
#include "platform/OsError.h"

#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/WinError.h>

#include <cerrno>

// Pass errno before another call can change it. ENOENT always means a missing file here;
// CreateDirectoryA, where it means a missing parent, picks the path error itself.
DWORD KQWin32ErrorOf(int hostErrno) {
  switch (hostErrno) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EIO: return ERROR_IO_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

// The argument is evaluated before SetLastError runs, so an errno read inside it is still the
// failed call's.
BOOL KQFailWith(DWORD win32Error) {
  SetLastError(win32Error);
  return FALSE;
}

// Causes are coarser than codes: EEXIST becomes ERROR_ALREADY_EXISTS and then accessDenied, while
// ENOTEMPTY becomes ERROR_DIR_NOT_EMPTY, which has no case and ends as genericException.
int KQFileCauseOf(DWORD win32Error) {
  switch (win32Error) {
    case ERROR_SUCCESS: return CFileException::none;
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE: return CFileException::badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return CFileException::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return CFileException::accessDenied;
    case ERROR_INVALID_HANDLE: return CFileException::invalidFile;
    case ERROR_SHARING_VIOLATION: return CFileException::sharingViolation;
    case ERROR_DISK_FULL: return CFileException::diskFull;
    case ERROR_NEGATIVE_SEEK: return CFileException::badSeek;
    case ERROR_HANDLE_EOF: return CFileException::endOfFile;
    case ERROR_IO_DEVICE: return CFileException::hardIO;
    default: return CFileException::genericException;
  }
}
