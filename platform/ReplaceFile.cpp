#include "platform/ReplaceFile.h"

#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/WinError.h>

#include "platform/OsError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<unsigned> g_temporaryCounter{0};

// The file a host path names, through any symbolic links; the path itself when it names nothing.
KQText ResolvedTarget(const KQText& host) {
  struct stat st;
  if (lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host;
  char* resolved = realpath(host.c_str(), nullptr);
  if (!resolved) return host;  // a dangling link: the link itself is replaced
  return KQTextOfHostBlock(resolved);
}

}  // namespace

KQReplacementFile::~KQReplacementFile() { Remove(); }

void KQReplacementFile::Remove() {
  if (!m_pending) return;
  unlink(m_hostTemporary.c_str());
  m_pending = false;
}

BOOL KQReplacementFile::Create(const char* target) {
  Remove();
  if (!target || !*target) return KQFailWith(ERROR_PATH_NOT_FOUND);
  const CString host = KQHostPath(target);
  m_hostTarget = ResolvedTarget(KQText(host.GetString()));
  const size_t slash = m_hostTarget.rfind('/');
  m_hostFolder = slash == KQText::npos ? KQText(".")
                 : slash == 0           ? KQText("/")
                                        : m_hostTarget.substr(0, slash);

  struct stat st;
  mode_t mode = 0;
  bool replacing = false;
  if (stat(m_hostTarget.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return KQFailWith(ERROR_ACCESS_DENIED);
    if (access(m_hostTarget.c_str(), W_OK) != 0) return KQFailWith(KQWin32ErrorOf(errno));
    mode = st.st_mode & 07777;
    replacing = true;
  }

  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".~%ld-%u", static_cast<long>(getpid()),
                  g_temporaryCounter.fetch_add(1));
    KQText temporary = m_hostTarget + suffix;
    // Created here, with the umask applied as for any new file; never an existing one.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return KQFailWith(KQWin32ErrorOf(errno));
    }
    m_hostTemporary.swap(temporary);
    m_pending = true;
    const bool keptMode = !replacing || fchmod(fd, mode) == 0;
    const int closeErr = close(fd) == 0 ? 0 : errno;
    if (!keptMode || closeErr != 0) {
      const int err = keptMode ? closeErr : EPERM;
      Remove();
      return KQFailWith(KQWin32ErrorOf(err));
    }
    m_temporary = KQLibraryPath(m_hostTemporary.c_str());
    return TRUE;
  }
  return KQFailWith(ERROR_FILE_EXISTS);
}

BOOL KQReplacementFile::Commit() {
  if (!m_pending) return KQFailWith(ERROR_INVALID_HANDLE);
  if (rename(m_hostTemporary.c_str(), m_hostTarget.c_str()) != 0) {
    const DWORD error = KQWin32ErrorOf(errno);
    Remove();
    return KQFailWith(error);
  }
  m_pending = false;
  // The new name reaches the device with the folder; a folder that cannot be synchronised
  // still holds the new file. Nothing here may raise: the target is replaced already.
  const int dir = open(m_hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return TRUE;
}
