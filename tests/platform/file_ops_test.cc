// Molvex: netmail tracker and router for FidoNet-technology networks.
// The whole-file operations, run on the in-memory file system and on the
// host's, so the fake is held to what the disk does.
#include "platform/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <memory>

#include "platform/memory_file_system.h"
#include "support/both_file_systems.h"
#include "support/temp_dir.h"

namespace {

using platform::FileSystem;
using platform::Links;
using platform::OpenMode;

// Runs each test on both file systems, in a directory of its own.
class FileOpsTest : public BothFileSystemsTest {};

TEST_P(FileOpsTest, WritesAppearWholeAndNeverReplaceWhenAskedNotTo) {
  ASSERT_EQ(0, platform::WriteFileAtomic(fs(), P("a"), "one", 3));
  ASSERT_EQ(0, platform::WriteFileAtomic(fs(), P("a"), "two!", 4));
  EXPECT_EQ("two!", Read("a"));
  EXPECT_EQ(EEXIST, platform::WriteFileExclusive(fs(), P("a"), "x", 1));
  EXPECT_EQ(0, platform::WriteFileExclusive(fs(), P("b"), "bee", 3));
  EXPECT_EQ(EEXIST, platform::CreateExclusive(fs(), P("b"), "x"));
  EXPECT_EQ(0, platform::CopyFileAtomic(fs(), P("c"), P("b")));
  EXPECT_EQ("bee", Read("c"));
  std::vector<std::string> names;
  ASSERT_EQ(0, platform::ListDirectory(fs(), Dir(), &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names);  // no temporary left
  EXPECT_EQ(EEXIST, fs().RenameNoReplace(P("a"), P("b")));
  EXPECT_EQ(0, fs().Rename(P("a"), P("b")));
  EXPECT_EQ("two!", Read("b"));
  EXPECT_EQ("b", platform::FindCaseBlind(fs(), Dir(), "B"));
  EXPECT_EQ("", platform::FindCaseBlind(fs(), Dir(), "a"));
}

TEST_P(FileOpsTest, ReadingIsBoundedAndOpensOnlyRegularFiles) {
  ASSERT_EQ(0, platform::WriteFileAtomic(fs(), P("f"), "12345", 5));
  std::string out;
  bool opened = false;
  EXPECT_EQ(EFBIG, platform::ReadFileInto(fs(), P("f"), &out, &opened, 4));
  EXPECT_TRUE(opened);
  EXPECT_EQ(0, platform::ReadFileInto(fs(), P("f"), &out, &opened, 5));
  EXPECT_EQ("12345", out);
  // A string reused from a longer or a shorter file holds exactly the new
  // one, and nothing after a failure.
  ASSERT_EQ(0, platform::WriteFileAtomic(fs(), P("s"), "ab", 2));
  EXPECT_EQ(0, platform::ReadFileInto(fs(), P("s"), &out, &opened, 5));
  EXPECT_EQ("ab", out);
  EXPECT_EQ(0, platform::ReadFileInto(fs(), P("f"), &out, &opened, 5));
  EXPECT_EQ("12345", out);
  EXPECT_EQ(ENOENT, platform::ReadFileInto(fs(), P("none"), &out, &opened, 5));
  EXPECT_FALSE(opened);
  EXPECT_EQ("", out);
  ASSERT_EQ(0, fs().MakeDirectory(P("d")));
  EXPECT_EQ(EISDIR, platform::ReadFileInto(fs(), P("d"), &out, &opened, 5));
  std::unique_ptr<platform::File> f;
  EXPECT_EQ(EISDIR, fs().Open(P("d"), OpenMode::kRead, &f));
}

TEST_P(FileOpsTest, LeftoverTemporariesGoWhileHeldOnesStay) {
  // One a killed run left, one being written right now, and files that
  // only look alike.
  std::unique_ptr<platform::File> left, writing;
  std::string leftPath, writingPath;
  ASSERT_EQ(0, fs().CreateTemp(Dir(), &left, &leftPath));
  ASSERT_EQ(0, left->Write("half", 4));
  left.reset();  // the writer died: its lock went with it
  ASSERT_EQ(0, fs().CreateTemp(Dir(), &writing, &writingPath));
  ASSERT_EQ(0, platform::WriteFileAtomic(fs(), P("2.msg"), "m", 1));
  ASSERT_EQ(0, platform::WriteFileAtomic(fs(), P("molvex-tmp-1"), "m", 1));
  std::vector<std::string> removed;
  ASSERT_EQ(0, platform::RemoveLeftoverTemps(fs(), Dir(), &removed));
  EXPECT_EQ(std::vector<std::string>{leftPath}, removed);
  std::vector<std::string> names;
  ASSERT_EQ(0, platform::ListDirectory(fs(), Dir(), &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{writingPath.substr(Dir().size() + 1), "2.msg",
                                      "molvex-tmp-1"}),
            names);
  // The writer still finishes its file.
  ASSERT_EQ(0, writing->Write("whole", 5));
  ASSERT_EQ(0, fs().Rename(writingPath, P("3.msg")));
  EXPECT_EQ("whole", Read("3.msg"));
}

// Asking whether a lock is free takes nothing: the holder keeps its lock
// and, once it lets go, the one who asked can take it.
TEST_P(FileOpsTest, ProbingALockTakesNothing) {
  ASSERT_EQ(0, platform::WriteFileAtomic(fs(), P("area.sqd"), "x", 1));
  std::unique_ptr<platform::File> holder, prober;
  ASSERT_EQ(0, fs().Open(P("area.sqd"), OpenMode::kReadWrite, &holder));
  ASSERT_EQ(0, fs().Open(P("area.sqd"), OpenMode::kReadWrite, &prober));
  EXPECT_EQ(0, prober->ProbeLock(0, 1));
  EXPECT_EQ(0, holder->Lock(0, 1));
  EXPECT_EQ(EAGAIN, prober->ProbeLock(0, 1));
  EXPECT_EQ(0, holder->ProbeLock(0, 1));  // its own lock is no obstacle
  EXPECT_EQ(EAGAIN, prober->Lock(0, 1));  // and it still holds it
  EXPECT_EQ(0, holder->Unlock(0, 1));
  EXPECT_EQ(0, prober->ProbeLock(0, 1));
  EXPECT_EQ(0, holder->Lock(0, 1));
}

INSTANTIATE_TEST_SUITE_P(HostAndMemory, FileOpsTest, ::testing::Values(false, true));

// What another program writing a file may hold: a whole-file lock
// (flock), which record locks do not see, or a record lock on any byte.
TEST(HostFileTest, AnyLockOfAnotherWriterIsSeen) {
  TempDir d;
  d.Write("x.pkt", std::string(100, 'x'));
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, platform::HostFileSystem().Open(d.File("x.pkt"), OpenMode::kRead, &f));
  EXPECT_EQ(0, f->ProbeAnyLock());
  const int fd = open(d.File("x.pkt").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_LE(0, fd);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  EXPECT_EQ(0, f->ProbeLock(0, 0));
  EXPECT_EQ(EAGAIN, f->ProbeAnyLock());
  ASSERT_EQ(0, flock(fd, LOCK_UN));
  EXPECT_EQ(0, f->ProbeAnyLock());
  std::unique_ptr<platform::File> writer;
  ASSERT_EQ(0, platform::HostFileSystem().Open(d.File("x.pkt"), OpenMode::kReadWrite, &writer));
  ASSERT_EQ(0, writer->Lock(90, 10));
  EXPECT_EQ(EAGAIN, f->ProbeAnyLock());
  writer.reset();
  EXPECT_EQ(0, f->ProbeAnyLock());
  close(fd);
}

TEST(MemoryFileSystemTest, FaultsSpecialFilesAndLinks) {
  platform::MemoryFileSystem fs;
  fs.AddFile("net/1.msg", "old");
  fs.AddSpecial("net/2.msg");
  fs.AddLink("net/3.msg", "/etc/passwd");
  fs.AddFile("/etc/passwd", "root");
  std::unique_ptr<platform::File> f;
  EXPECT_EQ(ENODEV, fs.Open("net/2.msg", OpenMode::kRead, &f));
  EXPECT_EQ(ELOOP, fs.Open("net\\3.msg", OpenMode::kRead, &f, Links::kRefuse));
  EXPECT_EQ(0, fs.Open("net/3.msg", OpenMode::kRead, &f));
  fs.FailOpen("1.msg", EACCES);
  EXPECT_EQ(EACCES, fs.Open("net/1.msg", OpenMode::kRead, &f));
  fs.FailOpen("", 0);
  fs.FailWritesAfter(2, ENOSPC);
  EXPECT_EQ(ENOSPC, platform::WriteFileAtomic(fs, "net/1.msg", "new", 3));
  EXPECT_EQ("old", fs.Content("net/1.msg"));
  EXPECT_EQ((std::vector<std::string>{"1.msg", "2.msg", "3.msg"}), fs.Names("net"));
  EXPECT_EQ(ENOENT, fs.MakeDirectory("a/b"));
  fs.HoldLock("net/1.msg");
  ASSERT_EQ(0, fs.Open("net/1.msg", OpenMode::kReadWrite, &f));
  EXPECT_EQ(EAGAIN, f->Lock(0, 1));
}

}  // namespace
