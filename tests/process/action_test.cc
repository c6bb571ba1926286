// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/action.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <memory>
#include <string>

#include "config/run_config.h"
#include "core/log.h"
#include "message/message_text.h"
#include "message/message.h"
#include "support/fake_msg_base.h"
#include "support/log_capture.h"

namespace {

// Every test starts from a config whose main address is 2:5020/1 and a private message from
// 2:5020/7 to that address. The scanned base is a fake with the prefix "net/", and the logs expect
// its current message to be named net/1.MSG.
class ActionTest : public ::testing::Test {
 protected:
  // The own address is set and the config finished before the context is taken from it. Later
  // tests change config_.process after this point and expect ctx_ to see the change.
  void SetUp() override {
    config_.own.SetMain(FtnAddress::FromText("2:5020/1"));
    config_.Finish();
    ctx_ = config_.Context();
    // The text opens with a ^A MSGID kludge line. MoveWritesThenDeletes expects the stored body to
    // be only "line one\rline two\r", so SetText keeps kludges out of body.
    SetText(msg_, "\x01MSGID: 2:5020/7 12345678\rline one\rline two\r", MessageOptions());
    msg_.fromAddr = FtnAddress::FromText("2:5020/7");
    msg_.toAddr = FtnAddress::FromText("2:5020/1");
    msg_.SetFromName("Ivan");
    msg_.SetToName("Sysop");
    msg_.SetSubject("Hello");
    // Pvt is set here so RewriteAppliesTheHeader can show a must-clear condition removing it.
    msg_.Set(Message::kPvt);
  }

  // An action of the kind with a fake target base; the target stays
  // reachable through target_.
  std::unique_ptr<Action> Make(const ActionKind* kind) {
    // Each call replaces target_, so target_ stays valid only while the most recently made action
    // lives.
    auto a = std::make_unique<Action>();
    a->kind = kind;
    // The "out/" prefix is the target name that appears in the Move and Copy log lines.
    auto t = std::make_unique<FakeMsgBase>("out/");
    // The raw pointer is taken before ownership moves into the action; after the move, t is empty.
    target_ = t.get();
    a->base = std::move(t);
    return a;
  }

