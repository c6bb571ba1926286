// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/bad_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bases/msg_dir_base.h"
#include "message/message.h"
#include "support/config_fixture.h"
#include "support/temp_dir.h"

namespace {

// Runs configuration statements and BadMessage against *.MSG files in a temporary directory.
class BadMessageTest : public ConfigFixture {
 protected:
  /// A base over "in" holding a damaged 1.msg, positioned on it.
  void DamagedMessage() {
    // Seven bytes are far short of a message header, so the read fails while the base stays
    // positioned on 1.msg.
    d.Write("in/1.msg", "garbage");
    ASSERT_TRUE(in.Set(d.File("in").c_str(), BaseUse::kScan));
    ASSERT_TRUE(in.Rewind());
    Message m;
    // This confirms the message really is damaged before BadMessage sees it.
    ASSERT_FALSE(in.ReadMsg(&m));
  }
  std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

  TempDir d;
  MsgDirBase in;
};

TEST_F(BadMessageTest, StatementChecks) {
  // The directory must exist so that Move to it is accepted.
  d.Write("bad/.keep", "");
  const struct {
    std::string text;
    const char* message;  // null: accepted
  } rows[] = {
      {"BadMessages: Skip\nBadMessages: Skip\n", "BadMessages: already defined."},
      {"BadMessages: Move \"\"\n", "Missed Message base name."},
      {"BadMessages: Move \"$bad\"\n", "You can use only MSG base as base for bad mail."},
      {"BadMessages: Move \"@bad\"\n", "You can use only MSG base as base for bad mail."},
      {"BadMessages: Move \"#bad\"\n", "You can use only MSG base as base for bad mail."},
      {"BadMessages: Move " + Quoted(d.File("none")) + "\n", "Invalid message base name."},
      {"BadMessages: Move " + Quoted(d.File("bad")) + "\n", nullptr},
      {"BadMessages: Delete\n", nullptr},
  };
  // A fresh RunConfig for each row means "already defined" can only come from a statement repeated
  // within one text.
  for (const auto& r : rows) {
    RunConfig fresh(platform::HostFileSystem());
    LogCapture capture;
    int got = ReadInto(fresh, r.text);
    if (!r.message) {
      EXPECT_EQ(0, got) << r.text << capture.Text();
      continue;
    }
    EXPECT_EQ(1, got) << r.text;
    const std::string shown = capture.Text();
    // The error text follows the last "^ " marker in the captured log.
    EXPECT_EQ(std::string(r.message) + "\n",
              shown.substr(shown.rfind("^ ") + 2)) << r.text;
  }
  // This is held by reference, so after the later Read it shows what the Move statement set.
  const BadMessagesPolicy& policy = config().badMessages;
  EXPECT_EQ(kBadExit, policy.treatment);
  ASSERT_EQ(0, Read("BadMessages: Move " + Quoted(d.File("bad")) + "\n"));
  EXPECT_EQ(kBadMove, policy.treatment);
  ASSERT_NE(nullptr, policy.base);
  EXPECT_EQ(d.File("bad") + "/", policy.base->BaseName());
}

TEST_F(BadMessageTest, ExitIsTheDefaultAndEndsTheRun) {
  DamagedMessage();
  ASSERT_EQ(0, Read("LogFile: \"" + d.File("molvex.log") + "\"\n"));
  // With no BadMessages statement the treatment is Exit: BadMessage returns false to end the run,
  // logs the file name and leaves the file.
  EXPECT_FALSE(BadMessage(&in, config().badMessages));
  TheLog.Close();
  const std::string log = d.Read("molvex.log");
  EXPECT_NE(std::string::npos,
            log.find(" Message " + d.File("in/1.msg") + " is bad. Exit.\n")) << log;
  EXPECT_TRUE(d.Exists("in/1.msg"));
}

TEST_F(BadMessageTest, SkipLeavesTheMessage) {
  ASSERT_EQ(0, Read("BadMessages: Skip\n"));
  DamagedMessage();
  LogCapture log;
  EXPECT_TRUE(BadMessage(&in, config().badMessages));
  EXPECT_EQ("Skip bad message " + d.File("in/1.msg") + "\n", log.Text());
  EXPECT_TRUE(d.Exists("in/1.msg"));
}

TEST_F(BadMessageTest, DeleteRemovesTheMessage) {
  ASSERT_EQ(0, Read("BadMessages: Delete\n"));
  DamagedMessage();
  LogCapture log;
  EXPECT_TRUE(BadMessage(&in, config().badMessages));
  EXPECT_EQ("Delete bad message " + d.File("in/1.msg") + "\n", log.Text());
  EXPECT_FALSE(d.Exists("in/1.msg"));
}

// bad/4.MSG is already there, so the damaged bytes go to 5.msg, a number above it written in lower
// case.
TEST_F(BadMessageTest, MoveCopiesTheBytesAboveTheNumbersInUse) {
  d.Write("bad/4.MSG", "an older bad message");
  ASSERT_EQ(0, Read("BadMessages: Move " + Quoted(d.File("bad")) + "\n"));
  DamagedMessage();
  LogCapture log;
  EXPECT_TRUE(BadMessage(&in, config().badMessages));
  EXPECT_EQ("Move bad message " + d.File("in/1.msg") + " to " + d.File("bad") + "/\n",
            log.Text());
  EXPECT_FALSE(d.Exists("in/1.msg"));
  EXPECT_EQ("garbage", d.Read("bad/5.msg"));
}

TEST_F(BadMessageTest, FailedMoveLeavesTheMessage) {
  d.Write("bad/.keep", "");
  ASSERT_EQ(0, Read("BadMessages: Move " + Quoted(d.File("bad")) + "\n"));
  DamagedMessage();
  // The bad-mail directory has gone since the configuration was read.
  std::filesystem::remove_all(d.File("bad"));
  LogCapture log;
  EXPECT_TRUE(BadMessage(&in, config().badMessages));
  EXPECT_TRUE(d.Exists("in/1.msg"));
}

}  // namespace
