// The one scheduler of the row jobs. A row job is called as job(begin, end) for a piece
// [begin, end) of its index range (rows, or the chunks of a copy); the loops below cut the range
// and hand the pieces to the worker threads or to the caller. oneTBB is included only by
// ParallelRows.cpp, so a second scheduler is one file.
#pragma once

#include <KQCommon/platform/WinTypes.h>

#include <cstdint>

namespace kq_compose {

// A row job seen through one pointer: RowPiece(job, begin, end) runs job(begin, end).
using RowPiece = void (*)(const void* job, unsigned begin, unsigned end);

template <class Job>
void RunPieceOf(const void* job, unsigned begin, unsigned end) {
  (*static_cast<const Job*>(job))(begin, end);
}

// The untyped loops behind the templates below.
void RunPiecesShared(unsigned count, unsigned grain, RowPiece piece, const void* job);
void RunPiecesEach(unsigned count, RowPiece piece, const void* job);

// Runs `job` over [0, count) in pieces of at most `grain` indices on the worker threads (and the
// caller) and returns when all are done. The shared row partitioner (RowPartitioner.h) replays
// the previous placement; a loop that finds it lent to another has no placement to replay and
// runs with oneTBB's automatic partitioner, on the same range and grain.
template <class Job>
void RunParallel(unsigned count, unsigned grain, const Job& job) {
  RunPiecesShared(count, grain, &RunPieceOf<Job>, &job);
}

// Runs `job` over [0, count) on the worker threads, every index a piece of its own (in an arena of
// one thread: in increasing order on the caller's thread, without a task for each).
template <class Job>
void RunEachInParallel(unsigned count, const Job& job) {
  RunPiecesEach(count, &RunPieceOf<Job>, &job);
}

// Runs `job` over [0, count) on the caller's thread, in increasing order.
template <class Job>
void RunSerial(unsigned count, const Job& job) {
  job(0u, count);
}

// Working memory of the pieces of one loop, a part for each thread that runs a piece, kept in
// oneTBB's own per-thread storage: a thread finds its part whatever arena it works in, nested or
// not, and whether or not the scheduler ever set it up. A thread's first Local() makes its part
// of `words` words and hands it to `prepare`; later calls on the same thread return the same
// part. The parts are released with the object, after the loop.
class ThreadParts {
 public:
  using Prepare = void (*)(const void* context, DWORD* part);
  ThreadParts(uint64_t words, Prepare prepare, const void* context);
  ~ThreadParts();
  ThreadParts(const ThreadParts&) = delete;
  ThreadParts& operator=(const ThreadParts&) = delete;

  DWORD* Local() const;

 private:
  struct Storage;  // defined in ParallelRows.cpp
  Storage* m_pStorage;
  uint64_t m_nNumber;  // of this object, never reused
  uint64_t m_nWords;
  Prepare m_prepare;
  const void* m_pContext;
};

}  // namespace kq_compose