  RunConfig config_{platform::HostFileSystem()};
  RunContext ctx_;
  Message msg_;
  // This fake records what an action does to the scanned base: written parts, rewritten messages
  // and a deletes count. Tests inspect these instead of real files.
  FakeMsgBase scanned_{"net/"};
  FakeMsgBase* target_ = nullptr;
};

// A move opens the target once, writes one copy (body without the kludge), closes the target once,
// then deletes the original from the scanned base exactly once.
TEST_F(ActionTest, MoveWritesThenDeletes) {
  auto a = Make(&kMoveAction);
  // The argument is a level threshold: Listing shows that a capture at 4 misses output that a
  // capture at 5 catches.
  LogCapture capture(2);
  EXPECT_TRUE(a->Execute(ctx_, &scanned_, &msg_));
  ASSERT_EQ(1u, target_->written.size());
  EXPECT_EQ("line one\rline two\r", target_->written[0].body);
  EXPECT_EQ("Ivan", target_->written[0].fromName);
  EXPECT_EQ(1, scanned_.deletes);
  EXPECT_EQ(1, target_->opens);
  EXPECT_EQ(1, target_->closes);
  EXPECT_EQ("Move msg net/1.MSG to out/\n", capture.Text());
}

// Each row sets up one failure and the outcome expected from it. Openresult 0 means the target
// open fails: nothing is written and nothing is closed. failWriteAfter 0 fails the first write; -1
// never fails a write. A failErrno other than zero adds the system's message text to the log line.
TEST_F(ActionTest, MoveAndCopyFailures) {
  const struct {
    const ActionKind* kind;
    int openResult;
    int failWriteAfter;
    bool failDelete;
    int failErrno;
    size_t written;  // messages in the target afterwards
    int deletes;     // deletions in the scanned base
    int closes;
    const char* log;
  } rows[] = {
      {&kMoveAction, 0, -1, false, 0, 0, 0, 0,
       "Move msg net/1.MSG to out/\nError opening base 'out/'\n"},
      {&kMoveAction, 1, 0, false, 0, 0, 0, 1,
       "Move msg net/1.MSG to out/\nError writing message net/1.MSG to out/\n"},
      // The system's reason is named, and the run will end in error.
      {&kMoveAction, 1, 0, false, ENOSPC, 0, 0, 1,
       "Move msg net/1.MSG to out/\nError writing message net/1.MSG to out/: "
       "No space left on device\n"},
      // The copy was written before the deletion failed: the message is
      // in both bases, never in neither.
      {&kMoveAction, 1, -1, true, EACCES, 1, 0, 1,
       "Move msg net/1.MSG to out/\nError deleting message net/1.MSG: Permission denied\n"},
      {&kCopyAction, 1, -1, true, 0, 1, 0, 1, "Copy msg net/1.MSG to out/\n"},
      {&kCopyAction, 1, 0, false, EIO, 0, 0, 1,
       "Copy msg net/1.MSG to out/\nError writing message net/1.MSG to out/: "
       "Input/output error\n"},
  };
  for (const auto& r : rows) {
    auto a = Make(r.kind);
    // A fresh scanned base per row keeps the deletes count at zero. The shared scanned_ would
    // carry counts over from earlier rows.
    FakeMsgBase scanned("net/");
    target_->openResult = r.openResult;
    target_->failWriteAfter = r.failWriteAfter;
    target_->failErrno = r.failErrno;
    scanned.failDelete = r.failDelete;
    scanned.failErrno = r.failErrno;
    // ctx_ is shared by all rows, so the counter is reset to test each row on its own.
    ctx_.systemWriteErrors = 0;
    LogCapture capture(2);
    bool ok = a->Execute(ctx_, &scanned, &msg_);
    // Only a copy whose write succeeds reports success. A move whose delete fails reports failure
    // even though its copy was written; a copy never deletes, so a failing delete cannot affect
    // it.
    EXPECT_EQ(r.kind == &kCopyAction && r.failWriteAfter < 0, ok) << r.log;
    EXPECT_EQ(r.written, target_->written.size()) << r.log;
    EXPECT_EQ(r.deletes, scanned.deletes) << r.log;
    EXPECT_EQ(r.closes, target_->closes) << r.log;
    EXPECT_EQ(r.log, capture.Text());
    // Only failures that carry an errno are counted. The second row (errno 0) leaves 0; the ENOSPC
    // row counts 1.
    EXPECT_EQ(!ok && r.failErrno != 0 ? 1 : 0, ctx_.systemWriteErrors) << r.log;
  }
}

TEST_F(ActionTest, MoveAddsOurViaOnlyWithSetViaAlways) {
  auto a = Make(&kCopyAction);
  a->Execute(ctx_, &scanned_, &msg_);
  // The setting is changed on config_ after ctx_ was taken, yet the second Execute sees it. The
  // context therefore reads this setting through the config rather than keeping a copy.
  config_.process.setViaAlways = true;
  a->Execute(ctx_, &scanned_, &msg_);
  ASSERT_EQ(2u, target_->written.size());
  // Only the second write, made with setViaAlways on, carries a Via kludge with our main address.
  EXPECT_EQ(std::string::npos, target_->written[0].text.find("\x01Via 2:5020/1 Molvex"));
  EXPECT_NE(std::string::npos, target_->written[1].text.find("\x01Via 2:5020/1 Molvex"));
}

// Delete needs no target base. A failing delete logs its action line first, then the error, with
// no errno text because failErrno is 0 here.
TEST_F(ActionTest, Delete) {
  Action a;
  a.kind = &kDeleteAction;
  LogCapture capture(2);
  EXPECT_TRUE(a.Execute(ctx_, &scanned_, &msg_));
  EXPECT_EQ(1, scanned_.deletes);
  scanned_.failDelete = true;
  EXPECT_FALSE(a.Execute(ctx_, &scanned_, &msg_));
  EXPECT_EQ("Delete msg net/1.MSG\nDelete msg net/1.MSG\n"
            "Error deleting message net/1.MSG\n",
            capture.Text());
}

// The '*' addresses keep both addresses. 'k' must-set turns on KS, 'p' must-clear turns off Pvt,
// and names and subject stay as they were. The result goes back into the scanned base as a
// rewrite, not a new write.
TEST_F(ActionTest, RewriteAppliesTheHeader) {
  Action a;
  a.kind = &kRewriteAction;
  a.header = std::make_unique<Mask>();
  Mask& h = *a.header;
  h.fromAddr = h.toAddr = FtnAddress::FromText("*");
  h.SetCondition('k', kMustSet);
  h.SetCondition('p', kMustClear);
  LogCapture capture(2);
  EXPECT_TRUE(a.Execute(ctx_, &scanned_, &msg_));
  ASSERT_EQ(1u, scanned_.rewritten.size());
  const StoredMessage& s = scanned_.rewritten[0];
  EXPECT_EQ(Message::kKS, s.flags & (Message::kKS | Message::kPvt));
  EXPECT_EQ("Ivan", s.fromName);
  EXPECT_EQ("Hello", s.subject);
  EXPECT_EQ("Rewrite msg net/1.MSG\n", capture.Text());
  scanned_.failRewrite = true;
  EXPECT_FALSE(a.Execute(ctx_, &scanned_, &msg_));
  EXPECT_NE(std::string::npos,
            capture.Text().find("Error rewriting message net/1.MSG\n"));
}

// @FromName, @FromAddr and @Subject expand, "@@" gives a single "@", and an unknown "@Nothing" is
// printed as it stands. The display text is logged even though logIgnore was turned off.
TEST_F(ActionTest, IgnoreAndDisplay) {
  Action ignore;
  ignore.kind = &kIgnoreAction;
  Action display;
  display.kind = &kDisplayAction;
  display.text = "From @FromName (@FromAddr) about @Subject, @@ @Nothing";
  LogCapture capture(2);
  EXPECT_TRUE(ignore.Execute(ctx_, &scanned_, &msg_));
  // After this change the second ignore writes no log line; only the first ignore's line appears
  // in the capture.
  config_.process.logIgnore = false;
  EXPECT_TRUE(ignore.Execute(ctx_, &scanned_, &msg_));
  EXPECT_TRUE(display.Execute(ctx_, &scanned_, &msg_));
  EXPECT_EQ("Ignore msg net/1.MSG\n"
            "From Ivan (2:5020/7) about Hello, @ @Nothing\n",
            capture.Text());
}

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r";
  return s;
}

