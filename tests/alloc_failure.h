// Allocation-failure injection for tests.
//
// Test programs named *_alloc_test.cpp (or *_alloc_internal_test.cpp) link tests/alloc_failure.cpp,
// which replaces the process's allocators: every form of global operator new/delete and the C
// allocator (malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign). Other programs
// may link it with target_link_libraries(<program> PRIVATE KQAllocFailure). The library's own
// allocator KQAllocBytes takes its blocks from malloc, so it is covered too. The replacements
// forward to the allocator underneath (the C library's, or the sanitizer's in ASan builds, so
// LeakSanitizer still sees every block).
//
// Counting and arming are per thread: only allocations made on the thread that armed the
// failure count, so allocator use on other threads never makes a run fail at random.
//
// Usage: sweep an operation over every allocation it makes.
//
//   alloc_failure::Sweep([&](uint64_t n) {
//     CArchive ar(...);                                  // set-up: not armed, never fails
//     KQColor loaded = ...;
//     alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { ar >> loaded; });
//     // o.reached: allocation n was reached and failed; o.memoryException: CMemoryException
//     // came out of the operation (any other exception leaves the sweep and fails the test).
//     EXPECT_EQ(o.reached, o.memoryException);
//     ...                                                // check the object is usable or empty
//   });
//
// Sweep calls the body for n = 1, 2, … and stops after the first run whose armed allocation was
// never reached, that is the first run that completed without a failure; it returns that n
// (the number of allocations the operation makes, plus one). Only the n-th allocation after
// arming fails; later ones succeed, so clean-up code may allocate.
#pragma once

#include <KQCommon/platform/Exceptions.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <type_traits>

namespace alloc_failure {

// Makes the n-th allocation on this thread from now fail (n ≥ 1); resets the count of allocations.
void Arm(uint64_t n);
// Stops failing allocations; the count keeps running.
void Disarm();
// Whether the armed allocation was reached (and failed) since the last Arm.
bool Reached();
// Allocations made on this thread since the last Arm or ResetCount (counted armed or not).
uint64_t Count();
void ResetCount();

// Keeps the calling thread's allocations from counting or failing while it lives (for checks
// inside an armed stretch, say).
class Paused {
 public:
  Paused();
  ~Paused();
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

struct Outcome {
  bool reached = false;          // the armed allocation was reached and failed
  bool memoryException = false;  // the operation ended with CMemoryException
};

// Runs op with the n-th allocation armed, catching CMemoryException only; disarms afterwards
// however op ends.
template <class Op>
Outcome RunArmed(uint64_t n, Op&& op) {
  Outcome outcome;
  Arm(n);
  try {
    op();
  } catch (const CMemoryException&) {
    outcome.memoryException = true;
  } catch (...) {
    outcome.reached = Reached();
    Disarm();
    throw;
  }
  outcome.reached = Reached();
  Disarm();
  return outcome;
}

// Runs body(n) for n = 1, 2, … until a run's armed allocation was not reached; returns that n.
// A body that arms another thread (arming is per thread) returns whether that thread's run
// reached its armed allocation (Outcome::reached) as a bool. Gives up (a test failure) after
// `limit` runs.
template <class Body>
uint64_t Sweep(Body&& body, uint64_t limit = 200000) {
  for (uint64_t n = 1; n <= limit; ++n) {
    Disarm();
    Arm(0);  // clears Reached() for a body that never arms
    bool reached;
    if constexpr (std::is_same_v<decltype(body(n)), bool>) {
      reached = body(n);
    } else {
      body(n);
      reached = Reached();
    }
    Disarm();
    if (::testing::Test::HasFatalFailure()) return n;
    if (!reached) return n;
  }
  ADD_FAILURE() << "the operation still reached its armed allocation after " << limit << " runs";
  return limit;
}

}  // namespace alloc_failure
