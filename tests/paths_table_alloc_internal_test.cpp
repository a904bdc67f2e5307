// The path table's first start and save with each allocation failed in turn: every run either
// completes or raises CMemoryException, the data file is then whole or as it was (never cut),
// no temporary file stays, nothing leaks, and the next start reads a whole table.
#include "alloc_failure.h"
#include "paths_table_fixture.h"

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

using namespace paths_test;

namespace {

using PathsTableAlloc = PathsTable;

TEST_F(PathsTableAlloc, FirstStartFailsCleanlyOrCompletes) {
  const Bytes defaults = DefaultsFile();
  const std::vector<Entry> defaultEntries = DefaultEntries();
  const std::string module = root_ + "\\libKQCommon.so.1";  // made before arming
  uint64_t failures = 0;
  alloc_failure::Sweep([&](uint64_t n) {
    KQReleasePath(0);
    fs::remove_all(host_ / "InitFile");
    int result = -1;
    const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { result = InitPathTableFor(module.c_str()); });
    if (o.memoryException) {
      ++failures;
      EXPECT_TRUE(o.reached) << "allocation " << n;
      // The table holds what was read before the failure: the first entries of the defaults.
      const std::vector<Entry> loaded = LiveTable();
      ASSERT_LE(loaded.size(), defaultEntries.size());
      const std::vector<Entry> head(defaultEntries.begin(), defaultEntries.begin() + static_cast<long>(loaded.size()));
      EXPECT_EQ(loaded, head) << "allocation " << n;
      const Bytes file = fs::exists(DataPath()) ? ReadDataFile() : Bytes();
      EXPECT_TRUE(file.empty() || file == defaults) << "allocation " << n;
    } else {
      EXPECT_EQ(result, 1) << "allocation " << n;
      EXPECT_EQ(ReadDataFile(), defaults) << "allocation " << n;
      EXPECT_EQ(g_pathTable.GetCount(), 28) << "allocation " << n;
    }
    EXPECT_LE(NamesIn(host_ / "InitFile").size(), 1u) << "a temporary file stayed, allocation " << n;
    // The next start reads the whole table.
    EXPECT_EQ(Init(), 1) << "allocation " << n;
    EXPECT_EQ(ReadDataFile(), defaults) << "allocation " << n;
    EXPECT_EQ(g_pathTable.GetCount(), 28) << "allocation " << n;
  });
  EXPECT_GT(failures, 10u);
}

TEST_F(PathsTableAlloc, SaveFailsCleanlyOrCompletes) {
  ASSERT_EQ(Init(), 1);
  const Bytes before = ReadDataFile();
  const std::string longPath(5000, 'q');  // the archive writes part-way before it closes
  uint64_t failures = 0;
  alloc_failure::Sweep([&](uint64_t n) {
    {
      std::ofstream(DataPath(), std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
    }
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(KQSetPath(KQPATH_TEMP, longPath.c_str()), 1);
    ASSERT_EQ(KQSetProductionPath("E:\\Show"), 1);
    const std::vector<Entry> table = LiveTable();
    int result = -1;
    const alloc_failure::Outcome o = alloc_failure::RunArmed(n, [&] { result = KQSavePath(); });
    EXPECT_EQ(LiveTable(), table) << "allocation " << n;
    const Bytes file = ReadDataFile();
    if (o.memoryException) {
      ++failures;
      EXPECT_TRUE(o.reached) << "allocation " << n;
      EXPECT_EQ(file, before) << "allocation " << n;
    } else {
      EXPECT_EQ(result, 1) << "allocation " << n;
      EXPECT_EQ(file, DataFileOf(table)) << "allocation " << n;
    }
    EXPECT_EQ(NamesIn(host_ / "InitFile"), std::vector<std::string>{"KQPath.Dat"}) << "allocation " << n;
  });
  EXPECT_GT(failures, 5u);
}

}  // namespace
