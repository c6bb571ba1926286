// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "message/attach_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace {

class AttachNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.zip", std::string(100, 'a'));
    dir_.Write("b.zip", std::string(23, 'b'));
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
  TempDir dir_;
  std::string inbound_;
  OwnAddresses own_;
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
  MakeOwn(m);                 // the sysop's own: paths as written
  m.SetSubject(dir_.path());  // a directory has no file size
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

// A subject from outside names files that came in with the message: a
// bare name inside the file inbound, and nothing else.
TEST_F(AttachNamesTest, NamesFromOutsideStayInTheInbound) {
  const struct {
    const char* name;
    std::string remote;  // not written here
    std::string local;   // the sysop's own
  } kRows[] = {
      {"a.zip", In("a.zip"), In("a.zip")},
      {"~x", In("~x"), In("~x")},
      {"^x", In("^x"), In("^x")},
      {"/etc/passwd", "", "/etc/passwd"},
      {"../x", "", "../x"},
      {"sub/x", "", "sub/x"},
      {"..\\..\\x", "", "..\\..\\x"},
      {"C:..\\boot.ini", "", "C:..\\boot.ini"},
      {"D:c.zip", "", "D:c.zip"},
      {"..", "", In("..")},
      {".", "", In(".")},
      {"/tmp/", "", "/tmp/"},
      {"x/..", "", "x/.."},
  };
  for (const auto& r : kRows) {
    EXPECT_EQ(r.remote, AttachPath(r.name, false, scope_)) << r.name;
    EXPECT_EQ(r.local, AttachPath(r.name, true, scope_)) << r.name;
  }
  // Without a file inbound a remote's files are nowhere to be found.
  EXPECT_EQ("", AttachPath("a.zip", false, AttachScope()));
}

// Only a message with Loc, from one of our addresses, not read from a
// packet, was written here; each claim alone is the sender's word.
TEST_F(AttachNamesTest, WrittenHereAndTheFirstRefusedName) {
  Message m;
  m.SetSubject("a.zip /etc/shadow ../b.zip");
  MakeOwn(m);
  EXPECT_TRUE(WrittenHere(m, scope_));
  EXPECT_EQ("", ForeignNameRefused(m, scope_));
  EXPECT_FALSE(WrittenHere(m, AttachScope{scope_.fs, inbound_, false, nullptr}));
  m.Set(Message::kFromPacket);
  EXPECT_FALSE(WrittenHere(m, scope_));
  EXPECT_EQ("/etc/shadow", ForeignNameRefused(m, scope_));
  m.Set(Message::kFromPacket, false);
  m.fromAddr = FtnAddress(2, 450, 7, 0);
  EXPECT_FALSE(WrittenHere(m, scope_));
  MakeOwn(m);
  m.Set(Message::kLoc, false);
  EXPECT_FALSE(WrittenHere(m, scope_));
  m.SetSubject("a.zip b.zip");
  EXPECT_EQ("", ForeignNameRefused(m, scope_));
  scope_.fileInbound = "";
  EXPECT_EQ("a.zip", ForeignNameRefused(m, scope_));
}

}  // namespace
