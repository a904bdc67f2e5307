// Module file names and the file-system services, all through the one host-path mapping.
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/WinError.h>

#include "platform/Containers.h"
#include "platform/OsError.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <KQCommon/platform/Exceptions.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Host folder of each drive; empty: the default "/".
struct DriveMap {
  std::mutex mutex;
  KQText folder[26];
};

DriveMap& Drives() {
  static DriveMap map;
  return map;
}

int DriveIndex(char c) {
  const int up = std::toupper(static_cast<unsigned char>(c));
  return up >= 'A' && up <= 'Z' ? up - 'A' : -1;
}

KQText Slashes(const char* text, char from, char to) {
  KQText s(text);
  for (char& c : s) {
    if (c == from) c = to;
  }
  return s;
}

// A file name relative to the current directory made absolute, without resolving links.
KQText Absolute(KQText name) {
  if (name.empty() || name[0] == '/') return name;
  char* cwd = getcwd(nullptr, 0);  // however long it is
  if (!cwd) {
    if (errno == ENOMEM) throw CMemoryException();
    return name;
  }
  struct Releaser {
    char* p;
    ~Releaser() { std::free(p); }
  } releaser{cwd};
  if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  return KQText(cwd) + "/" + name;
}

// The executable's path, however long; empty when the host does not tell.
KQText ExecutablePath() {
  KQText path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n <= 0) return KQText();
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(2 * path.size());  // it may have been cut: try a larger buffer
  }
}

// The loaded object whose mapping holds an address; the executable is the one without a name.
struct ModuleSearch {
  uintptr_t address = 0;
  bool found = false;
  bool isExecutable = false;
  KQText name;
};

int FindModule(dl_phdr_info* info, size_t, void* data) {
  ModuleSearch& search = *static_cast<ModuleSearch*>(data);
  const uintptr_t pageMask = ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    // The module handle is the start of the first mapped page, before the segment itself.
    if (search.address >= (start & pageMask) && search.address < start + ph.p_memsz) {
      search.found = true;
      search.name = info->dlpi_name ? info->dlpi_name : "";
      search.isExecutable = search.name.empty();
      return 1;
    }
  }
  return 0;
}

BOOL FailWith(DWORD error) {
  SetLastError(error);
  return FALSE;
}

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

CString KQHostPath(const char* libraryText) {
  if (!libraryText) return CString();
  const int drive = libraryText[0] && libraryText[1] == ':' ? DriveIndex(libraryText[0]) : -1;
  if (drive < 0) return CString(Slashes(libraryText, '\\', '/').c_str());

  KQText folder;
  {
    std::lock_guard<std::mutex> lock(Drives().mutex);
    folder = Drives().folder[drive];
  }
  if (folder.empty()) folder.assign(1, '/');
  const KQText rest = Slashes(libraryText + 2, '\\', '/');
  if (!rest.empty()) {
    const bool folderSlash = folder.back() == '/', restSlash = rest[0] == '/';
    if (folderSlash && restSlash) {
      folder.pop_back();
    } else if (!folderSlash && !restSlash) {
      folder += '/';
    }
  }
  return CString((folder + rest).c_str());
}

CString KQLibraryPath(const char* hostPath) {
  if (!hostPath) return CString();
  const KQText host(hostPath);
  int bestDrive = -1;
  size_t bestLength = 0;
  {
    std::lock_guard<std::mutex> lock(Drives().mutex);
    for (int d = 0; d < 26; ++d) {
      KQText folder = Drives().folder[d];
      if (folder.empty()) continue;
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      const bool inside = folder == "/" ? host[0] == '/'
                                        : host.compare(0, folder.size(), folder) == 0 &&
                                              (host.size() == folder.size() || host[folder.size()] == '/');
      if (inside && (bestDrive < 0 || folder.size() > bestLength)) {
        bestDrive = d;
        bestLength = folder == "/" ? 0 : folder.size();
      }
    }
  }
  if (bestDrive < 0) return CString(Slashes(hostPath, '/', '\\').c_str());
  const char prefix[3] = {static_cast<char>('A' + bestDrive), ':', 0};
  return CString(prefix) + Slashes(hostPath + bestLength, '/', '\\').c_str();
}

BOOL KQSetDriveMapping(char drive, const char* hostFolder) {
  const int d = DriveIndex(drive);
  if (d < 0) return FALSE;
  try {
    KQText folder(hostFolder ? hostFolder : "");
    std::lock_guard<std::mutex> lock(Drives().mutex);
    Drives().folder[d].swap(folder);
  } catch (const CMemoryException&) {
    return FailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}

HMODULE KQGetLibraryModule() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&KQGetLibraryModule), &info)) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

namespace {

DWORD ModuleFileNameOrRaise(HMODULE module, char* out, DWORD size) {
  KQText name;
  if (!module) {
    name = ExecutablePath();
  } else {
    ModuleSearch search;
    search.address = reinterpret_cast<uintptr_t>(module);
    dl_iterate_phdr(FindModule, &search);
    if (search.found) name = search.isExecutable ? ExecutablePath() : Absolute(search.name);
  }
  if (name.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const CString text = KQLibraryPath(name.c_str());
  const DWORD length = static_cast<DWORD>(text.GetLength());
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (length < size) {
    std::memcpy(out, text.GetString(), length + 1);
    return length;
  }
  std::memcpy(out, text.GetString(), size - 1);
  out[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size) {
  try {
    return ModuleFileNameOrRaise(module, out, size);
  } catch (const CMemoryException&) {
    if (out && size > 0) out[0] = '\0';
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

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
  if (!path) return FailWith(ERROR_INVALID_PARAMETER);
  if (!*path) return FailWith(ERROR_PATH_NOT_FOUND);
  CString host;
  if (!HostPathOf(path, host)) return FALSE;
  if (mkdir(host.GetString(), 0777) == 0) return TRUE;
  const int err = errno;
  return FailWith(err == ENOENT ? ERROR_PATH_NOT_FOUND : KQWin32ErrorOf(err));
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
