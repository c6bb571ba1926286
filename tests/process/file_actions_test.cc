// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/file_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/run_config.h"
#include "core/file_utils.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "process/action.h"
#include "process/scan_dir.h"
#include "process/shell_quote.h"
#include "process/template.h"
#include "support/fake_msg_base.h"
#include "support/log_capture.h"
#include "support/short_dir.h"

namespace {

// Every part of the address holds the same value, so a marker such as AF_TO or AF_FROM can fill a
// whole header address.
FtnAddress Marks(int32_t mark) { return FtnAddress(mark, mark, mark, mark); }

std::string Subject(const Message& m) {
  // The subject is a fixed char array that may fill its size with no terminating zero, so strnlen
  // caps the read at sizeof.
  return std::string(m.subject, strnlen(m.subject, sizeof m.subject));
}

// Each test gets a run configuration whose main address is 2:5020/1 and a message from Ivan at
// 2:5020/7 to Sysop. It also gets a block whose limits the actions point at, and a fake scanned
// base named "net/" that records rewrites.
class FileActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.own.SetMain(FtnAddress::FromText("2:5020/1"));
    config_.Finish();
    ctx_ = config_.Context();
    msg_.fromAddr = FtnAddress::FromText("2:5020/7");
    msg_.toAddr = FtnAddress::FromText("2:5020/1");
    msg_.SetFromName("Ivan");
    msg_.SetToName("Sysop");
    msg_.SetSubject("Hello");
    // The length, 18, is exactly the two CR-ended lines, passed alongside the text.
    msg_.SetBody("line one\rline two\r", 18);
  }

  // An action of the kind; `tpl`, when given, is written as its template.
  // The action belongs to block_, whose limits are resolved as it runs.
  std::unique_ptr<Action> Make(const ActionKind* kind, const std::string& tpl = "",
                               const std::string& path = "") {
    auto a = std::make_unique<Action>();
    a->kind = kind;
    a->path = path;
    a->limits = &block_.limits;
    // WriteFile always gets a template file, even an empty one, while other kinds get one only
    // when text is given.
    if (!tpl.empty() || kind == &kWriteFileAction) {
      // The counter gives each template its own file (t1.tpl, t2.tpl, ...), so actions in one test
      // never overwrite each other's template.
      const std::string name = "t" + std::to_string(++templates_) + ".tpl";
      dir_.Write(name, tpl);
      a->tmpl = std::make_unique<Template>();
      EXPECT_TRUE(a->tmpl->SetFile(dir_.File(name).c_str(), platform::HostFileSystem()));
    }
    return a;
  }
  /// Carries the action out as the scan would, with block_'s limits.
  bool Run(Action& a, Message* m) {
    // Limits are resolved on every run, so values set on block_.own or config_.globalLimits after
    // Make, as the inbound tests do, still apply.
    block_.limits = BlockLimits::Resolve(block_.own, config_.globalLimits);
    return a.Execute(ctx_, &scanned_, m);
  }

  RunConfig config_{platform::HostFileSystem()};
  RunContext ctx_;
  ShortDir dir_;
  int templates_ = 0;
  ScanDir block_;
  Message msg_;
  // The "net/" prefix is why logs name the scanned message "net/1.MSG". Its rewritten list,
  // failRewrite switch and deletes count are what the tests inspect.
  FakeMsgBase scanned_{"net/"};
};

// Flag empties an existing file, creates missing parent directories, and fails under a regular
// file. DelFile succeeds whether or not the file exists.
TEST_F(FileActionsTest, FlagAndDelFile) {
  dir_.Write("busy.flg", "old content");
  auto flag = Make(&kFlagAction, "", dir_.File("busy.flg"));
  auto deep = Make(&kFlagAction, "", dir_.File("new/dir/x.flg"));
  dir_.Write("plain", "");
  auto bad = Make(&kFlagAction, "", dir_.File("plain/x.flg"));  // under a file
  auto del = Make(&kDelFileAction, "", dir_.File("busy.flg"));
  LogCapture log(5);
  EXPECT_TRUE(Run(*flag, &msg_));
  EXPECT_TRUE(dir_.Exists("busy.flg"));
  EXPECT_EQ("", dir_.Read("busy.flg"));
  EXPECT_TRUE(Run(*deep, &msg_));
  EXPECT_TRUE(dir_.Exists("new/dir/x.flg"));
  EXPECT_FALSE(Run(*bad, &msg_));
  EXPECT_TRUE(Run(*del, &msg_));
  EXPECT_FALSE(dir_.Exists("busy.flg"));
  EXPECT_TRUE(Run(*del, &msg_));  // already gone: still true
  const std::string f = dir_.File("busy.flg");
  // "Create file" is logged before the attempt, so the failing path under "plain" appears twice:
  // once as attempted and once with the system error.
  EXPECT_EQ("Create file " + f + "\nCreate file " + dir_.File("new/dir/x.flg") +
                "\nCreate file " + dir_.File("plain/x.flg") +
                "\nError creating file " + dir_.File("plain/x.flg") +
                ": Not a directory\nDelete file " + f + "\nDelete file " + f + "\n",
            log.Text());
}