// A limit of 10 lines leaves a 10-line body alone. With 11 lines it writes two parts into the
// scanned base itself, each headed by a SPLITTED kludge "Part i of N", deletes the original once,
// and leaves msg_.body in memory unchanged.
TEST_F(ActionTest, SplitIntoParts) {
  Action a;
  a.kind = &kSplitAction;
  a.lines = 10;
  // Exactly ten lines: nothing to do.
  msg_.body = Lines(10);
  EXPECT_TRUE(a.Execute(ctx_, &scanned_, &msg_));
  EXPECT_TRUE(scanned_.written.empty());
  EXPECT_EQ(0, scanned_.deletes);

  msg_.body = Lines(11);
  LogCapture capture(2);
  EXPECT_TRUE(a.Execute(ctx_, &scanned_, &msg_));
  ASSERT_EQ(2u, scanned_.written.size());
  EXPECT_EQ("\x01SPLITTED: By Molvex. Part 1 of 2\r" + Lines(10),
            scanned_.written[0].body);
  EXPECT_EQ("\x01SPLITTED: By Molvex. Part 2 of 2\rline 11\r",
            scanned_.written[1].body);
  // The parts are flagged to get a new MSGID, so they do not repeat the original's identifier.
  EXPECT_TRUE(scanned_.written[1].flags & Message::kRenewMsgId);
  EXPECT_EQ("Ivan", scanned_.written[1].fromName);
  EXPECT_EQ(1, scanned_.deletes);
  EXPECT_EQ(Lines(11), msg_.body);
  EXPECT_EQ("Split message net/1.MSG\n   Message splitted to 2 Parts\n",
            capture.Text());
}

