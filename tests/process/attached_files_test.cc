// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/attached_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "core/file_utils.h"
#include "message/message.h"
#include "support/temp_dir.h"

namespace {

class AttachedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("a.zip", std::string(100, 'a'));
    dir_.Write("b.zip", std::string(23, 'b'));
    FileInbound = WithSlash(dir_.path().c_str());
  }
  void TearDown() override { FileInbound.clear(); }
  TempDir dir_;
};

TEST_F(AttachedFilesTest, WalkAndPaths) {
  Message m;
  m.SetSubject("  a.zip  b.zip D:\\FILES\\c.zip /x/d.zip ");
  std::vector<std::string> paths;
  EXPECT_TRUE(ForEachAttach(
      [&paths](const char* name) {
        paths.push_back(AttachPath(name));
        return true;
      },
      m));
  EXPECT_EQ((std::vector<std::string>{FileInbound + "a.zip", FileInbound + "b.zip",
                                      "D:\\FILES\\c.zip", "/x/d.zip"}),
            paths);
  FileInbound.clear();
  EXPECT_EQ("a.zip", AttachPath("a.zip"));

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
  m.SetSubject(dir_.path());      // a directory has no file size
  EXPECT_EQ(kAttachSizeUnknown, AttachSize(m));
  EXPECT_EQ(0u, m.AttachSize());
}

}  // namespace