// WriteFile truncates and writes the expanded template, while AppendToFile adds to the end of the
// file.
TEST_F(FileActionsTest, WriteAndAppendToFile) {
  auto write = Make(&kWriteFileAction, "To @ToName: @Subject\n", dir_.File("o.txt"));
  auto append = Make(&kAppendToFileAction, "From @FromName\n", dir_.File("o.txt"));
  LogCapture log(5);
  EXPECT_TRUE(Run(*write, &msg_));
  EXPECT_TRUE(Run(*append, &msg_));
  EXPECT_TRUE(Run(*append, &msg_));
  EXPECT_EQ("To Sysop: Hello\nFrom Ivan\nFrom Ivan\n", dir_.Read("o.txt"));
  EXPECT_TRUE(Run(*write, &msg_));  // creates anew
  EXPECT_EQ("To Sysop: Hello\n", dir_.Read("o.txt"));
  // After a run the template keeps neither its output nor the message pointer, so the next use
  // starts empty and holds no pointer to a message.
  EXPECT_EQ("", write->tmpl->out);  // no output kept between uses
  EXPECT_EQ(nullptr, write->tmpl->msg);
  // Writing files leaves the scanned message as it was.
  EXPECT_TRUE(scanned_.rewritten.empty());

  // A template that disappeared, or a file that cannot be written, fails.
  auto lost = Make(&kWriteFileAction, "x\n", dir_.File("o2.txt"));
  // The template is removed after Make, so reading it fails only when the action runs.
  platform::RemoveFile(lost->tmpl->file.c_str());
  EXPECT_FALSE(Run(*lost, &msg_));
  // o.txt is now a regular file, so nothing can be created beneath it.
  auto nowhere = Make(&kWriteFileAction, "x\n", dir_.File("o.txt/x"));
  EXPECT_FALSE(Run(*nowhere, &msg_));
  // Only the start of the log is matched with find, because the two failing runs add error lines
  // whose wording is not checked here.
  EXPECT_NE(std::string::npos,
            log.Text().find("Create file " + dir_.File("o.txt") + "\n"
                            "Append to file " + dir_.File("o.txt") + "\n"));
}

// AddNote turns the template's newlines into CRs and puts the note before the existing body. It
// then rewrites the message through the scanned base.
TEST_F(FileActionsTest, AddNoteGoesOnTopAndRewrites) {
  auto note = Make(&kAddNoteAction, "Note for @ToName\nsecond\n");
  LogCapture log(5);
  EXPECT_TRUE(Run(*note, &msg_));
  ASSERT_EQ(1u, scanned_.rewritten.size());
  EXPECT_EQ("Note for Sysop\rsecond\rline one\rline two\r",
            scanned_.rewritten[0].body);
  EXPECT_EQ("Add note " + note->tmpl->file + " to msg net/1.MSG\n", log.Text());

  // A message with no body gets the note as its whole body and stops counting as empty.
  Message empty;
  empty.fromAddr = msg_.fromAddr;
  empty.toAddr = msg_.toAddr;
  empty.SetToName("Sysop");
  ASSERT_TRUE(empty.empty());
  EXPECT_TRUE(Run(*note, &empty));
  EXPECT_EQ("Note for Sysop\rsecond\r", empty.body);
  EXPECT_FALSE(empty.empty());

  // With the base refusing rewrites, the action returns false and logs the message path.
  scanned_.failRewrite = true;
  EXPECT_FALSE(Run(*note, &msg_));
  EXPECT_NE(std::string::npos,
            log.Text().find("Error rewriting message net/1.MSG\n"));
}

