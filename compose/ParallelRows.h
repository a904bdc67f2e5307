// Row-parallel execution of the blit jobs on oneTBB, with the shared row partitioner.
#pragma once

#include "compose/RowPartitioner.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace kq_compose {

struct RowPartitioner {
  tbb::affinity_partitioner affinity;
};

// Runs `job` over [0, count) in pieces of at least `grain` indices on the worker threads and
// returns when all are done. The shared partitioner replays the previous placement; a loop that
// finds it lent to another has no placement to replay and runs with oneTBB's automatic
// partitioner, on the same range and grain.
template <class Job>
void RunParallel(unsigned count, unsigned grain, const Job& job) {
  const tbb::blocked_range<unsigned> range(0, count, grain);
  struct Lease {
    RowPartitioner* partitioner = g_rowPartitioner.Borrow();
    ~Lease() {
      if (partitioner) g_rowPartitioner.GiveBack();
    }
  } lease;
  if (lease.partitioner) {
    tbb::parallel_for(range, job, lease.partitioner->affinity);
  } else {
    tbb::parallel_for(range, job, tbb::auto_partitioner());
  }
}

// Runs `job` over [0, count) on the caller's thread, in increasing order.
template <class Job>
void RunSerial(unsigned count, unsigned, const Job& job) {
  job(tbb::blocked_range<unsigned>(0, count));
}

}  // namespace kq_compose
