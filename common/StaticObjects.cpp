// The library's process-wide static objects. They live in this one translation unit so that
// they are constructed at load in exactly this order and destroyed at unload in the reverse:
//   1. the list of compression drivers                  (sound)
//   2. the sound device holder CDSoundWave::m_dsManager  (sound)
//   3. the path table                                    (paths)
//   4. the root directory of the path table, "c:\"       (paths)
//   5. the holder of the row partitioner shared by the parallel blits, created on first use
//      and released at unload before the four objects above  (compose)
//   6. the library entry: process attach after the objects above exist, process detach
//      before any of them is destroyed                    (common)
// Each subsystem defines its object here, in its place, and declares it in its own header.

#include "compose/RowPartitioner.h"
#include "paths/PathTable.h"
#include "platform/LibraryInstance.h"
#include "sound/ACMDriverList.h"

#include <KQCommon/platform/Module.h>
#include <KQCommon/sound/DSoundWave.h>

// 1. The compression drivers and their formats, listed at load.
CACMDriverList g_acmDriverList;
// 2. The sound device holder, empty until CDSoundWave::InitDSoundManagerDevice.
CDSoundManager CDSoundWave::m_dsManager;
// 3. The path table: empty until KQInitPath fills it.
KQPathTable g_pathTable;
// 4. The root directory of the path table, until KQInitPath sets it to the library's folder.
CString g_pathRoot("c:\\");
// 5. The row partitioner's holder; it releases the partitioner when it is destroyed.
kq_compose::RowPartitionerHolder kq_compose::g_rowPartitioner;

namespace {

// Process attach records the module's instance handle with the platform layer, where the path
// subsystem finds it. Without the host's class library there is no extension-module
// registration to make or to end, so detach has nothing to do.
struct LibraryEntry {
  LibraryEntry() { KQRecordLibraryInstance(KQGetLibraryModule()); }
};

// Keep this the last object of the file.
LibraryEntry g_libraryEntry;

}  // namespace
