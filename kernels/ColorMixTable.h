// The colour-mix table as the kernels reach it: the one the host made with InitColorMixTable, or,
// for a host that blends first, one built on that first use with exactly the same entries.
#pragma once

#include <KQCommon/kernels/KQKernels.h>

namespace kq_kernels {

// Builds the table under the table's lock unless another thread has, and returns it.
const DWORD* BuildColorMixTable();

// The table, built now if it is missing: one load and a test when it is there. Blends may start
// on several threads at once, so the pointer is read and published with acquire and release.
inline const DWORD* ColorMixTable() {
  const DWORD* table = __atomic_load_n(&lpdwColorMixCalTable, __ATOMIC_ACQUIRE);
  return table ? table : BuildColorMixTable();
}

}  // namespace kq_kernels
