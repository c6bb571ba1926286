// Molvex: netmail tracker and router for FidoNet-technology networks.
// A new file made whole, on the in-memory file system and on the host's,
// where it takes the unnamed-file way.
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/memory_file_system.h"
#include "support/both_file_systems.h"

namespace {

using platform::FileSystem;

class WholeFileTest : public BothFileSystemsTest {};

TEST_P(WholeFileTest, AppearsWholeUnderAFreeNameOnly) {
  const std::string big(200000, 'x');  // more than one write may take
  const struct {
    const char* name;
    std::string data;
  } rows[] = {{"a.pkt", "packet"}, {"empty", ""}, {"big", big}};
  for (const auto& r : rows) {
    platform::FileStat made;
    ASSERT_EQ(0, platform::CreateWholeFile(fs(), P(r.name), r.data, &made)) << r.name;
    EXPECT_EQ(r.data, Read(r.name)) << r.name;
    platform::FileStat named;
    ASSERT_EQ(0, fs().Stat(P(r.name), &named));
    EXPECT_EQ(named.dev, made.dev) << r.name;
    EXPECT_EQ(named.ino, made.ino) << r.name;
    EXPECT_EQ(static_cast<int64_t>(r.data.size()), made.size) << r.name;
    EXPECT_TRUE(made.is_regular) << r.name;
  }
  // A name that is taken keeps what it holds.
  EXPECT_EQ(EEXIST, platform::CreateWholeFile(fs(), P("a.pkt"), "other", nullptr));
  EXPECT_EQ("packet", Read("a.pkt"));
  EXPECT_EQ(ENOENT, platform::CreateWholeFile(fs(), P("none/b.pkt"), "b", nullptr));
  // Nothing else was left in the directory on the way.
  EXPECT_EQ((std::vector<std::string>{"a.pkt", "big", "empty"}), Names());
}

INSTANTIATE_TEST_SUITE_P(HostAndMemory, WholeFileTest, ::testing::Bool());

}  // namespace
