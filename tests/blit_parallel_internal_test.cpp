// The row jobs and their loops: the four-chunk split of copies, the quarter grain of fills, the
// row-per-piece loop of the stretches, and the lending of the shared row partitioner.
#include "compose/BltJobs.h"
#include "compose/ParallelRows.h"
#include "compose/RowPartitioner.h"
#include "kernels/Kernels.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace kq_compose;

namespace {

struct Call {
  DWORD* dest;
  const DWORD* source;
  int count, fade;
};
std::vector<Call> g_calls;  // filled by the recording kernels, called on one thread

void RecordCopy(DWORD* d, const DWORD* s, int count) { g_calls.push_back({d, s, count, -1}); }
void RecordFadedCopy(DWORD* d, const DWORD* s, int count, int fade) {
  g_calls.push_back({d, s, count, fade});
}

// Row indices chunk c hands to its kernel, from the destination pointers.
std::vector<std::vector<int>> RowsPerChunk(int rows, bool faded) {
  static DWORD dest[1], source[1];
  const std::ptrdiff_t destStep = 1000, sourceStep = 30;
  BltFuncCopyNew<RecordCopy, 4> copy(dest, source, destStep, sourceStep, 7, rows, NoFade{});
  BltFuncCopyWithFadeNew<RecordFadedCopy, 4> fadedCopy(dest, source, destStep, sourceStep, 7, rows,
                                                       WithFade{99});
  std::vector<std::vector<int>> chunks;
  for (unsigned c = 0; c < 4; ++c) {
    g_calls.clear();
    faded ? fadedCopy(c, c + 1) : copy(c, c + 1);
    std::vector<int> rowsOfChunk;
    for (const Call& call : g_calls) {
      const std::ptrdiff_t i = (call.dest - dest) / destStep;
      EXPECT_EQ(call.dest, dest + i * destStep);
      EXPECT_EQ(call.source, source + i * sourceStep);
      EXPECT_EQ(call.count, 7);
      EXPECT_EQ(call.fade, faded ? 99 : -1);
      rowsOfChunk.push_back(static_cast<int>(i));
    }
    chunks.push_back(rowsOfChunk);
  }
  return chunks;
}

std::vector<int> Span(int begin, int end) {
  std::vector<int> v;
  for (int i = begin; i < end; ++i) v.push_back(i);
  return v;
}

TEST(RowJobs, CopiesRunFourChunksOfConsecutiveRows) {
  using Chunks = std::vector<std::vector<int>>;
  for (bool faded : {false, true}) {
    SCOPED_TRACE(faded ? "with fade" : "without fade");
    EXPECT_EQ(RowsPerChunk(3, faded), (Chunks{{0}, {1}, {2}, {}}));
    EXPECT_EQ(RowsPerChunk(1, faded), (Chunks{{0}, {}, {}, {}}));
    EXPECT_EQ(RowsPerChunk(5, faded), (Chunks{{0, 1}, {2, 3}, {4}, {}}));
    EXPECT_EQ(RowsPerChunk(576, faded),
              (Chunks{Span(0, 144), Span(144, 288), Span(288, 432), Span(432, 576)}));
  }
}

// Records the pieces of the index range a loop hands to the job.
struct PieceRecorder {
  std::mutex* lock;
  std::vector<std::pair<unsigned, unsigned>>* pieces;
  void operator()(unsigned begin, unsigned end) const {
    std::lock_guard<std::mutex> hold(*lock);
    pieces->emplace_back(begin, end);
  }
};

void ExpectCoveredOnce(const std::vector<std::pair<unsigned, unsigned>>& pieces, unsigned count,
                       unsigned grain) {
  std::multiset<unsigned> seen;
  for (const auto& [begin, end] : pieces) {
    EXPECT_LE(end - begin, grain);
    for (unsigned i = begin; i < end; ++i) seen.insert(i);
  }
  EXPECT_EQ(seen.size(), count);
  for (unsigned i = 0; i < count; ++i) EXPECT_EQ(seen.count(i), 1u) << i;
}

// The affinity partitioner splits in proportion to the workers, so a fill may run in more than
// four pieces, but none holds more than a quarter of the rows.
TEST(RowJobs, FillsSplitIntoPiecesOfAQuarterAtMost) {
  for (unsigned rows : {1u, 3u, 4u, 5u, 101u, 576u, 1080u}) {
    SCOPED_TRACE(rows);
    std::mutex lock;
    std::vector<std::pair<unsigned, unsigned>> pieces;
    const unsigned grain = (rows + 3) / 4;
    for (int repeat = 0; repeat < 3; ++repeat) {  // the replayed placement splits the same way
      pieces.clear();
      RunParallel(rows, grain, PieceRecorder{&lock, &pieces});
      ExpectCoveredOnce(pieces, rows, grain);
    }
  }
  std::mutex lock;
  std::vector<std::pair<unsigned, unsigned>> pieces;
  RunParallel(4, 1, PieceRecorder{&lock, &pieces});
  ExpectCoveredOnce(pieces, 4, 1);
}

// The stretches make every row a task of its own, so no piece holds two rows.
// Also in an arena of one thread, which runs the pieces without tasks.
TEST(RowJobs, StretchRowsRunOnePerPiece) {
  tbb::task_arena oneThread(1);
  for (unsigned rows : {1u, 2u, 7u, 1080u}) {
    for (bool alone : {false, true}) {
      SCOPED_TRACE(std::to_string(rows) + (alone ? " rows, one thread" : " rows"));
      std::mutex lock;
      std::vector<std::pair<unsigned, unsigned>> pieces;
      if (alone)
        oneThread.execute([&] { RunEachInParallel(rows, PieceRecorder{&lock, &pieces}); });
      else
        RunEachInParallel(rows, PieceRecorder{&lock, &pieces});
      ExpectCoveredOnce(pieces, rows, 1);
    }
  }
}

// A fill job writes `width` zeros at first + i * step for each i of its piece, nothing else.
template <class Job>
void ExpectFillOfPiece() {
  DWORD block[12][3];
  for (auto& row : block) row[0] = row[1] = row[2] = 7;
  const Job fill(&block[1][1], 2 * 3, 2);  // every second row from row 1, columns 1 and 2
  fill(1, 4);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 3; ++c) {
      const bool filled = c >= 1 && (r == 3 || r == 5 || r == 7);
      EXPECT_EQ(block[r][c], filled ? 0u : 7u) << r << ", " << c;
    }
}

TEST(RowJobs, FillJobsFillTheRowsOfTheirPiece) {
  ExpectFillOfPiece<BltFuncSet<MMX_FastMemset>>();
  ExpectFillOfPiece<BltFuncSet2<dmemset>>();
}

TEST(RowPartitioner, LentToOneLoopAtATime) {
  RowPartitioner* first = g_rowPartitioner.Borrow();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g_rowPartitioner.Borrow(), nullptr);
  // A loop that finds it lent still runs, without it.
  std::mutex lock;
  std::vector<std::pair<unsigned, unsigned>> pieces;
  RunParallel(8, 2, PieceRecorder{&lock, &pieces});
  ExpectCoveredOnce(pieces, 8, 2);
  g_rowPartitioner.GiveBack();
  RowPartitioner* again = g_rowPartitioner.Borrow();
  EXPECT_EQ(again, first);  // made once, reused
  g_rowPartitioner.GiveBack();
}

}  // namespace
