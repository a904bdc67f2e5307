// Runs a call that must come back at once in a child process, so that a call that blocks (a
// pipe without a writer) or reads without end (a device) fails the test instead of hanging it or
// filling the machine's memory. The call runs in the child and says whether its results were
// right; it explains a wrong result on standard error.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

inline ::testing::AssertionResult ReturnsPromptly(const std::function<bool()>& call, int seconds = 5) {
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A reader without bound must not take the machine's memory (sanitizers need their space).
    const rlimit data = {rlim_t(1) << 31, rlim_t(1) << 31};
    setrlimit(RLIMIT_DATA, &data);
#endif
    _exit(call() ? 0 : 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return ::testing::AssertionFailure() << "the call was still running after " << seconds << " s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  if (WIFEXITED(status)) return ::testing::AssertionFailure() << "wrong result (see the messages above)";
  return ::testing::AssertionFailure() << "the call ended with signal " << WTERMSIG(status);
}
