// The file-system queries and directory creation, through the one host-path mapping.
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/WinError.h>

#include "platform/OsError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The host path of a library text, for the services that report by their result: false, with
// ERROR_NOT_ENOUGH_MEMORY, when memory runs out.
bool HostPathOf(const char* path, CString& host) {
  try {
    host = KQHostPath(path);
    return true;
  } catch (const CMemoryException&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
}

}  // namespace

int _access(const char* path, int mode) {
  if (!path || (mode & ~6) != 0) {
    errno = EINVAL;
    return -1;
  }
  const int how = mode == 0 ? F_OK : ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
  CString host;
  if (!HostPathOf(path, host)) {
    errno = ENOMEM;
    return -1;
  }
  return access(host.GetString(), how) == 0 ? 0 : -1;
}

// A new folder gets the process's default permissions (its umask); there are no security
// descriptors to apply.
BOOL CreateDirectoryA(const char* path, void* /*securityAttributes*/) {
  if (!path) return KQFailWith(ERROR_INVALID_PARAMETER);
  if (!*path) return KQFailWith(ERROR_PATH_NOT_FOUND);
  CString host;
  if (!HostPathOf(path, host)) return FALSE;
  if (mkdir(host.GetString(), 0777) == 0) return TRUE;
  const int err = errno;
  return KQFailWith(err == ENOENT ? ERROR_PATH_NOT_FOUND : KQWin32ErrorOf(err));
}

DWORD GetFileAttributesA(const char* path) {
  struct stat st;
  CString host;
  if (!HostPathOf(path, host)) return INVALID_FILE_ATTRIBUTES;
  if (!path || !*path || stat(host.GetString(), &st) != 0) {
    SetLastError(path && *path ? KQWin32ErrorOf(errno) : ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return access(host.GetString(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}
