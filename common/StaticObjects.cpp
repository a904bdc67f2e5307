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

// 5. The row partitioner's holder; it releases the partitioner when it is destroyed.
kq_compose::RowPartitionerHolder kq_compose::g_rowPartitioner;