// With no template the text runs as a command. Its exit code is only logged: code 3 still leaves
// the action returning true.
TEST_F(FileActionsTest, CallRunsTheCommandAndReportsItsCode) {
  auto call = Make(&kCallAction);
  call->text = "exit 3";
  LogCapture log(5);
  EXPECT_TRUE(Run(*call, &msg_));
  EXPECT_EQ("Execute programm exit 3\nDone execution. Error code == 3\n",
            log.Text());

  // Three arguments: the template output is in the file while the program
  // runs, and the file is gone afterwards.
  auto three = Make(&kCallAction, "Subject: @Subject\n", dir_.File("call.txt"));
  // ShellQuote keeps each path a single argument whatever characters the temporary directory name
  // holds.
  three->text = "cp " + ShellQuote(dir_.File("call.txt")) + " " +
                ShellQuote(dir_.File("copy.txt"));
  EXPECT_TRUE(Run(*three, &msg_));
  EXPECT_EQ("Subject: Hello\n", dir_.Read("copy.txt"));
  // The template output file exists only while the command runs.
  EXPECT_FALSE(dir_.Exists("call.txt"));
  // A file that cannot be written fails before anything runs.
  three->path = dir_.File("copy.txt/x");
  three->text = "touch " + ShellQuote(dir_.File("ran"));
  // The template file cannot be created under copy.txt, so the action fails before the command
  // runs and "ran" never appears.
  EXPECT_FALSE(Run(*three, &msg_));
  EXPECT_FALSE(dir_.Exists("ran"));
}

// Message text with every shell metacharacter reaches the program as the
// exact single arguments, and makes the shell do nothing else.
TEST_F(FileActionsTest, CallPassesMessageTextAsSingleArguments) {
  // The script prints each argument in brackets on its own line, so argument boundaries show in
  // args.out.
  dir_.Write("args.sh", "for a; do printf '[%s]\\n' \"$a\"; done\n");
  auto call = Make(&kCallAction);
  // Unquoted, inside the sysop's double quotes and inside single quotes.
  call->text = "cd " + ShellQuote(dir_.path()) +
               " && /bin/sh args.sh @FromName \"@ToName\" '@Subject' @MsgBody"
               " @FromName@ToName > args.out";
  // The names, subject and body hold quotes, backslashes, command substitutions, separators,
  // redirections, globs and line breaks. Any file a shell acted on them would create (n1, b2, s4,
  // ...) would appear in the directory listing.
  const struct {
    const char* from;
    const char* to;
    const char* subject;
    const char* body;
  } kRows[] = {
      {"a'b\"c $(touch n1)", "`touch n2`;touch n3", "x; touch s1 & touch s2 | touch s3 > s4 < s5",
       "body $(touch b1) `touch b2`\r; touch b3\r"},
      {"'", "\"", "'\"'\"\\'\\\"$HOME ${PATH} $((1+1)) * ? [a] ~ {a,b} # !!",
       "\\\r'\r\"\r"},
      {"\\", "\n touch n4", "a\nb\rc\td  e", "'; touch b4 #\r\"; touch b5 #\r"},
      {"", "&& touch n5 ||", "$(", "`"},
      {")", "' || touch n6 '", "\" || touch s6 \"", "*"},
  };
  for (const auto& r : kRows) {
    Message m;
    m.fromAddr = msg_.fromAddr;
    m.toAddr = msg_.toAddr;
    m.SetFromName(r.from);
    m.SetToName(r.to);
    m.SetSubject(r.subject);
    m.SetBody(r.body, strlen(r.body));
    std::string want;
    // The expected output is each variable expanded on its own, one line per argument. This holds
    // whether the variable was unquoted or inside the sysop's quotes, and "@FromName@ToName" stays
    // one argument.
    for (const char* var : {"@FromName", "@ToName", "@Subject", "@MsgBody"})
      want += "[" + ExpandText(var, &m, ctx_) + "]\n";
    want += "[" + ExpandText("@FromName@ToName", &m, ctx_) + "]\n";
    LogCapture log(5);
    EXPECT_TRUE(Run(*call, &m));
    EXPECT_EQ(want, dir_.Read("args.out")) << r.subject;
    // An exit code of 0 shows the script itself ran to its end.
    EXPECT_NE(std::string::npos, log.Text().find("Error code == 0\n")) << log.Text();
    // Only args.out and args.sh may exist: no injected touch or redirection created anything.
    EXPECT_EQ((std::vector<std::string>{"args.out", "args.sh"}), dir_.List())
        << r.subject;
    // args.out is removed so the next row's output is read alone.
    platform::RemoveFile(dir_.File("args.out").c_str());
  }
}

