// Running the built kqtitle program from a test, each test in a folder of its own.
#pragma once

#include <KQCommon/KQCommon.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ProgramRun {
  int status;
  std::string output;  // standard output (and standard error, for the program)
};

// Runs a shell command, its standard error apart.
inline ProgramRun RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  ProgramRun run{-1, ""};
  if (!pipe) return run;
  std::array<char, 4096> chunk{};
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs `launcher` (a command that starts another, or empty) with the program and its arguments.
inline ProgramRun RunProgram(const std::string& args, const std::string& launcher = "") {
  return RunCommand(launcher + " " + std::string(KQTITLE_PROGRAM) + " " + args + " 2>&1");
}

class KqTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kqtitle_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    InitColorMixTable();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

inline DWORD Pixel(const KQBuffer& b, int x, int y) { return b.m_pBits[static_cast<size_t>(y) * b.m_nPitch + x]; }
