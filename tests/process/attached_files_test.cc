// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/attached_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/file_utils.h"
#include "message/message.h"
#include "platform/files.h"
#include "process/scan_dir.h"
#include "support/log_capture.h"
#include "support/short_dir.h"
#include "support/temp_dir.h"

namespace {

class AttachedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.zip", std::string(100, 'a'));
    dir_.Write("b.zip", std::string(23, 'b'));
    FileInbound = WithSlash(dir_.path().c_str());
  }
  void TearDown() override {
    FileInbound.clear();
    SkipHiddenFiles = 0;
  }
  std::string In(const std::string& name) const { return FileInbound + name; }
  static std::string Subject(const Message& m) {
    return std::string(m.subject, strnlen(m.subject, sizeof m.subject));
  }
  TempDir dir_;
};

TEST_F(AttachedFilesTest, WalkAndPaths) {
  Message m;
  m.Set(Message::kLoc);
  m.SetSubject("  a.zip  b.zip D:\\FILES\\c.zip /x/d.zip ");
  std::vector<std::string> paths;
  EXPECT_TRUE(ForEachAttach(
      [&paths](const char* name) {
        paths.push_back(AttachPath(name, true));
        return true;
      },
      m));
  EXPECT_EQ((std::vector<std::string>{FileInbound + "a.zip", FileInbound + "b.zip",
                                      "D:\\FILES\\c.zip", "/x/d.zip"}),
            paths);
  FileInbound.clear();
  EXPECT_EQ("a.zip", AttachPath("a.zip", true));

  int calls = 0;
  EXPECT_FALSE(ForEachAttach([&calls](const char*) { return ++calls > 5; }, m));
  EXPECT_EQ(1, calls);  // stops at the first false
  m.SetSubject("   ");
  EXPECT_FALSE(ForEachAttach([](const char*) { return true; }, m));
}

TEST_F(AttachedFilesTest, SizeSumsExistingFiles) {
  Message m;
  m.SetSubject("a.zip missing.zip b.zip");
  EXPECT_EQ(123u, AttachSize(m));
  EXPECT_EQ(123u, m.AttachSize());
  m.SetSubject("   ");
  EXPECT_EQ(kAttachSizeUnknown, AttachSize(m));
  EXPECT_EQ(0u, m.AttachSize());  // the message's own answer turns it into 0
  m.Set(Message::kLoc);           // the sysop's own: paths as written
  m.SetSubject(dir_.path());      // a directory has no file size
  EXPECT_EQ(kAttachSizeUnknown, AttachSize(m));
  EXPECT_EQ(0u, m.AttachSize());
}

TEST_F(AttachedFilesTest, Existence) {
  dir_.Write(".hidden", "h");
  platform::MakeDirectory(dir_.File("sub").c_str());
  struct Row {
    const char* subject;
    bool exists;
  };
  const Row kRows[] = {
      {"a.zip b.zip", true},
      {"a.zip missing.zip", false},
      {"   ", false},
      {"sub", false},          // a directory is no attached file
      {"A.ZIP  B.Zip", true},  // names in other case are found
      {".hidden", true},
  };
  Message m;
  for (const Row& r : kRows) {
    m.SetSubject(r.subject);
    EXPECT_EQ(r.exists, AllAttachesExist(m)) << r.subject;
  }
  SkipHiddenFiles = 1;
  m.SetSubject(".hidden");
  EXPECT_FALSE(AllAttachesExist(m));
  m.SetSubject(In(".hidden"));
  EXPECT_FALSE(AllAttachesExist(m));
  m.SetSubject("a.zip");
  EXPECT_TRUE(AllAttachesExist(m));
}

TEST_F(AttachedFilesTest, CaseBlindPaths) {
  EXPECT_EQ(In("a.zip"), FindAttachPath("A.ZIP", false));
  EXPECT_EQ(In("NEW.ZIP"), FindAttachPath("NEW.ZIP", false));  // nothing there
  Message m;
  m.SetSubject("A.Zip b.ZIP");
  EXPECT_EQ(123u, AttachSize(m));
}

