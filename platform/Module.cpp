// Module lookup: the library's own module, module file names in the library's path form, and
// the instance handle the library entry records.
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/WinError.h>

#include "platform/Containers.h"
#include "platform/LibraryInstance.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

HINSTANCE g_libraryInstance = nullptr;

// A file name relative to the current directory made absolute, without resolving links.
KQText Absolute(KQText name) {
  if (name.empty() || name[0] == '/') return name;
  char* cwd = getcwd(nullptr, 0);  // however long it is
  if (!cwd) {
    if (errno == ENOMEM) throw CMemoryException();
    return name;
  }
  KQText path = KQTextOfHostBlock(cwd);
  if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  path += '/';
  path += name;
  return path;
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

}  // namespace

void KQRecordLibraryInstance(HINSTANCE instance) { g_libraryInstance = instance; }

HINSTANCE KQLibraryInstance() { return g_libraryInstance; }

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
