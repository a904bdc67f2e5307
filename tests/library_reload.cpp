// A plug-in host loads the library, unloads it and loads it again in one process. After the last
// dlclose the library must be gone from the address space (nothing pins it, such as a GNU-unique
// object), leave nothing behind that points into it, and the next dlopen must start from its
// load-time state with its static objects made again. This program does not link the library;
// it reaches the interface through dlsym, by the functions' mangled names.
#include <KQCommon/KQCommon.h>

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

bool Mapped(const fs::path& file) {
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find(file.string()) != std::string::npos;
}

// The loaded library and the functions this test calls.
struct Library {
  explicit Library(const fs::path& file) : handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) {
      ADD_FAILURE() << dlerror();
      return;
    }
    Bind(getSystemType, "_Z15KQGetSystemTypev");
    Bind(setSystemType, "_Z15KQSetSystemTypei");
    Bind(getBkColor, "_Z18KQGetSystemBKColorv");
    Bind(setBkColor, "_Z18KQSetSystemBKColorj");
    Bind(initPath, "_Z10KQInitPathi");
    Bind(getPath, "_Z9KQGetPath10KQPathType");
    Bind(setPath, "_Z9KQSetPath10KQPathTypePKc");
    Bind(streamOpen, "_Z13acmStreamOpenPP12HACMSTREAM__P12HACMDRIVER__PK12WAVEFORMATEXS6_P10WAVEFILTERmmj");
  }
  ~Library() {
    if (handle) {
      EXPECT_EQ(dlclose(handle), 0) << dlerror();
    }
  }
  template <class F>
  void Bind(F*& function, const char* name) {
    function = reinterpret_cast<F*>(dlsym(handle, name));
    if (!function) ADD_FAILURE() << "not exported: " << name;
  }
  bool Complete() const {
    return handle && getSystemType && setSystemType && getBkColor && setBkColor && initPath && getPath &&
           setPath && streamOpen;
  }

  void* handle;
  decltype(&KQGetSystemType) getSystemType = nullptr;
  decltype(&KQSetSystemType) setSystemType = nullptr;
  decltype(&KQGetSystemBKColor) getBkColor = nullptr;
  decltype(&KQSetSystemBKColor) setBkColor = nullptr;
  decltype(&KQInitPath) initPath = nullptr;
  decltype(&KQGetPath) getPath = nullptr;
  decltype(&KQSetPath) setPath = nullptr;
  decltype(&acmStreamOpen) streamOpen = nullptr;
};

class LibraryReload : public ::testing::Test {
 protected:
  // A copy of the library in a folder of its own, with the InitFile folder its path table needs.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kqreload-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directories(folder_ / "InitFile");
    file_ = folder_ / KQ_LIBRARY_SONAME;
    fs::copy_file(KQ_LIBRARY_FILE, file_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path folder_, file_;
};

TEST_F(LibraryReload, UnloadsAndStartsAgainFromItsLoadTimeState) {
  std::string installedPath;
  {
    Library first(file_);
    ASSERT_TRUE(first.Complete());
    EXPECT_TRUE(Mapped(file_));
    first.setSystemType(3);
    first.setBkColor(0x123456);
    ASSERT_EQ(first.initPath(0), 1);  // writes the defaults beside this copy
    ASSERT_NE(first.getPath(KQPATH_INITFILE), nullptr);
    installedPath = first.getPath(KQPATH_INITFILE);
    ASSERT_EQ(first.setPath(KQPATH_INITFILE, "c:\\elsewhere"), 1);  // changed, not saved

    // A conversion query makes the library quiet FFmpeg's log through a callback of its own.
    WAVEFORMATEX mulaw{WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0};
    WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    EXPECT_EQ(first.streamOpen(nullptr, nullptr, &mulaw, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_QUERY), 0u);
  }
  EXPECT_FALSE(Mapped(file_)) << "the library stayed loaded after its last dlclose";
  // This program keeps FFmpeg loaded: its log must not call into the unloaded library.
  av_log(nullptr, AV_LOG_DEBUG, "after the library was unloaded\n");

  Library second(file_);
  ASSERT_TRUE(second.Complete());
  EXPECT_TRUE(Mapped(file_));
  EXPECT_EQ(second.getSystemType(), 0);
  EXPECT_EQ(second.getBkColor(), 0x343434u);
  EXPECT_EQ(second.getPath(KQPATH_INITFILE), nullptr);  // an empty path table again
  // The entry recorded this copy's module again, so the saved table is found beside it.
  ASSERT_EQ(second.initPath(0), 1);
  ASSERT_NE(second.getPath(KQPATH_INITFILE), nullptr);
  EXPECT_EQ(std::string(second.getPath(KQPATH_INITFILE)), installedPath);
}

}  // namespace