TEST_F(AttachedFilesTest, DeleteSkipsMissingFiles) {
  LogCapture log(5);
  Message m;
  m.SetSubject("missing.zip a.zip");
  EXPECT_TRUE(DeleteAttachedFiles(m));
  EXPECT_FALSE(dir_.Exists("a.zip"));
  EXPECT_TRUE(dir_.Exists("b.zip"));
  platform::MakeDirectory(dir_.File("sub").c_str());
  m.SetSubject("b.zip sub a.zip");
  EXPECT_FALSE(DeleteAttachedFiles(m));
  EXPECT_FALSE(dir_.Exists("b.zip"));  // deleted before the failure
  m.SetSubject(" ");
  EXPECT_FALSE(DeleteAttachedFiles(m));
  EXPECT_EQ("   File not found: '" + In("missing.zip") + "'\n"
            "   Delete: '" + In("a.zip") + "'\n"
            "   Delete: '" + In("b.zip") + "'\n"
            "   Unable to delete: '" + In("sub") + "'\n",
            log.Text());
}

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
  EXPECT_TRUE(dir_.Exists("a.zip"));
  EXPECT_EQ("New subject too long. '" + dir40 + "a.zip " + dir40 + "b.zip'\n"
            "New subject too long. '" + dir30 + "a.zip " + dir30 + "bb.zip'\n",
            log.Text());
}

TEST_F(AttachedFilesTest, MoveAndCopy) {
  ShortDir target;
  std::string to = target.path() + "/";
  LogCapture log(5);
  Message m;
  m.SetSubject("a.zip missing.zip " + In("b.zip"));
  EXPECT_TRUE(CopyAttachedFiles(m, target.path().c_str()));
  EXPECT_EQ(std::string(100, 'a'), target.Read("a.zip"));
  EXPECT_EQ(std::string(23, 'b'), target.Read("b.zip"));
  EXPECT_TRUE(dir_.Exists("a.zip"));
  EXPECT_EQ("a.zip missing.zip " + In("b.zip"), Subject(m));
  EXPECT_EQ("   Copy: '" + In("a.zip") + "' ==> " + to + "\n"
            "   File not found: '" + In("missing.zip") + "'\n"
            "   Copy: '" + In("b.zip") + "' ==> " + to + "\n",
            log.Text());

  ShortDir target2;
  target2.Write("A.ZIP", "old");  // replaced, not joined by a second a.zip
  EXPECT_TRUE(MoveAttachedFiles(m, target2.path().c_str()));
  EXPECT_FALSE(dir_.Exists("a.zip"));
  EXPECT_FALSE(dir_.Exists("b.zip"));
  EXPECT_EQ(std::string(100, 'a'), target2.Read("A.ZIP"));
  EXPECT_FALSE(target2.Exists("a.zip"));
  EXPECT_EQ(std::string(23, 'b'), target2.Read("b.zip"));
  const std::string to2 = target2.path() + "/";
  EXPECT_EQ(to2 + "a.zip " + to2 + "missing.zip " + to2 + "b.zip", Subject(m));

  // Moving onto the files themselves leaves them in place.
  EXPECT_TRUE(MoveAttachedFiles(m, target2.path().c_str()));
  EXPECT_EQ(std::string(23, 'b'), target2.Read("b.zip"));
}

TEST_F(AttachedFilesTest, FailedMoveKeepsTheSubject) {
  dir_.Write("c.zip", "c");
  ShortDir target;
  platform::MakeDirectory(target.File("b.zip").c_str());  // b.zip cannot go there
  Message m;
  m.SetSubject("a.zip b.zip c.zip");
  LogCapture log(5);
  EXPECT_FALSE(MoveAttachedFiles(m, target.path().c_str()));
  EXPECT_EQ("a.zip b.zip c.zip", Subject(m));
  EXPECT_TRUE(target.Exists("a.zip"));   // moved before the failure
  EXPECT_FALSE(dir_.Exists("a.zip"));
  EXPECT_TRUE(dir_.Exists("b.zip"));
  EXPECT_TRUE(dir_.Exists("c.zip"));     // not tried
  EXPECT_FALSE(target.Exists("c.zip"));
  EXPECT_EQ("   Move: '" + In("a.zip") + "' ==> " + target.path() + "/\n"
            "   Unable to move file '" + In("b.zip") + "' to " + target.path() + "/\n",
            log.Text());
  // A subject that would not fit moves nothing.
  m.SetSubject("b.zip c.zip");
  std::string deep = target.path() + "/" + std::string(60, 'x');
  EXPECT_FALSE(MoveAttachedFiles(m, deep.c_str()));
  EXPECT_TRUE(dir_.Exists("c.zip"));
}