TEST_F(ActionTest, SplitKeepsTheWholeUntilEveryPartIsWritten) {
  Action a;
  a.kind = &kSplitAction;
  a.lines = 2;
  msg_.body = Lines(5) + "no end";
  scanned_.failWriteAfter = 2;
  LogCapture capture(2);
  EXPECT_FALSE(a.Execute(ctx_, &scanned_, &msg_));
  EXPECT_EQ(2u, scanned_.written.size());  // parts before the failure stay
  EXPECT_EQ(0, scanned_.deletes);          // the whole message stays too
  EXPECT_EQ(Lines(5) + "no end", msg_.body);
  EXPECT_EQ("Split message net/1.MSG\n   Error writing splitted message.\n",
            capture.Text());

  // A fresh base without the write failure takes all three parts; only the final deletion fails.
  FakeMsgBase scanned("net/");
  scanned.failDelete = true;
  LogCapture capture2(2);
  EXPECT_FALSE(a.Execute(ctx_, &scanned, &msg_));
  ASSERT_EQ(3u, scanned.written.size());
  // The unterminated tail is carried into the last part as it is, with no CR added.
  EXPECT_EQ("\x01SPLITTED: By Molvex. Part 3 of 3\rline 5\rno end",
            scanned.written[2].body);
  EXPECT_NE(std::string::npos,
            capture2.Text().find("   Error deleting splitted message.\n"));
}

TEST_F(ActionTest, Recode) {
  Action a;
  a.kind = &kRecodeAction;
  // An identity table, so only 'l' and 'I' change. The table is applied to the names as well as
  // the body: "Ivan" becomes "ivan".
  for (int i = 0; i < 256; ++i) a.table[i] = static_cast<unsigned char>(i);
  a.table['l'] = 'L';
  a.table['I'] = 'i';
  LogCapture capture(2);
  EXPECT_TRUE(a.Execute(ctx_, &scanned_, &msg_));
  ASSERT_EQ(1u, scanned_.rewritten.size());
  EXPECT_EQ("Line one\rLine two\r", scanned_.rewritten[0].body);
  EXPECT_EQ("ivan", scanned_.rewritten[0].fromName);
  scanned_.failRewrite = true;
  EXPECT_FALSE(a.Execute(ctx_, &scanned_, &msg_));
  EXPECT_EQ("Recode msg net/1.MSG\nRecode msg net/1.MSG\n"
            "Error recoding message net/1.MSG\n",
            capture.Text());
}

// A default Action has no kind. Execute still returns true and leaves the scanned base untouched.
TEST_F(ActionTest, AnActionWithoutKindDoesNothing) {
  Action a;
  EXPECT_TRUE(a.Execute(ctx_, &scanned_, &msg_));
  EXPECT_TRUE(scanned_.written.empty() && scanned_.rewritten.empty());
  EXPECT_EQ(0, scanned_.deletes);
}

// Print writes at level 5, so a capture at 4 sees nothing. With no time slots the listing says
// "Always"; one slot at zero is printed as DateToText(0) between '#' signs.
TEST_F(ActionTest, Listing) {
  Action ignore;
  ignore.kind = &kIgnoreAction;
  Action move;
  move.kind = &kMoveAction;
  move.times.push_back(TimeSlot{0, 0});
  {
    LogCapture quiet(4);
    ignore.Print();  // nothing below LogLevel: 5
    EXPECT_EQ("", quiet.Text());
  }
  LogCapture capture(5);
  ignore.Print();
  move.Print();
  EXPECT_EQ("Action: Ignore\n--\nAlways\n--\n"
            "Action: Unknown\n--\n#" + std::string(DateToText(0)) + "# \n--\n",
            capture.Text());
}

}  // namespace