// Only kLoc is set, not kAtt, so all four attachment actions do nothing, log nothing and still
// return true.
TEST_F(FileActionsTest, AttachActionsNeedTheAttribute) {
  dir_.Write("a.zip", "a");
  ShortDir target;
  msg_.SetSubject(dir_.File("a.zip"));
  msg_.Set(Message::kLoc);
  LogCapture log(5);
  for (const ActionKind* k : {&kDeleteAttachAction, &kChangePathAction,
                       &kMoveAttachAction, &kCopyAttachAction}) {
    auto a = Make(k, "", target.path());
    EXPECT_TRUE(Run(*a, &msg_));
  }
  EXPECT_EQ("", log.Text());
  EXPECT_TRUE(dir_.Exists("a.zip"));
  EXPECT_TRUE(target.List().empty());
  EXPECT_TRUE(scanned_.rewritten.empty());
}

TEST_F(FileActionsTest, MoveAttachUsesTheBlockInboundAndRewrites) {
  ShortDir inbound, target;
  inbound.Write("a.zip", "aaa");
  inbound.Write("b.zip", "bb");
  // The global inbound is set too, so finding the files shows the block's own inbound is the one
  // used.
  config_.globalLimits.fileInbound = "/global/in/";
  block_.own.fileInbound = inbound.path() + "/";
  msg_.Set(Message::kAtt);
  // The two spaces between the names are not kept: the rewritten subject has single spaces and
  // full target paths.
  msg_.SetSubject("a.zip  b.zip");
  auto copy = Make(&kCopyAttachAction, "", target.path());
  auto move = Make(&kMoveAttachAction, "", target.path());
  LogCapture log(5);
  EXPECT_TRUE(Run(*copy, &msg_));
  EXPECT_EQ("aaa", target.Read("a.zip"));
  EXPECT_TRUE(scanned_.rewritten.empty());  // CopyAttach keeps the message
  EXPECT_TRUE(Run(*move, &msg_));
  // The move empties the inbound and rewrites the subject once with the new locations.
  EXPECT_TRUE(inbound.List().empty());
  EXPECT_EQ("bb", target.Read("b.zip"));
  const std::string to = target.path() + "/";
  ASSERT_EQ(1u, scanned_.rewritten.size());
  EXPECT_EQ(to + "a.zip " + to + "b.zip", scanned_.rewritten[0].subject);
  const std::string in = inbound.path() + "/";
  EXPECT_EQ("Copy attached files in net/1.MSG to " + target.path() + "\n"
            "   Copy: '" + in + "a.zip' ==> " + to + "\n"
            "   Copy: '" + in + "b.zip' ==> " + to + "\n"
            "Move attached files in net/1.MSG to " + target.path() + "\n"
            "   Move: '" + in + "a.zip' ==> " + to + "\n"
            "   Move: '" + in + "b.zip' ==> " + to + "\n",
            log.Text());

  // Failures on the way out.
  Message m;
  m.Set(Message::kAtt);
  // A name not in the inbound, followed by a 60-character one, makes the move return false.
  m.SetSubject("x.zip " + std::string(60, 'y'));
  EXPECT_FALSE(Run(*move, &m));
  // With rewrites refused, the move fails when writing the new subject, and the message path is
  // logged.
  scanned_.failRewrite = true;
  msg_.SetSubject("c.zip");
  EXPECT_FALSE(Run(*move, &msg_));
  EXPECT_NE(std::string::npos,
            log.Text().find("Error writing message with new subject net/1.MSG\n"));
}

// ChangePath replaces each name's directory, whether written with backslashes or slashes, or
// strips it when the path is empty. DeleteAttach looks up bare names in the block inbound and logs
// the files it cannot find.
TEST_F(FileActionsTest, ChangePathAndDeleteAttach) {
  ShortDir inbound;
  inbound.Write("a.zip", "a");
  block_.own.fileInbound = inbound.path() + "/";
  msg_.Set(Message::kAtt | Message::kLoc);
  msg_.SetSubject("C:\\X\\a.zip /y/b.zip");
  auto strip = Make(&kChangePathAction, "", "");
  auto change = Make(&kChangePathAction, "", "/z");
  auto del = Make(&kDeleteAttachAction);
  LogCapture log(5);
  EXPECT_TRUE(Run(*change, &msg_));
  EXPECT_EQ("/z/a.zip /z/b.zip", Subject(msg_));
  EXPECT_TRUE(Run(*strip, &msg_));
  EXPECT_EQ("a.zip b.zip", Subject(msg_));
  // Each path change rewrote the message once, so there are two rewrites.
  ASSERT_EQ(2u, scanned_.rewritten.size());
  EXPECT_EQ("a.zip b.zip", scanned_.rewritten[1].subject);
  EXPECT_TRUE(Run(*del, &msg_));
  EXPECT_FALSE(inbound.Exists("a.zip"));
  EXPECT_EQ(2u, scanned_.rewritten.size());  // DeleteAttach keeps the message
  EXPECT_EQ("Change path to attached files in net/1.MSG to /z\n"
            "Strip path to attached files in net/1.MSG\n"
            "Delete files attached to net/1.MSG\n"
            "   Delete: '" + inbound.path() + "/a.zip'\n"
            "   File not found: '" + inbound.path() + "/b.zip'\n",
            log.Text());
}

