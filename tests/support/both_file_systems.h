// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test fixture: each test runs on the in-memory file system (parameter
// true) and on the host's (false), in a directory of its own, so the fake
// is held to what the disk does.
#ifndef MOLVEX_TESTS_SUPPORT_BOTH_FILE_SYSTEMS_H_
#define MOLVEX_TESTS_SUPPORT_BOTH_FILE_SYSTEMS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/memory_file_system.h"
#include "support/temp_dir.h"

class BothFileSystemsTest : public ::testing::TestWithParam<bool> {
 protected:
  platform::FileSystem& fs() {
    return GetParam() ? static_cast<platform::FileSystem&>(mem_) : platform::HostFileSystem();
  }
  std::string Dir() { return GetParam() ? std::string("/work") : tmp_.path(); }
  std::string P(const std::string& name) { return Dir() + "/" + name; }
  void SetUp() override {
    if (GetParam()) mem_.AddDirectory("/work");
  }
  std::string Read(const std::string& name) {
    std::string s;
    EXPECT_EQ(0, platform::ReadWholeFile(fs(), P(name), &s));
    return s;
  }
  /// The directory's names, sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    EXPECT_EQ(0, platform::ListDirectory(fs(), Dir(), &names));
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::MemoryFileSystem mem_;
  TempDir tmp_;
};

#endif  // MOLVEX_TESTS_SUPPORT_BOTH_FILE_SYSTEMS_H_
