// Loads a path data file from arbitrary bytes. Loading must either finish or stop with the
// archive's end-of-data error, and whatever was loaded must store and load back unchanged.
#include "paths/PathPersistence.h"

#include <KQCommon/platform/Exceptions.h>
#include <KQCommon/platform/File.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  std::vector<BYTE> bytes(data, data + size);
  KQPathTable loaded;
  try {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive archive(&file, CArchive::load);
    LoadPathEntries(archive, loaded);
  } catch (const CArchiveException& e) {
    if (e.m_cause != CArchiveException::endOfFile) std::abort();
  }
  if (loaded.GetCount() == 0) return 0;  // an empty table stores the defaults instead

  CMemFile stored;
  {
    CArchive archive(&stored, CArchive::store);
    StorePathEntries(archive, loaded);
    archive.Close();
  }
  stored.SeekToBegin();
  KQPathTable reloaded;
  CArchive archive(&stored, CArchive::load);
  LoadPathEntries(archive, reloaded);
  if (reloaded.GetCount() != loaded.GetCount()) std::abort();
  for (INT_PTR i = 0; i < loaded.GetCount(); ++i) {
    if (reloaded.GetAt(i).m_nKind != loaded.GetAt(i).m_nKind ||
        reloaded.GetAt(i).m_strPath != loaded.GetAt(i).m_strPath) {
      std::abort();
    }
  }
  return 0;
}
