// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/attached_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/short_dir.h"
#include "support/temp_dir.h"

namespace {

// The inbound is a temporary directory holding a.zip (100 bytes) and b.zip (23 bytes). Bare names
// in a subject resolve against it, and our main address is 2:5020/9999.
class AttachedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.zip", std::string(100, 'a'));
    dir_.Write("b.zip", std::string(23, 'b'));
    // The trailing slash lets In(name) build exactly the paths the log lines print.
    inbound_ = WithSlash(dir_.path().c_str());
    scope_.fileInbound = inbound_;
    own_.SetMain(FtnAddress(2, 5020, 9999, 0));
    scope_.own = &own_;
  }
  std::string In(const std::string& name) const { return inbound_ + name; }
  // The sysop's own message: Loc, from our address.
  static void MakeOwn(Message& m) {
    m.Set(Message::kLoc);
    m.fromAddr = FtnAddress(2, 5020, 9999, 0);
  }
  // The subject field need not be NUL-terminated, so its length is bounded by the array size.
  static std::string Subject(const Message& m) {
    return std::string(m.subject, strnlen(m.subject, sizeof m.subject));
  }
  TempDir dir_;
  std::string inbound_;
  OwnAddresses own_;
  AttachScope scope_;
};

// A missing name is logged and passed over, and the call still succeeds. A directory fails the
// call after earlier names were already deleted. A subject of only a space fails without any log
// line.
TEST_F(AttachedFilesTest, DeleteSkipsMissingFiles) {
  LogCapture log(5);
  Message m;
  m.SetSubject("missing.zip a.zip");
  EXPECT_TRUE(DeleteAttachedFiles(m, scope_));
  EXPECT_FALSE(dir_.Exists("a.zip"));
  EXPECT_TRUE(dir_.Exists("b.zip"));
  platform::MakeDirectory(dir_.File("sub").c_str());
  m.SetSubject("b.zip sub a.zip");
  EXPECT_FALSE(DeleteAttachedFiles(m, scope_));
  EXPECT_FALSE(dir_.Exists("b.zip"));  // deleted before the failure
  m.SetSubject(" ");
  EXPECT_FALSE(DeleteAttachedFiles(m, scope_));
  EXPECT_EQ("   File not found: '" + In("missing.zip") + "'\n"
            "   Delete: '" + In("a.zip") + "'\n"
            "   Delete: '" + In("b.zip") + "'\n"
            "   Unable to delete: '" + In("sub") + "': Is a directory\n",
            log.Text());
}

// Any DOS or Unix directory and drive is stripped from each name, runs of spaces become one, and
// the new directory is prefixed (none when it is empty). The limit is 71 characters: dir30 is 30
// long, so 30+5+1+30+5 = 71 fits, while "bb.zip" makes 72 and leaves the subject unchanged.
TEST_F(AttachedFilesTest, ChangePathRewritesTheSubjectOnly) {
  struct Row {
    const char* subject;
    std::string dir;
    bool ok;
    std::string result;
  };
  const std::string dir40 = "/" + std::string(38, 'd') + "/";
  const std::string dir30 = "/" + std::string(28, 'd') + "/";
  const Row kRows[] = {
      {"C:\\X\\a.zip", "", true, "a.zip"},
      {"/x/a.zip  b.zip", "", true, "a.zip b.zip"},
      {"a.zip C:b.zip", "/in", true, "/in/a.zip /in/b.zip"},
      {"a.zip", "D:\\FILES\\", true, "D:\\FILES\\a.zip"},
      {"a.zip b.zip", dir40, false, "a.zip b.zip"},
      // 71 characters fit, 72 do not.
      {"a.zip b.zip", dir30, true, dir30 + "a.zip " + dir30 + "b.zip"},
      {"a.zip bb.zip", dir30, false, "a.zip bb.zip"},
      {"   ", "/in", false, "   "},
  };
  LogCapture log(5);
  for (const Row& r : kRows) {
    Message m;
    m.SetSubject(r.subject);
    EXPECT_EQ(r.ok, ChangeAttachPath(m, r.dir.c_str())) << r.subject;
    EXPECT_EQ(r.result, Subject(m)) << r.subject;
  }
  // Only the subject changes; no file is moved.
  EXPECT_TRUE(dir_.Exists("a.zip"));
  EXPECT_EQ("New subject too long. '" + dir40 + "a.zip " + dir40 + "b.zip'\n"
            "New subject too long. '" + dir30 + "a.zip " + dir30 + "bb.zip'\n",
            log.Text());
}

