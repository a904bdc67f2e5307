// The path table's internal pieces: the live table, the root directory and the default table.
#pragma once

#include <KQCommon/paths/KQPath.h>
#include <KQCommon/platform/Collections.h>
#include <KQCommon/platform/CString.h>

// One live entry: a kind (any number) and its absolute directory.
struct KQPathEntry {
  int m_nKind;
  CString m_strPath;
};

// The ordered list of entries, each owned by the list. Entries stay where they are while others
// are added, so a path text handed out stays valid until its own entry changes.
class KQPathTable {
 public:
  KQPathTable() = default;
  KQPathTable(const KQPathTable&) = delete;
  KQPathTable& operator=(const KQPathTable&) = delete;
  ~KQPathTable() { RemoveAll(); }

  INT_PTR GetCount() const { return m_entries.GetSize(); }
  const KQPathEntry& GetAt(INT_PTR index) const { return *m_entries.GetAt(index); }
  // The first entry of the kind, or null.
  KQPathEntry* Find(int kind) const;
  void Add(int kind, const CString& path);
  void RemoveAll();

 private:
  CArray<KQPathEntry*, KQPathEntry*> m_entries;
};

// A kind's location relative to the root.
struct KQDefaultPathEntry {
  KQPathType kind;
  const char* relative;
};

constexpr int kDefaultPathCount = 28;
// The defaults in their fixed order: the order of a newly written data file and of the walk of
// KQSetProductionPath.
extern const KQDefaultPathEntry kDefaultPathTable[kDefaultPathCount];

// The default of the kind, or null.
const KQDefaultPathEntry* FindDefaultPath(int kind);
// The root, a backslash and the default's relative path; nothing is created.
CString DefaultAbsolutePath(const KQDefaultPathEntry& entry);
// The root becomes the module file name cut before its last backslash; a name without a
// backslash leaves it as it is.
void SetPathRootFromModuleFileName(const char* moduleFileName);

// Static objects of the library (common/StaticObjects.cpp): the live table, empty at load, and
// the root directory, "c:\" at load.
extern KQPathTable g_pathTable;
extern CString g_pathRoot;
