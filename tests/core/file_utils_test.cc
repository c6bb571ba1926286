// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/file_utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "core/oem.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace {

// Each row gives a path with its expected directory part (everything up to and including the last
// backslash, slash or drive colon) and name part. A null column means the call must return false
// and leave the output empty.
TEST(FileUtilsTest, DirPartAndNamePart) {
  struct Row {
    const char* path;
    const char* dir;  // null: none
    const char* name;
  } rows[] = {
      {"C:\\DIR\\FILE.EXT", "C:\\DIR\\", "FILE.EXT"},
      {"C:\\DIR\\", "C:\\DIR\\", nullptr},
      {"C:FILE", "C:", "FILE"},
      {"FILE", nullptr, "FILE"},
      {"/var/mail/1.msg", "/var/mail/", "1.msg"},
      {"mail\\sub/x.pkt", "mail\\sub/", "x.pkt"},
      {"", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    std::string out;
    // The same out string serves both calls, so a false result must reset it. For example, after
    // DirPart gives "C:\DIR\", NamePart on that path must return false and turn out into "".
    EXPECT_EQ(r.dir != nullptr, DirPart(r.path, &out)) << r.path;
    EXPECT_EQ(r.dir ? r.dir : "", out) << r.path;
    EXPECT_EQ(r.name != nullptr, NamePart(r.path, &out)) << r.path;
    EXPECT_EQ(r.name ? r.name : "", out) << r.path;
  }
}

TEST(FileUtilsTest, StripSlashDigitsHex) {
  EXPECT_EQ("C:\\DIR", StripSlash("C:\\DIR\\"));
  EXPECT_EQ("/var/x", StripSlash("/var/x/"));
  // A lone separator is a root and is kept, not stripped to an empty path.
  EXPECT_EQ("\\", StripSlash("\\"));
  EXPECT_EQ("/", StripSlash("/"));
  // WithSlash adds a forward slash only when the path does not already end in a separator of
  // either kind.
  EXPECT_EQ("a/", WithSlash("a"));
  EXPECT_EQ("a\\", WithSlash("a\\"));
  // The empty string counts as all digits here, and as all hex digits below.
  EXPECT_TRUE(IsDigits(""));
  EXPECT_TRUE(IsDigits("0123"));
  EXPECT_FALSE(IsDigits("12a"));
  EXPECT_TRUE(IsHexDigits(""));
  EXPECT_TRUE(IsHexDigits("0aF9"));
  EXPECT_FALSE(IsHexDigits("0g"));
}

TEST(FileUtilsTest, OemUpperCoversLatinAndCyrillic) {
  // "abc ёжик яя" in CP866 -> "ABC ЁЖИК ЯЯ"
  char s[] = "abc \xF1\xA6\xA8\xAA \xEF\xEF";
  OemUpper(s);
  EXPECT_STREQ("ABC \xF0\x86\x88\x8A \x9F\x9F", s);
  // Digits, punctuation and the high byte here must come through unchanged.
  char digits[] = "12:/\x80";
  OemUpper(digits);
  EXPECT_STREQ("12:/\x80", digits);
}

TEST(FileUtilsTest, CopyMoveAndCreateWithPath) {
  TempDir d;
  platform::FileSystem& host = platform::HostFileSystem();
  d.Write("src.txt", "hello");
  // Both FileCopy and FileMove take the destination first and the source second, and return 0 on
  // success.
  EXPECT_EQ(0, FileCopy(d.File("dst.txt").c_str(), d.File("src.txt").c_str(), host));
  EXPECT_EQ("hello", d.Read("dst.txt"));
  EXPECT_EQ(0, FileMove(d.File("moved.txt").c_str(), d.File("src.txt").c_str(), host));
  EXPECT_FALSE(d.Exists("src.txt"));
  EXPECT_EQ("hello", d.Read("moved.txt"));
  // A failed copy leaves the source and no destination.
  EXPECT_NE(0, FileMove(d.File("x.txt").c_str(), d.File("missing").c_str(), host));
  EXPECT_FALSE(d.Exists("x.txt"));
  // A file moved or copied onto itself stays.
  EXPECT_EQ(0, FileMove((d.path() + "/./moved.txt").c_str(), d.File("moved.txt").c_str(), host));
  EXPECT_EQ(0, FileCopy(d.File("moved.txt").c_str(), d.File("moved.txt").c_str(), host));
  EXPECT_EQ("hello", d.Read("moved.txt"));

  // The path mixes backslashes and slashes. Every missing directory on the way is created, and the
  // last component becomes an empty file, not a directory.
  ASSERT_EQ(0, CreateEmptyWithPath(host, (d.path() + "\\a\\b/c.txt").c_str()));
  EXPECT_TRUE(DirExists(d.File("a/b").c_str(), host));
  // DirExists accepts a trailing backslash on the directory name.
  EXPECT_TRUE(DirExists((d.path() + "\\a\\").c_str(), host));
  EXPECT_FALSE(DirExists(d.File("a/b/c.txt").c_str(), host));
}

TEST(FileUtilsTest, FailedCopyKeepsOldDestinationWhole) {
  TempDir d;
  d.Write("src", std::string(100000, 'n'));
  d.Write("dst", "old content");
  FaultyFileSystem fs;
  // Writes through this file system fail with ENOSPC once the limit is reached, so the 100000-byte
  // source cannot be copied whole.
  fs.FailWritesAfter(1000, ENOSPC);
  EXPECT_NE(0, FileCopy(d.File("dst").c_str(), d.File("src").c_str(), fs));
  // The destination keeps its old content, so the failed copy did not write into it in place.
  EXPECT_EQ("old content", d.Read("dst"));
  std::vector<std::string> names;
  platform::ListDirectory(d.path().c_str(), &names);
  EXPECT_EQ(2u, names.size());  // no temporary file left behind
}

TEST(FileUtilsTest, UtcOffsetHours) {
  // TZ is saved here and restored at the end so later tests see the original zone. Each tzset call
  // makes the C library reread the variable after it changes.
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  struct Row {
    const char* tz;
    int hours;
  } rows[] = {{"UTC0", 0}, {"MSK-3", 3}, {"EST5", -5}, {"IST-5:30", 5}};
  for (const Row& r : rows) {
    setenv("TZ", r.tz, 1);
    tzset();
    EXPECT_EQ(r.hours, UtcOffsetHours()) << r.tz;
  }
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(FileUtilsTest, RunCommandGivesExitStatus) {
  // The result is the command's exit status. 127 is the shell's status for a command it could not
  // find.
  EXPECT_EQ(0, RunCommand("true"));
  EXPECT_EQ(3, RunCommand("exit 3"));
  EXPECT_EQ(255, RunCommand("exit 255"));
  EXPECT_EQ(127, RunCommand("/nonexistent/command"));
}

}  // namespace