// A subject from outside names files that came in with the message: only
// the name part counts, inside the file inbound, whatever path it spells.
TEST_F(AttachedFilesTest, NamesFromOutsideStayInTheInbound) {
  const struct {
    const char* name;
    std::string remote;  // without Loc
    std::string local;   // with Loc
  } kRows[] = {
      {"a.zip", In("a.zip"), In("a.zip")},
      {"/etc/passwd", In("passwd"), "/etc/passwd"},
      {"../x", In("x"), "../x"},
      {"..\\..\\x", In("x"), "..\\..\\x"},
      {"C:..\\boot.ini", In("boot.ini"), "C:..\\boot.ini"},
      {"D:c.zip", In("c.zip"), "D:c.zip"},
      {"..", "", In("..")},
      {".", "", In(".")},
      {"/tmp/", "", "/tmp/"},
      {"x/..", "", "x/.."},
  };
  for (const auto& r : kRows) {
    EXPECT_EQ(r.remote, AttachPath(r.name, false)) << r.name;
    EXPECT_EQ(r.local, AttachPath(r.name, true)) << r.name;
  }

  // An outside file beside the inbound is neither seen nor touched; a
  // refused name is passed over like a missing file.
  ShortDir outside;
  outside.Write("secret", "s");
  outside.Write("a.zip", "outside");
  ShortDir target;
  Message m;
  m.Set(Message::kAtt);
  m.SetSubject(outside.File("secret"));
  EXPECT_FALSE(AllAttachesExist(m));
  EXPECT_EQ(0u, AttachSize(m));
  LogCapture log(5);
  m.SetSubject(outside.File("secret") + " .. " + outside.File("a.zip"));
  EXPECT_TRUE(CopyAttachedFiles(m, target.path().c_str()));
  EXPECT_FALSE(target.Exists("secret"));
  EXPECT_EQ(std::string(100, 'a'), target.Read("a.zip"));  // the inbound's
  EXPECT_TRUE(DeleteAttachedFiles(m));
  EXPECT_TRUE(outside.Exists("secret"));
  EXPECT_TRUE(outside.Exists("a.zip"));
  EXPECT_FALSE(dir_.Exists("a.zip"));
  EXPECT_EQ("   File not found: '" + In("secret") + "'\n"
            "   Refused file name: '..'\n"
            "   Copy: '" + In("a.zip") + "' ==> " + target.path() + "/\n"
            "   File not found: '" + In("secret") + "'\n"
            "   Refused file name: '..'\n"
            "   Delete: '" + In("a.zip") + "'\n",
            log.Text());

  // The sysop's own message keeps its paths.
  m.Set(Message::kLoc);
  m.SetSubject(outside.File("secret"));
  EXPECT_TRUE(AllAttachesExist(m));
  EXPECT_TRUE(MoveAttachedFiles(m, target.path().c_str()));
  EXPECT_EQ("s", target.Read("secret"));
}

TEST_F(AttachedFilesTest, BlockFileInboundInForceForTheScope) {
  std::string global = FileInbound;
  ScanDir block;
  {
    FileInboundScope scope(&block);  // the block has none: global stays
    EXPECT_EQ(global, FileInbound);
  }
  block.FileInbound = "/block/in/";
  {
    FileInboundScope scope(&block);
    EXPECT_EQ("/block/in/", FileInbound);
  }
  EXPECT_EQ(global, FileInbound);
  {
    FileInboundScope scope(nullptr);
    EXPECT_EQ(global, FileInbound);
  }
}

}  // namespace
