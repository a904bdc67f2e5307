// Files that a run is still writing, removed when the run is interrupted (Ctrl-C, SIGTERM,
// SIGHUP) before it keeps or removes them itself: an interrupted run leaves no ".partial" file.
#pragma once

#include <string>

// Installs the handlers; the program calls it once, before it writes anything. A handled signal
// removes the files named at that moment, then ends the program as the signal would have.
void RemoveWrittenFilesOnInterrupt();

// Names `path` as being written for as long as the object lives. A name that does not fit the
// handler's fixed storage, or one beyond the files a run writes at once, is not named.
class WrittenFile {
 public:
  explicit WrittenFile(const std::string& path);
  ~WrittenFile();
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

 private:
  int slot_;  // -1: not named
};
