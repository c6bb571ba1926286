// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/bad_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "platform/memory_file_system.h"
#include "support/config_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Runs BadPacket against an in-memory file system that starts with in/a.pkt holding "packet a".
class BadPacketTest : public ::testing::Test {
 protected:
  BadPacketTest() { fs.AddFile("in/a.pkt", "packet a"); }

  // Builds a policy from the treatment and directory, handles in/a.pkt, keeps the log text in
  // shown and returns BadPacket's result.
  int Handle(BadMailTreatment treatment, const std::string& dir = "") {
    BadPacketsPolicy policy;
    policy.treatment = treatment;
    policy.dir = dir;
    LogCapture capture(0);
    int r = BadPacket("in/a.pkt", policy, fs);
    shown = capture.Text();
    return r;
  }

  platform::MemoryFileSystem fs;
  std::string shown;
};

TEST_F(BadPacketTest, SkipAndExitLeaveTheFile) {
  EXPECT_EQ(0, Handle(kBadSkip));
  EXPECT_EQ("   PKT 'in/a.pkt' skipped.\n", shown);
  // Exit is left to the base: nothing is logged and 0 is returned.
  EXPECT_EQ(0, Handle(kBadExit));  // the base's to handle: nothing here
  EXPECT_EQ("", shown);
  EXPECT_EQ("packet a", fs.Content("in/a.pkt"));
}

TEST_F(BadPacketTest, Delete) {
  EXPECT_EQ(0, Handle(kBadDelete));
  EXPECT_EQ("   PKT 'in/a.pkt' removed.\n", shown);
  EXPECT_FALSE(fs.Exists("in/a.pkt"));
  // A second delete finds no file, so it returns -1 and logs the failure.
  EXPECT_EQ(-1, Handle(kBadDelete));
  EXPECT_EQ("   Can't remove PKT 'in/a.pkt'.\n", shown);
}

// Each bad packet gets a fresh lower-case name of eight hexadecimal digits;
// nothing already in the directory is replaced.
TEST_F(BadPacketTest, MoveGivesFreshNames) {
  // An existing 00000000.pkt must survive three moves into the same directory.
  fs.AddDirectory("bad");
  fs.AddFile("bad/00000000.pkt", "older");
  std::vector<std::string> lines;
  for (const char* content : {"first", "second", "third"}) {
    // The same source path is filled again each time, so three different packets are moved.
    fs.AddFile("in/a.pkt", content);
    ASSERT_EQ(0, Handle(kBadMove, "bad"));
    lines.push_back(shown);
  }
  EXPECT_FALSE(fs.Exists("in/a.pkt"));
  const std::vector<std::string> names = fs.Names("bad");
  // Four files means the older one plus one new file for each move, with none overwritten.
  ASSERT_EQ(4u, names.size());
  std::vector<std::string> contents;
  for (const std::string& n : names) {
    EXPECT_EQ(12u, n.size()) << n;
    EXPECT_TRUE(IsPacketName(n)) << n;
    EXPECT_EQ(std::string::npos, n.substr(0, 8).find_first_not_of("0123456789abcdef")) << n;
    EXPECT_EQ(".pkt", n.substr(8)) << n;
    contents.push_back(fs.Content("bad/" + n));
    // Each new name must appear in one of the logged move lines.
    if (n != "00000000.pkt") {
      EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                       "   PKT 'in/a.pkt' moved to 'bad/" + n + "'.\n"))
          << n;
    }
  }
  // Sorted because the order of names in the directory says nothing about the order of moves.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ((std::vector<std::string>{"first", "older", "second", "third"}), contents);
}

TEST_F(BadPacketTest, MoveThatFailsLeavesTheFile) {
  // A missing target directory gives -1, and the log line must start with the failure text.
  EXPECT_EQ(-1, Handle(kBadMove, "gone"));
  EXPECT_EQ(0u, shown.find("   Can't move PKT 'in/a.pkt' to 'gone/")) << shown;
  EXPECT_EQ("packet a", fs.Content("in/a.pkt"));
}

using BadPacketsStatementTest = ConfigFixture;

TEST_F(BadPacketsStatementTest, ChecksAndValues) {
  TempDir d;
  const std::string bad = d.File("bad");
  d.Write("bad/.keep", "");
  const std::string move = "BadPackets: Move \"" + bad + "\"\n";
  const ErrorRow rows[] = {
      {"BadPackets: Skip\nBadPackets: Skip\n", 2, 16, "BadPackets: already defined."},
      {"BadPackets: Move \"\"\n", 1, 19, "Unable to open bad PKT directory."},
      {"BadPackets: Move \"no/such/dir\"\n", 1, 30, "Unable to open bad PKT directory."},
      {"BadPackets: Exit \"x\"\n", 1, 20, nullptr},
  };
  // Each row is run against a fresh configuration.
  ExpectErrors(rows, std::size(rows));

  // Without the statement the treatment is Exit and given stays false.
  EXPECT_EQ(kBadExit, config().badPackets.treatment);  // without the statement
  EXPECT_FALSE(config().badPackets.given);
  ASSERT_EQ(0, Read(move));
  EXPECT_EQ(kBadMove, config().badPackets.treatment);
  EXPECT_EQ(bad, config().badPackets.dir);
  // The bases made while reading point at the run's policy and passwords.
  const BaseOptions o = config().BaseOptionsNow();
  EXPECT_EQ(&config().badPackets, o.badPackets);
  EXPECT_EQ(&config().passwords, o.passwords);

  for (const auto& [text, treatment] :
       std::vector<std::pair<std::string, BadMailTreatment>>{{"BadPackets: Skip\n", kBadSkip},
                                                              {"BadPackets: Delete\n", kBadDelete},
                                                              {"BadPackets: Exit\n", kBadExit}}) {
    // Fresh resets the configuration so that each single statement is not seen as a repeat.
    Fresh();
    ASSERT_EQ(0, Read(text)) << text;
    EXPECT_EQ(treatment, config().badPackets.treatment) << text;
    // Only Move sets a directory; the other treatments leave it empty.
    EXPECT_EQ("", config().badPackets.dir);
  }
}

}  // namespace
