// The row loops on oneTBB: the only file of the library that includes it.
#include "compose/ParallelRows.h"

#include "compose/RowPartitioner.h"

#include <KQCommon/platform/Memory.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <memory>

namespace kq_compose {

struct RowPartitioner {
  tbb::affinity_partitioner affinity;
};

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

namespace {

struct PieceBody {
  RowPiece piece;
  const void* job;
  void operator()(const tbb::blocked_range<unsigned>& r) const { piece(job, r.begin(), r.end()); }
};

}  // namespace

void RunPiecesShared(unsigned count, unsigned grain, RowPiece piece, const void* job) {
  const tbb::blocked_range<unsigned> range(0, count, grain);
  struct Lease {
    RowPartitioner* partitioner = g_rowPartitioner.Borrow();
    ~Lease() {
      if (partitioner) g_rowPartitioner.GiveBack();
    }
  } lease;
  if (lease.partitioner) {
    tbb::parallel_for(range, PieceBody{piece, job}, lease.partitioner->affinity);
  } else {
    tbb::parallel_for(range, PieceBody{piece, job}, tbb::auto_partitioner());
  }
}

void RunPiecesEach(unsigned count, RowPiece piece, const void* job) {
  // An arena of one thread would run every piece on the caller's thread anyway; a plain loop runs
  // the same pieces without a task for each (a tenth of a 2160p blending stretch).
  if (tbb::this_task_arena::max_concurrency() == 1) {
    for (unsigned i = 0; i < count; ++i) piece(job, i, i + 1);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<unsigned>(0, count, 1), PieceBody{piece, job},
                    tbb::simple_partitioner());
}

// The standard allocator keeps the storage's own blocks where the sanitizers see them. No
// thread-specific key of its own: a host may have used them all up, and oneTBB does not check
// that making one succeeded.
struct ThreadParts::Storage {
  tbb::enumerable_thread_specific<KQOwned<DWORD[]>, std::allocator<KQOwned<DWORD[]>>> parts;
};

namespace {

// Every ThreadParts object has a number of its own, never reused, so that a thread can remember
// the part it used last without a lookup per row: the storage's lookup hashes the thread.
std::atomic<uint64_t> g_nextParts{1};
struct LastPart {
  uint64_t parts;
  DWORD* part;
};
thread_local LastPart t_lastPart{0, nullptr};

}  // namespace

ThreadParts::ThreadParts(uint64_t words, Prepare prepare, const void* context)
    : m_pStorage(KQNew<Storage>()),
      m_nNumber(g_nextParts.fetch_add(1, std::memory_order_relaxed)),
      m_nWords(words),
      m_prepare(prepare),
      m_pContext(context) {}

ThreadParts::~ThreadParts() { KQDelete(m_pStorage); }

DWORD* ThreadParts::Local() const {
  if (t_lastPart.parts == m_nNumber) return t_lastPart.part;
  KQOwned<DWORD[]>& part = m_pStorage->parts.local();
  // Tested by value, not by whether the entry is new: an allocation that failed left it empty.
  if (!part) {
    part.reset(KQAllocArray<DWORD>(m_nWords));
    m_prepare(m_pContext, part.get());
  }
  t_lastPart = LastPart{m_nNumber, part.get()};
  return part.get();
}

}  // namespace kq_compose
