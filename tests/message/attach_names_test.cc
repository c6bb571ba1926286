// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "message/attach_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

class AttachNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.zip", std::string(100, 'a'));
    dir_.Write("b.zip", std::string(23, 'b'));
    inbound_ = WithSlash(dir_.path().c_str());
    scope_.fileInbound = inbound_;
  }
  std::string In(const std::string& name) const { return inbound_ + name; }
  TempDir dir_;
  std::string inbound_;
  AttachScope scope_;
};

TEST_F(AttachNamesTest, WalkAndPaths) {
  Message m;
  m.Set(Message::kLoc);
  m.SetSubject("  a.zip  b.zip D:\\FILES\\c.zip /x/d.zip ");
  std::vector<std::string> paths;
  EXPECT_TRUE(ForEachAttach(
      [&paths, this](const char* name) {
        paths.push_back(AttachPath(name, true, scope_));
        return true;
      },
      m));
  EXPECT_EQ((std::vector<std::string>{In("a.zip"), In("b.zip"),
                                      "D:\\FILES\\c.zip", "/x/d.zip"}),
            paths);
  EXPECT_EQ("a.zip", AttachPath("a.zip", true, AttachScope()));

  int calls = 0;
  EXPECT_FALSE(ForEachAttach([&calls](const char*) { return ++calls > 5; }, m));
  EXPECT_EQ(1, calls);  // stops at the first false
  m.SetSubject("   ");
  EXPECT_FALSE(ForEachAttach([](const char*) { return true; }, m));
}

TEST_F(AttachNamesTest, SizeSumsExistingFiles) {
  Message m;
  m.SetSubject("a.zip missing.zip b.zip");
  EXPECT_EQ(123u, AttachSize(m, scope_));
  m.SetSubject("   ");
  EXPECT_EQ(kAttachSizeUnknown, AttachSize(m, scope_));
  m.Set(Message::kLoc);           // the sysop's own: paths as written
  m.SetSubject(dir_.path());      // a directory has no file size
  EXPECT_EQ(kAttachSizeUnknown, AttachSize(m, scope_));
}

TEST_F(AttachNamesTest, Existence) {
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
    EXPECT_EQ(r.exists, AllAttachesExist(m, scope_)) << r.subject;
  }
  scope_.skipHiddenFiles = true;
  m.SetSubject(".hidden");
  EXPECT_FALSE(AllAttachesExist(m, scope_));
  m.SetSubject(In(".hidden"));
  EXPECT_FALSE(AllAttachesExist(m, scope_));
  m.SetSubject("a.zip");
  EXPECT_TRUE(AllAttachesExist(m, scope_));
}

TEST_F(AttachNamesTest, CaseBlindPaths) {
  EXPECT_EQ(In("a.zip"), FindAttachPath("A.ZIP", false, scope_));
  EXPECT_EQ(In("NEW.ZIP"), FindAttachPath("NEW.ZIP", false, scope_));  // nothing there
  Message m;
  m.SetSubject("A.Zip b.ZIP");
  EXPECT_EQ(123u, AttachSize(m, scope_));
}

// A subject from outside names files that came in with the message: only
// the name part counts, inside the file inbound, whatever path it spells.
TEST_F(AttachNamesTest, NamesFromOutsideStayInTheInbound) {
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
    EXPECT_EQ(r.remote, AttachPath(r.name, false, scope_)) << r.name;
    EXPECT_EQ(r.local, AttachPath(r.name, true, scope_)) << r.name;
  }

}

}  // namespace
