// A fresh host folder for one test, removed afterwards, with its names in the library's path form.
#pragma once

#include <KQCommon/KQCommon.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kqplatformXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_host = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + m_host).c_str()); }
  // The library text of a name inside the folder.
  CString Lib(const char* name) const { return KQLibraryPath(Host(name).c_str()); }
  std::string Host(const char* name) const { return m_host + "/" + name; }

  std::string m_host;
};
