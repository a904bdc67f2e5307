// The one mapping between library texts and host paths, and the drives it maps.
#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/Module.h>
#include <KQCommon/platform/WinError.h>

#include "platform/Containers.h"
#include "platform/OsError.h"

#include <cctype>
#include <mutex>

namespace {

// Host folder of each drive; empty: the default "/".
struct DriveMap {
  // Guards folder: both path translators and the setter hold it for every access.
  std::mutex mutex;
  KQText folder[26];
};

// Built on first use, so a call made during another file's static initialisation still finds a
// constructed map.
DriveMap& Drives() {
  static DriveMap map;
  return map;
}

// Gives 0 to 25 for a letter of either case and -1 for anything else. The cast matters because
// toupper is undefined for negative char values.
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

}  // namespace

// With D mapped to "/data/", "D:\a.txt" splits into that folder and "/a.txt", and joins as
// "/data/a.txt". Without a drive letter only the slashes change, so a relative text stays
// relative.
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
    // The join must have exactly one slash: drop one when both sides bring it, add one when
    // neither does, as for "D:a.txt" under "/data".
    if (folderSlash && restSlash) {
      folder.pop_back();
    } else if (!folderSlash && !restSlash) {
      folder += '/';
    }
  }
  return CString((folder + rest).c_str());
}

// The longest mapped folder holding the path wins: with C on "/" and D on "/data", "/data/x"
// becomes "D:\x". "/database" stays on C, since a match must end at a slash or at the path's end.
// Drives without a mapping are skipped here.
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
        // Root counts as length 0 so that its slash stays in the remainder: "/tmp" gives "C:\tmp".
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
    // The text is allocated before the lock is taken, so running out of memory leaves the earlier
    // mapping intact. A null or empty folder restores the default.
    Drives().folder[d].swap(folder);
  } catch (const CMemoryException&) {
    return KQFailWith(ERROR_NOT_ENOUGH_MEMORY);
  }
  return TRUE;
}
