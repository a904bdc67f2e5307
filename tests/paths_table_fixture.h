// The path-table tests' fixture: each test gives the library a module file name inside a fresh
// temporary directory, which becomes the root; data files written and read plainly.
#pragma once

#include "paths/PathPersistence.h"
#include "paths/PathTable.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace paths_test {

using Bytes = std::vector<uint8_t>;

void Le32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The counted-string form, written out plainly.
void Counted(Bytes& out, const std::string& s) {
  const size_t n = s.size();
  if (n < 255) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 65534) {
    out.insert(out.end(), {0xFF, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
  } else {
    out.insert(out.end(), {0xFF, 0xFF, 0xFF});
    Le32(out, static_cast<uint32_t>(n));
  }
  out.insert(out.end(), s.begin(), s.end());
}

struct Entry {
  int kind;
  std::string path;
};

Bytes DataFileOf(const std::vector<Entry>& entries) {
  Bytes out;
  Le32(out, static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    Le32(out, static_cast<uint32_t>(e.kind));
    Counted(out, e.path);
  }
  return out;
}

std::vector<Entry> LiveTable() {
  std::vector<Entry> entries;
  for (INT_PTR i = 0; i < g_pathTable.GetCount(); ++i) {
    entries.push_back({g_pathTable.GetAt(i).m_nKind, g_pathTable.GetAt(i).m_strPath.GetString()});
  }
  return entries;
}

bool operator==(const Entry& a, const Entry& b) { return a.kind == b.kind && a.path == b.path; }

// The live entry of a kind, read without KQGetPath so that nothing is created.
std::string Stored(KQPathType kind) {
  const KQPathEntry* entry = g_pathTable.Find(kind);
  return entry ? entry->m_strPath.GetString() : "(none)";
}

class PathsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    KQReleasePath(0);
    g_pathRoot = "c:\\";
    std::string pattern = (fs::temp_directory_path() / "kqtable-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    host_ = pattern;
    root_ = KQLibraryPath(host_.string().c_str()).GetString();
  }
  void TearDown() override {
    KQReleasePath(0);
    g_pathRoot = "c:\\";
    KQSetDriveMapping('c', nullptr);
    std::error_code ignored;
    fs::remove_all(host_, ignored);
  }

  // One start of the library as if its file were in the temporary directory.
  int Init() const { return InitPathTableFor((root_ + "\\libKQCommon.so.1").c_str()); }
  std::string Text(const std::string& rest) const { return root_ + "\\" + rest; }
  fs::path DataPath() const { return host_ / "InitFile" / "KQPath.Dat"; }
  void WriteDataFile(const Bytes& bytes) const {
    fs::create_directories(host_ / "InitFile");
    std::ofstream(DataPath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadDataFile() const {
    std::ifstream in(DataPath(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The table a first start writes for a root (the test's own by default), and its data file.
  std::vector<Entry> DefaultEntries(const std::string& root = "") const {
    std::vector<Entry> entries;
    for (const KQDefaultPathEntry& d : kDefaultPathTable) {
      entries.push_back({d.kind, (root.empty() ? root_ : root) + "\\" + d.relative});
    }
    return entries;
  }
  Bytes DefaultsFile(const std::string& root = "") const { return DataFileOf(DefaultEntries(root)); }
  // The names in a folder, sorted: a save must leave no temporary file behind.
  static std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(folder, ignored)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path host_;
  std::string root_;
};

}  // namespace paths_test
