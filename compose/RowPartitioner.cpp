#include "compose/RowPartitioner.h"

#include "compose/ParallelRows.h"

#include <KQCommon/platform/Memory.h>

namespace kq_compose {

RowPartitionerHolder::~RowPartitionerHolder() { KQDelete(m_partitioner); }

RowPartitioner* RowPartitionerHolder::Borrow() {
  if (m_lent.exchange(true, std::memory_order_acquire)) return nullptr;
  if (!m_partitioner) {
    try {
      m_partitioner = KQNew<RowPartitioner>();
    } catch (...) {
      GiveBack();
      throw;
    }
  }
  return m_partitioner;
}

void RowPartitionerHolder::GiveBack() { m_lent.store(false, std::memory_order_release); }

}  // namespace kq_compose
