// Loading and saving the path table.
#include "paths/PathPersistence.h"

#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/File.h>
#include <KQCommon/platform/Module.h>

#include "platform/LibraryInstance.h"
#include "platform/ReplaceFile.h"

#include <cstring>

namespace {

// The file name of the module that the library entry recorded, in the library's path form,
// however long it is.
CString LibraryModuleFileName() {
  const HMODULE module = KQLibraryInstance();
  CString name;
  for (DWORD size = 260;; size *= 2) {
    const DWORD length = GetModuleFileNameA(module, name.GetBuffer(static_cast<int>(size)), size);
    if (length < size) {
      name.ReleaseBuffer(static_cast<int>(length));
      return name;
    }
  }
}

}  // namespace

void LoadPathEntries(CArchive& archive, KQPathTable& table) {
  int count = 0;
  archive >> count;
  for (int i = 0; i < count; ++i) {
    int kind = 0;
    CString path;
    archive >> kind >> path;
    table.Add(kind, path);
  }
}

void StorePathEntries(CArchive& archive, const KQPathTable& table) {
  if (table.GetCount() == 0) {
    archive << kDefaultPathCount;
    for (const KQDefaultPathEntry& entry : kDefaultPathTable) {
      archive << static_cast<int>(entry.kind) << DefaultAbsolutePath(entry);
    }
    return;
  }
  archive << static_cast<int>(table.GetCount());
  for (INT_PTR i = 0; i < table.GetCount(); ++i) {
    archive << table.GetAt(i).m_nKind << table.GetAt(i).m_strPath;
  }
}

CString PathDataFileLocation() { return KQDefaultPath(KQPATH_INITFILE) + "\\KQPath.Dat"; }

int InitPathTableFor(const char* moduleFileName) {
  KQReleasePath(0);
  // Without the library's folder there is no installation to load: the load-time root would
  // aim the table, and the data file, at the top of the host.
  if (!moduleFileName || !std::strchr(moduleFileName, '\\')) return 0;
  SetPathRootFromModuleFileName(moduleFileName);
  const CString location = PathDataFileLocation();
  CFile file;
  if (!file.Open(location, CFile::modeRead)) {
    // Defaults are written only on a first start: a data file that exists but cannot be read
    // holds the operator's paths and is never replaced.
    if (_access(location, 0) == 0) return 0;
    KQSavePath();
    if (!file.Open(location, CFile::modeRead)) return 0;
  }
  CArchive archive(&file, CArchive::load);
  LoadPathEntries(archive, g_pathTable);
  archive.Close();
  file.Close();
  return 1;
}

int KQInitPath(int) { return InitPathTableFor(LibraryModuleFileName()); }

// The table goes to a new file that replaces the data file only once it is written and closed
// in full: a failed save (a full disk, an allocation) raises and leaves the earlier file, or none
// on a first start, as it was, so the next start still reads a whole table.
int KQSavePath() {
  const CString location = PathDataFileLocation();
  KQReplacementFile replacement;
  if (!replacement.Create(location)) return 0;
  CFile file;
  if (!file.Open(replacement.GetTemporaryPath(), CFile::modeCreate | CFile::modeWrite)) return 0;
  // A failed write raises out of here; the archive must then not try to write again as it goes.
  CArchive archive(&file, CArchive::store | CArchive::bNoFlushOnDelete);
  StorePathEntries(archive, g_pathTable);
  archive.Close();
  file.Flush();
  file.Close();
  return replacement.Commit() ? 1 : 0;
}

void KQReleasePath(int save) {
  if (save) KQSavePath();
  g_pathTable.RemoveAll();
}
