// The one row partitioner that every row-parallel blit of the process reuses, so that repeated
// blits of the same shape put the same rows on the same worker threads. Its holder is a static
// object of the library (common/StaticObjects.cpp); the partitioner is made on first use.
#pragma once

#include <atomic>

namespace kq_compose {

struct RowPartitioner;  // oneTBB's affinity partitioner, defined in ParallelRows.cpp

class RowPartitionerHolder {
 public:
  constexpr RowPartitionerHolder() = default;
  ~RowPartitionerHolder();
  RowPartitionerHolder(const RowPartitionerHolder&) = delete;
  RowPartitionerHolder& operator=(const RowPartitionerHolder&) = delete;

  // Lends the partitioner, made on the first call, to one parallel loop at a time: an affinity
  // partitioner records the placement of the loop that runs with it and may not serve two loops
  // at once. Null while it is lent (to a blit on another thread, or to the blit a worker task
  // runs inside).
  RowPartitioner* Borrow();
  void GiveBack();

 private:
  std::atomic<bool> m_lent{false};
  RowPartitioner* m_partitioner = nullptr;  // read and written only by the borrower
};

extern RowPartitionerHolder g_rowPartitioner;

}  // namespace kq_compose