// A bare name and the inbound's full path both reach the inbound file. Copy leaves the files and
// the subject alone and passes over missing.zip with a log line.
TEST_F(AttachedFilesTest, MoveAndCopy) {
  ShortDir target;
  std::string to = target.path() + "/";
  LogCapture log(5);
  Message m;
  MakeOwn(m);
  m.SetSubject("a.zip missing.zip " + In("b.zip"));
  EXPECT_TRUE(CopyAttachedFiles(m, target.path().c_str(), scope_));
  EXPECT_EQ(std::string(100, 'a'), target.Read("a.zip"));
  EXPECT_EQ(std::string(23, 'b'), target.Read("b.zip"));
  EXPECT_TRUE(dir_.Exists("a.zip"));
  EXPECT_EQ("a.zip missing.zip " + In("b.zip"), Subject(m));
  EXPECT_EQ("   Copy: '" + In("a.zip") + "' ==> " + to + "\n"
            "   File not found: '" + In("missing.zip") + "'\n"
            "   Copy: '" + In("b.zip") + "' ==> " + to + "\n",
            log.Text());

  ShortDir target2;
  // The target already holds A.ZIP. The moved a.zip replaces its content under that name instead
  // of adding a second file differing only in case.
  target2.Write("A.ZIP", "old");  // replaced, not joined by a second a.zip
  EXPECT_TRUE(MoveAttachedFiles(m, target2.path().c_str(), scope_));
  EXPECT_FALSE(dir_.Exists("a.zip"));
  EXPECT_FALSE(dir_.Exists("b.zip"));
  EXPECT_EQ(std::string(100, 'a'), target2.Read("A.ZIP"));
  EXPECT_FALSE(target2.Exists("a.zip"));
  EXPECT_EQ(std::string(23, 'b'), target2.Read("b.zip"));
  const std::string to2 = target2.path() + "/";
  // After a move the subject names every file, the missing one too, under the target directory.
  EXPECT_EQ(to2 + "a.zip " + to2 + "missing.zip " + to2 + "b.zip", Subject(m));

  // Moving onto the files themselves leaves them in place.
  EXPECT_TRUE(MoveAttachedFiles(m, target2.path().c_str(), scope_));
  EXPECT_EQ(std::string(23, 'b'), target2.Read("b.zip"));
}

// A move stops at the first failure. Files moved before it stay moved, later ones are not tried,
// and the subject keeps its old names.
TEST_F(AttachedFilesTest, FailedMoveKeepsTheSubject) {
  dir_.Write("c.zip", "c");
  ShortDir target;
  platform::MakeDirectory(target.File("b.zip").c_str());  // b.zip cannot go there
  Message m;
  m.SetSubject("a.zip b.zip c.zip");
  LogCapture log(5);
  EXPECT_FALSE(MoveAttachedFiles(m, target.path().c_str(), scope_));
  EXPECT_EQ("a.zip b.zip c.zip", Subject(m));
  EXPECT_TRUE(target.Exists("a.zip"));   // moved before the failure
  EXPECT_FALSE(dir_.Exists("a.zip"));
  EXPECT_TRUE(dir_.Exists("b.zip"));
  EXPECT_TRUE(dir_.Exists("c.zip"));     // not tried
  EXPECT_FALSE(target.Exists("c.zip"));
  EXPECT_EQ("   Move: '" + In("a.zip") + "' ==> " + target.path() + "/\n"
            "   Unable to move file '" + In("b.zip") + "' to " + target.path() + "/: Is a directory\n",
            log.Text());
  // A subject that would not fit moves nothing.
  m.SetSubject("b.zip c.zip");
  // Each name would get a prefix of more than 60 characters, so the new subject cannot fit in 71
  // and nothing is moved.
  std::string deep = target.path() + "/" + std::string(60, 'x');
  EXPECT_FALSE(MoveAttachedFiles(m, deep.c_str(), scope_));
  EXPECT_TRUE(dir_.Exists("c.zip"));
}

// A subject from outside names files that came in with the message: an
// outside file is neither seen nor touched, even under a name the inbound
// also holds; a refused name is passed over like a missing file.
TEST_F(AttachedFilesTest, NamesFromOutsideStayInTheInbound) {
  ShortDir outside;
  outside.Write("secret", "s");
  outside.Write("a.zip", "outside");
  ShortDir target;
  Message m;
  // The sender is not our address, so this message is not the sysop's own.
  m.Set(Message::kAtt | Message::kLoc);  // Loc alone is only a claim
  m.SetSubject(outside.File("secret"));
  // An absolute path outside the inbound is treated as absent: the file does not count as existing
  // and adds no size.
  EXPECT_FALSE(AllAttachesExist(m, scope_));
  EXPECT_EQ(0u, AttachSize(m, scope_));
  LogCapture log(5);
  // The outside a.zip and ".." are refused; b.zip resolves to the inbound's file.
  m.SetSubject(outside.File("a.zip") + " .. b.zip");
  EXPECT_TRUE(CopyAttachedFiles(m, target.path().c_str(), scope_));
  EXPECT_FALSE(target.Exists("a.zip"));
  EXPECT_EQ(std::string(23, 'b'), target.Read("b.zip"));  // the inbound's
  // Delete passes over the refused names, so the inbound's a.zip survives and only b.zip goes.
  EXPECT_TRUE(DeleteAttachedFiles(m, scope_));
  EXPECT_TRUE(outside.Exists("a.zip"));
  EXPECT_TRUE(dir_.Exists("a.zip"));
  EXPECT_FALSE(dir_.Exists("b.zip"));
  EXPECT_EQ("   Refused file name: '" + outside.File("a.zip") + "'\n"
            "   Refused file name: '..'\n"
            "   Copy: '" + In("b.zip") + "' ==> " + target.path() + "/\n"
            "   Refused file name: '" + outside.File("a.zip") + "'\n"
            "   Refused file name: '..'\n"
            "   Delete: '" + In("b.zip") + "'\n",
            log.Text());

  // The sysop's own message keeps its paths.
  MakeOwn(m);
  m.SetSubject(outside.File("secret"));
  EXPECT_TRUE(AllAttachesExist(m, scope_));
  EXPECT_TRUE(MoveAttachedFiles(m, target.path().c_str(), scope_));
  EXPECT_EQ("s", target.Read("secret"));
}

}  // namespace