TEST_F(FileActionsTest, NewMsgBuildsAReplyFromTheTemplate) {
  // NewMsg writes a separate message into its own base, built from the header mask and the
  // expanded template.
  auto a = Make(&kNewMsgAction, "Hello @FromName,\nyou wrote to @ToName.\n");
  auto t = std::make_unique<FakeMsgBase>("out/");
  FakeMsgBase* target = t.get();
  a->base = std::move(t);
  a->header = std::make_unique<Mask>();
  Mask& h = *a->header;
  h.fromName = TextPattern("%");
  // The marker addresses take their values from the original message: the reply goes from its
  // destination to its sender, as the written addresses show.
  h.fromAddr = Marks(AF_TO);
  h.toName = TextPattern("$");
  h.toAddr = Marks(AF_FROM);
  h.subject = TextPattern("Re: @Subject");
  h.SetCondition('p', kMustSet);
  // Only "+" conditions reach the new message, so the original's Loc and K/S are not copied. Apart
  // from RenewMsgId and Empty, the flags are exactly Pvt.
  h.SetCondition('k', kMustClear);  // only "+" letters reach a new message
  msg_.Set(Message::kLoc | Message::kKS);
  LogCapture log(2);
  EXPECT_TRUE(Run(*a, &msg_));
  ASSERT_EQ(1u, target->written.size());
  const StoredMessage& s = target->written[0];
  EXPECT_EQ("Sysop", s.fromName);
  EXPECT_EQ("Ivan", s.toName);
  EXPECT_EQ("2:5020/1", std::string(s.fromAddr.ToStr().c_str()));
  EXPECT_EQ("2:5020/7", std::string(s.toAddr.ToStr().c_str()));
  EXPECT_EQ("Re: Hello", s.subject);
  EXPECT_EQ(Message::kPvt, s.flags & ~(Message::kRenewMsgId | Message::kEmpty));
  EXPECT_TRUE(s.flags & Message::kRenewMsgId);
  EXPECT_EQ("Hello Ivan,\ryou wrote to Sysop.\r", s.body);
  // A new MSGID with our address 2:5020/1 is put in the text.
  EXPECT_NE(std::string::npos, s.text.find("\x01MSGID: 2:5020/1 "));
  // The target base is opened and closed once for the single write.
  EXPECT_EQ(1, target->opens);
  EXPECT_EQ(1, target->closes);
  // The original message is neither rewritten nor deleted.
  EXPECT_TRUE(scanned_.rewritten.empty());
  EXPECT_EQ(0, scanned_.deletes);
  EXPECT_EQ("Create new msg in out/\n", log.Text());
  // The template drops its pointer to the new message once that message is discarded.
  EXPECT_EQ(nullptr, a->tmpl->newMsg);  // no pointer to the discarded message

  // When opening fails there is no close. When the first write fails (failWriteAfter 0), or the
  // template file has vanished, the opened base is still closed once.
  const struct {
    int openResult;
    int failWriteAfter;
    bool loseTemplate;
    int closes;
    const char* log;
  } kRows[] = {
      {0, -1, false, 0, "Error opening base 'out/'\n"},
      {1, 0, false, 1, "Error writing new message out/1.MSG\n"},
      {1, -1, true, 1, "is not exists.\n"},
  };
  for (const auto& r : kRows) {
    target->openResult = r.openResult;
    target->failWriteAfter = r.failWriteAfter;
    // closes is reset on each row so the expected count is per run.
    target->closes = 0;
    // The removal lasts, which is why the lost template is the last row.
    if (r.loseTemplate) platform::RemoveFile(a->tmpl->file.c_str());
    LogCapture fail(5);
    EXPECT_FALSE(Run(*a, &msg_)) << r.log;
    EXPECT_EQ(r.closes, target->closes) << r.log;
    EXPECT_NE(std::string::npos, fail.Text().find(r.log)) << fail.Text();
  }
  // None of the failing runs added a message to the target.
  EXPECT_EQ(1u, target->written.size());
}

}  // namespace
