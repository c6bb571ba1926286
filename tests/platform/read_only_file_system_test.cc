// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "platform/read_only_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/file_ops.h"
#include "platform/memory_file_system.h"

namespace {

using platform::OpenMode;

TEST(ReadOnlyFileSystemTest, ReadsPassEveryChangeIsRefusedButInTheScratchDirectory) {
  platform::MemoryFileSystem base;
  base.AddDirectory("node");
  base.AddDirectory("scratch");
  base.AddFile("node/1.msg", "message");
  platform::ReadOnlyFileSystem fs(base, "scratch/");

  std::string text;
  bool opened = false;
  EXPECT_EQ(0, platform::ReadFileInto(fs, "node/1.msg", &text, &opened, 1 << 20));
  EXPECT_EQ("message", text);
  EXPECT_EQ(0, fs.Access("node/1.msg", true, true));  // what a run may do

  std::unique_ptr<platform::File> f;
  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreate, OpenMode::kCreateExclusive,
                        OpenMode::kTruncate, OpenMode::kAppend})
    EXPECT_EQ(EROFS, fs.Open("node/1.msg", mode, &f)) << static_cast<int>(mode);
  std::string temp;
  EXPECT_EQ(EROFS, fs.CreateTemp("node", &f, &temp));
  EXPECT_EQ(EROFS, fs.Rename("node/1.msg", "node/2.msg"));
  EXPECT_EQ(EROFS, fs.RenameNoReplace("node/1.msg", "node/2.msg"));
  EXPECT_EQ(EROFS, fs.Remove("node/1.msg"));
  EXPECT_EQ(EROFS, fs.MakeDirectory("node/new"));
  EXPECT_EQ(EROFS, fs.RemoveDirectory("node"));
  EXPECT_EQ(EROFS, fs.SetTimes("node/1.msg", 1, 1));
  // Not out of the scratch directory by its parent, nor into one below it.
  EXPECT_EQ(EROFS, fs.Open("scratch/../node/x", OpenMode::kCreate, &f));
  EXPECT_EQ(EROFS, fs.MakeDirectory("scratch/sub"));
  EXPECT_EQ("message", base.Content("node/1.msg"));

  // The temporary nodelist index is written there and renamed into place.
  ASSERT_EQ(0, fs.CreateTemp("scratch", &f, &temp));
  ASSERT_EQ(0, f->Write("index", 5));
  f.reset();
  EXPECT_EQ(0, fs.Rename(temp, "scratch/molvex.ndl"));
  EXPECT_EQ("index", base.Content("scratch/molvex.ndl"));
  EXPECT_EQ(0, fs.Remove("scratch/molvex.ndl"));
}

}  // namespace
