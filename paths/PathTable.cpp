// The live path table, the default table and the lookups on them.
#include "paths/PathTable.h"

#include <KQCommon/paths/KQFileName.h>
#include <KQCommon/platform/Memory.h>
#include <KQCommon/platform/Module.h>

const KQDefaultPathEntry kDefaultPathTable[kDefaultPathCount] = {
    {KQPATH_DRIVE, "c:\\"},
    {KQPATH_ROOT, ""},
    {KQPATH_TEMP, "Temp"},
    {KQPATH_PLUGIN_MOTION, "Pluins\\Motion"},
    {KQPATH_PLUGIN_IMAGEFILE, "Pluins\\ImageFile"},
    {KQPATH_PLUGIN_MOVIE, "Pluins\\Movie"},
    {KQPATH_PLUGIN_HARDWARE, "Pluins\\Hardware"},
    {KQPATH_PLUGIN_RENDERER, "Pluins\\Renderer"},
    {KQPATH_PLUGIN_PLAYER, "Pluins\\Player"},
    {KQPATH_PLUGIN_OBJECT, "Pluins\\Object"},
    {KQPATH_PLUGIN_DICTIONARY, "Pluins\\Dictionary"},
    {KQPATH_INITFILE, "InitFile"},
    {KQPATH_PALETTE, "Pallette"},
    {KQPATH_PALETTE_TEXTURE, "Pallette\\Texture"},
    {KQPATH_PALETTE_MASK, "Pallette\\Mask"},
    {KQPATH_PALETTE_ALPHA, "Pallette\\Alpha"},
    {KQPATH_PALETTE_MATERIAL, "Pallette\\Material"},
    {KQPATH_PALETTE_TEMPLATE, "Pallette\\Template"},
    {KQPATH_PRODUCTION, "Production\\"},
    {KQPATH_PRODUCTION_DIALOG, "Production\\Dialog"},
    {KQPATH_PRODUCTION_SCROLL, "Production\\Scroll"},
    {KQPATH_PRODUCTION_IMAGE, "Production\\Image"},
    {KQPATH_PRODUCTION_TEXT, "Production\\Text"},
    {KQPATH_PRODUCTION_MOVIE, "Production\\Movie"},
    {KQPATH_PRODUCTION_TEMPLATE, "Production\\Template"},
    {KQPATH_PRODUCTION_PLAYTPL, "Production\\PlayTpl"},
    {KQPATH_PRODUCTION_SCHTPL, "Production\\SchTpl"},
    {KQPATH_PRODUCTION_PLAYTEMPLATE, "Production\\PlayTemplate"},
};

namespace {

// Creates the directory with every missing level when it is not there for reading and writing.
void CreateWhenInaccessible(const CString& path) {
  if (_access(path, 6) != 0) KQCreateDirectory(path, 0);
}

}  // namespace

KQPathEntry* KQPathTable::Find(int kind) const {
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
    if (m_entries.GetAt(i)->m_nKind == kind) return m_entries.GetAt(i);
  }
  return nullptr;
}

void KQPathTable::Add(int kind, const CString& path) {
  KQOwned<KQPathEntry> entry(KQNew<KQPathEntry>(KQPathEntry{kind, path}));
  m_entries.Add(entry.get());
  entry.release();
}

void KQPathTable::RemoveAll() {
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) KQDelete(m_entries.GetAt(i));
  m_entries.RemoveAll();
}

const KQDefaultPathEntry* FindDefaultPath(int kind) {
  for (const KQDefaultPathEntry& entry : kDefaultPathTable) {
    if (entry.kind == kind) return &entry;
  }
  return nullptr;
}

CString DefaultAbsolutePath(const KQDefaultPathEntry& entry) {
  return g_pathRoot + "\\" + entry.relative;
}

void SetPathRootFromModuleFileName(const char* moduleFileName) {
  const CString name(moduleFileName);
  const int separator = name.ReverseFind('\\');
  if (separator >= 0) g_pathRoot = name.Left(separator);
}

const char* KQGetPath(KQPathType kind) {
  const KQPathEntry* entry = g_pathTable.Find(kind);
  if (!entry) return nullptr;
  CreateWhenInaccessible(entry->m_strPath);
  return entry->m_strPath;
}

int KQSetPath(KQPathType kind, const char* path) {
  KQPathEntry* entry = g_pathTable.Find(kind);
  if (!entry) return 0;
  entry->m_strPath = path;
  return 1;
}

CString KQDefaultPath(KQPathType kind) {
  const KQDefaultPathEntry* entry = FindDefaultPath(kind);
  if (!entry) return CString();
  const CString path = DefaultAbsolutePath(*entry);
  CreateWhenInaccessible(path);
  return path;
}

CString KQGetLocalPath(const CString& base, KQPathType kind) {
  const KQDefaultPathEntry* entry = FindDefaultPath(kind);
  return base + "\\" + (entry ? entry->relative : "");
}

int KQSetProductionPath(const char* root) {
  CString production(root);
  production.TrimRight('\\');
  KQSetPath(KQPATH_PRODUCTION, production);

  const KQDefaultPathEntry* entry = FindDefaultPath(KQPATH_PRODUCTION);
  for (++entry; entry != kDefaultPathTable + kDefaultPathCount; ++entry) {
    CString path(entry->relative);
    path.Replace("Production", production);
    KQSetPath(entry->kind, path);
  }
  return 1;
}
