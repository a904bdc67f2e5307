#include "Interrupt.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// The handler may only read memory that is never allocated or freed under it: a fixed set of
// slots, each taken by one writer and published by its state.
constexpr int kSlots = 8;  // a video, its key and fill, and room to spare
enum SlotState : int { kFree, kTaken, kNamed };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];

extern "C" void RemoveNamedFiles(int signal) {
  for (Slot& slot : g_slots)
    if (slot.state.load(std::memory_order_acquire) == kNamed) unlink(slot.path);
  // The handler was reset on entry; the signal, blocked until the handler returns, then ends the
  // program with its own status.
  raise(signal);
}

}  // namespace

void RemoveWrittenFilesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveNamedFiles;
  action.sa_flags = SA_RESETHAND;
  sigfillset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    // A signal ignored when the program started (a run in the background of a shell) stays so.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

WrittenFile::WrittenFile(const std::string& path) : slot_(-1) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire))
      continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].state.store(kNamed, std::memory_order_release);
    slot_ = i;
    return;
  }
}

WrittenFile::~WrittenFile() {
  if (slot_ >= 0) g_slots[slot_].state.store(kFree, std::memory_order_release);
}
