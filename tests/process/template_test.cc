// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/template.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "config/run_config.h"
#include "core/file_utils.h"
#include "core/ftn_address.h"
#include "message/message_text.h"
#include "message/message.h"
#include "nodelist/nodelists.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "process/scan_dir.h"
#include "process/shell_quote.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// A netmail from Ivan at 2:5020/1.7 to Petr at 2:450/12, two body lines,
// tear and origin lines, kludges and routing lines.
constexpr char kStoredText[] =
    "\x01MSGID: 2:5020/1.7 12345678\r"
    "\x01REPLY: 2:450/12 abcdef01\r"
    "\x01TZUTC: 0300\r"
    "Hello\r"
    "World\r"
    "--- GoldED 3.0\r"
    " * Origin: Home station (2:5020/1.7)\r"
    "SEEN-BY: 5020/1 450/12\r"
    "\x01PATH: 5020/1\r"
    "\x01Via 2:5020/1 LOOPY 01 Jan 2024\r"
    "\x01Via 2:5020/2 LOOPY 01 Jan 2024\r";

// Each test starts from a finished run configuration on the host file system, the sample netmail
// of kStoredText with a fixed header, and a scratch directory for template and nodelist files.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Finish runs before Context is taken, so the context is taken from the finished configuration
    // and not a half-set one.
    config_.Finish();
    ctx_ = config_.Context();
    // The kludges, body, tear line, origin and routing lines come from the stored text. fromAddr
    // is never set here, so the 2:5020/1.7 that the table expects for @FromAddr comes from what
    // SetText reads.
    SetText(msg_, kStoredText, MessageOptions());
    msg_.toAddr = FtnAddress::FromText("2:450/12");
    msg_.SetFromName("Ivan");
    msg_.SetToName("Petr");
    msg_.SetSubject("Hi there");
    msg_.Set(Message::kPvt);
    msg_.Set(Message::kLoc);
    // Three days and 100 seconds back, so @MsgAge counts 3 whole days. The extra 100 seconds keep
    // the age from landing exactly on the day boundary.
    msg_.date = platform::Now() - 3 * 86400 - 100;
  }

  // Expands in text mode. Without a block, the @MaxAge, @MaxAttachSize, @MsgLoops and
  // @MsgAttachSize values fall back to the global limits, as BlockValuesWinOverGlobalOnes shows.
  std::string Expand(const char* text, const BlockLimits* block = nullptr) {
    return ExpandText(text, &msg_, ctx_, ExpandMode::kText, block);
  }

  RunConfig config_{platform::HostFileSystem()};
  RunContext ctx_;
  Message msg_;
  TempDir dir_;
};

TEST_F(TemplateTest, VariableTable) {
  config_.process.sysopName = "Sysop Name";
  config_.own.SetMain(FtnAddress::FromText("2:5020/1"));
  config_.own.AddAka(FtnAddress::FromText("2:450/1"), FtnAddress::FromText("2:450/*"));
  struct Row {
    const char* text;
    std::string expected;
  };
  // Some worked values. @MsgSize is 12 because "Hello\rWorld\r" is 5+1+5+1 bytes. The plain
  // @MsgOrigin and @MsgTearline forms turn "*" into "+" and "---" into "-+-", while the N forms
  // keep the line as stored. @MsgKludges and @MsgVias show each \x01 as "@" and SEEN-BY as
  // SEEN+BY. @Origin builds a fresh line from the empty configured origin and the sender's
  // address.
  const Row kRows[] = {
      {"@ToName", "Petr"},
      {"@FromName", "Ivan"},
      {"@fromname @FROMNAME", "Ivan Ivan"},  // names are case-blind
      {"@Subject", "Hi there"},
      {"@Sysop", "Sysop Name"},
      {"@FromAddr -> @ToAddr", "2:5020/1.7 -> 2:450/12"},
      {"@FromZone:@FromNet/@FromNode.@FromPoint", "2:5020/1.7"},
      {"@ToZone:@ToNet/@ToNode.@ToPoint", "2:450/12.0"},
      {"@FromZone2", "22"},  // the name ends at the digit
      {"@InetFromAddr", "p7.f1.n5020.z2"},
      {"@InetToAddr", "f12.n450.z2"},
      {"@MyAddr", "2:450/1"},  // our AKA towards the recipient
      {"@MsgAttr", "Pvt Loc"},
      {"@MsgAge", "3"},
      {"@MsgOrigin", " + Origin: Home station (2:5020/1.7)"},
      {"@MsgNOrigin", " * Origin: Home station (2:5020/1.7)"},
      {"@MsgTearline", "-+- GoldED 3.0"},
      {"@MsgNTearline", "--- GoldED 3.0"},
      {"@Origin", " * Origin:  (2:5020/1.7)"},
      {"@Tearline", "--- Molvex 3.1.1-qz7/W32"},
      {"@MsgAreaName", "Unknown"},
      {"@MsgSize|@MsgLines", "12|2"},
      {"@MsgRoutedVia", ""},
      {"@MsgID", "2:5020/1.7 12345678"},
      {"@MsgReply", "2:450/12 abcdef01"},
      {"@Version", "3.1.1-qz7/W32"},
      {"@MaxAge @MaxAttachSize @MsgLoops", "NA NA 0"},
      {"@MsgKludges", "@MSGID: 2:5020/1.7 12345678\n@REPLY: 2:450/12 abcdef01\n"
                      "@TZUTC: 0300"},
      {"@MsgVias", "SEEN+BY: 5020/1 450/12\n@PATH: 5020/1\n"
                   "@Via 2:5020/1 LOOPY 01 Jan 2024\n@Via 2:5020/2 LOOPY 01 Jan 2024"},
      {"@MsgBody", "Hello\rWorld"},
      {"@MsgDate", DateToText(msg_.date)},
      {"@MsgHeader", "From: Ivan (2:5020/1.7)\nTo  : Petr (2:450/12)\n"
                     "Subj: Hi there\nDate: " + std::string(DateToText(msg_.date)) +
                     "\nAttr: Pvt Loc"},
      // The syntax: "@@" is one "@", unknown names and lone "@" stay.
      {"Hello @FromName@@host @Foo.", "Hello Ivan@host @Foo."},
      {"@@FromName @ @", "@FromName @ @"},
      {"mail@", "mail@"},
      {"@Nodelists", ""},  // none configured
  };
  // Each row is expanded on its own against the same message, and a failing row is reported with
  // its text.
  for (const Row& r : kRows) EXPECT_EQ(r.expected, Expand(r.text)) << r.text;

  dir_.Write("NODELIST.123", "");
  dir_.Write("sub/pnt5020.ndl", "");
  // An empty message() means the nodelist was accepted; the numeric argument differs between the
  // two calls.
  ASSERT_EQ("", config_.nodelists.Add(dir_.File("NODELIST.123").c_str(), -3, "").message());
  ASSERT_EQ("", config_.nodelists.Add(dir_.File("sub/pnt5020.ndl").c_str(), 2, "").message());
  // Only the base names are listed, comma-separated in the order added, so the "sub/" directory of
  // the second one is dropped.
  EXPECT_EQ("NODELIST.123, pnt5020.ndl", Expand("@Nodelists"));

  // @Date is the current time, so only its shape is checked: a capitalised three-letter word, two
  // digits and a clock time.
  std::string date = Expand("@Date");
  EXPECT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d")))
      << date;
}

TEST_F(TemplateTest, SettingsAndDefaults) {
  config_.process.origin = "My BBS";
  config_.process.tearline = "My tear";
  // The configured origin text goes between "Origin:" and the sender's address in parentheses.
  EXPECT_EQ(" * Origin: My BBS (2:5020/1.7)", Expand("@Origin"));
  EXPECT_EQ("--- My tear", Expand("@Tearline"));

  // Without tear and origin lines: the N forms give defaults, the others nothing.
  Message bare;
  bare.fromAddr = FtnAddress::FromText("1:2/3");
  // For a message without tear or origin lines, the N forms supply a default origin and tear line,
  // and the plain forms expand to nothing.
  EXPECT_EQ(" * Origin: Default Molvex origin. (1:2/3)|--- Molvex 3.1.1-qz7/W32||",
            ExpandText("@MsgNOrigin|@MsgNTearline|@MsgOrigin|@MsgTearline", &bare, ctx_));
  // A tear line without text, an echomail area, no MSGID.
  SetText(bare, "AREA:TEST.ECHO\rbody\r---\r", MessageOptions());
  // A bare "---" tear line gives "-+-" in the plain form and "---" in the N form. The AREA line
  // becomes @MsgAreaName, and the missing MSGID gives "Unknown".
  EXPECT_EQ("-+-|---|TEST.ECHO|Unknown",
            ExpandText("@MsgTearline|@MsgNTearline|@MsgAreaName|@MsgID", &bare, ctx_));

  // Without a message.
  EXPECT_EQ("Unknown Unknown -1 -1 0 0 Unknown",
            ExpandText("@FromName @FromAddr @FromZone @ToPoint @MsgSize @MsgLines @MsgBody",
                       nullptr, ctx_));
  config_.own.SetMain(FtnAddress::FromText("2:5020/1"));
  // With no message, @MyAddr falls back to the main address.
  EXPECT_EQ("2:5020/1", ExpandText("@MyAddr", nullptr, ctx_));
  EXPECT_EQ("", ExpandText(nullptr, &msg_, ctx_));
}

TEST_F(TemplateTest, BlockValuesWinOverGlobalOnes) {
  BlockLimits& global = config_.globalLimits;
  BlockLimits own;
  BlockLimits block;
  // The block is a resolved value, not a view of own and global, so it is resolved again after
  // each change to either.
  auto resolve = [&] { block = BlockLimits::Resolve(own, global); };
  // Nothing anywhere.
  resolve();
  EXPECT_EQ("NA NA 0", Expand("@MaxAge @MaxAttachSize @MsgLoops", &block));
  global.maxAge = 30;
  global.maxAttachSize = 1000;
  global.loopStr = "5020/1 ";
  resolve();
  // The global loop string "5020/1 " gives a count of 1. The block's own "LOOPY", which both Via
  // lines carry, gives 2 below.
  EXPECT_EQ("30 1000 1", Expand("@MaxAge @MaxAttachSize @MsgLoops", &block));
  own.maxAge = 7;
  own.maxAttachSize = 500;
  own.loopStr = "LOOPY";
  resolve();
  EXPECT_EQ("7 500 2", Expand("@MaxAge @MaxAttachSize @MsgLoops", &block));
  // Without a block (ExpandText of the actions) the global values apply.
  EXPECT_EQ("30 1000 1", Expand("@MaxAge @MaxAttachSize @MsgLoops"));

  // The attach size resolves names against the block's file inbound.
  TempDir globalDir, ownDir;
  globalDir.Write("a.zip", std::string(10, 'g'));
  ownDir.Write("a.zip", std::string(25, 'o'));
  // Both inbounds are given with a trailing slash, so the subject's file name can be appended to
  // them directly.
  global.fileInbound = WithSlash(globalDir.path().c_str());
  own.fileInbound = WithSlash(ownDir.path().c_str());
  resolve();
  msg_.SetSubject("a.zip");
  // The subject "a.zip" is looked up in the block's own inbound (25 bytes). Without a block it is
  // looked up in the global inbound (10 bytes).
  EXPECT_EQ("25", Expand("@MsgAttachSize", &block));
  EXPECT_EQ("10", Expand("@MsgAttachSize"));
}

TEST_F(TemplateTest, MsgBodyLineEnds) {
  struct Row {
    std::string body;
    const char* text;
    std::string expected;
  };
  const Row kRows[] = {
      {"one\r\ntwo\r", "@MsgBody", "one\ntwo"},     // pair's CR goes, last CR goes
      {"one\n\rtwo\n", "@MsgBody", "one\ntwo"},     // LF CR pair as well
      {"one\rtwo", "[@MsgBody]", "[one\rtwo]"},     // lone CRs stay here
      {"", "x\n@MsgBody|", "x|"},                   // the text's own line end goes
  };
  for (const Row& r : kRows) {
    // Only the body is replaced; the header and the rest of SetUp's message stay as they were.
    msg_.body = r.body;
    EXPECT_EQ(r.expected, Expand(r.text)) << r.text;
  }
}

TEST_F(TemplateTest, ProcessExpandsTheFileWithLineFeedLineEnds) {
  Template t;
  // The file mixes CR LF, LF and lone CR line ends and has no final line end, which is why the
  // expected output ends at "@Foo".
  dir_.Write("t.tpl",
             "To @ToName\r\n"        // DOS line end: one line feed
             "Body:\n@MsgBody\n"     // the body's CRs become line feeds
             "Lone\rCR\n"
             "End @Foo");
  ASSERT_TRUE(t.SetFile(dir_.File("t.tpl").c_str(), platform::HostFileSystem()));
  // The same message serves as both the original and the one being made.
  t.msg = t.newMsg = &msg_;
  ASSERT_TRUE(t.Process(ctx_));
  // In the output, every line end of the file and every CR of the body becomes a single LF, and
  // the unknown @Foo passes through unchanged.
  EXPECT_EQ("To Petr\nBody:\nHello\nWorld\nLone\nCR\nEnd @Foo", t.out);

  std::string text;
  // ToText gives the output with CR line ends, the form of a message text.
  t.ToText(&text);
  EXPECT_EQ("To Petr\rBody:\rHello\rWorld\rLone\rCR\rEnd @Foo", text);

  // Process appends; Clear empties.
  std::string first = t.out;
  // Process does not clear out, so a second run leaves the expansion twice over.
  ASSERT_TRUE(t.Process(ctx_));
  EXPECT_EQ(first + first, t.out);
  t.Clear();
  EXPECT_EQ("", t.out);
}

TEST_F(TemplateTest, LongLinesAreReadInPieces) {
  // A name cut by the 4095-character piece is not a variable.
  std::string text = std::string(4090, 'x') + "@FromName " + "@FromName\n";
  dir_.Write("long.tpl", text);
  Template t;
  ASSERT_TRUE(t.SetFile(dir_.File("long.tpl").c_str(), platform::HostFileSystem()));
  t.msg = t.newMsg = &msg_;
  ASSERT_TRUE(t.Process(ctx_));
  EXPECT_EQ(std::string(4090, 'x') + "@FromName Ivan\n", t.out);
}

TEST_F(TemplateTest, NewMsgDescribesTheMessageBeingMade) {
  config_.own.SetMain(FtnAddress::FromText("2:5020/1"));
  config_.own.AddAka(FtnAddress::FromText("1:100/1"), FtnAddress::FromText("1:*/*"));
  Message made;
  made.fromAddr = FtnAddress::FromText("2:5020/1");
  made.toAddr = FtnAddress::FromText("1:100/200");
  dir_.Write("reply.tpl", "@FromName|@MyAddr|@Origin");
  Template t;
  ASSERT_TRUE(t.SetFile(dir_.File("reply.tpl").c_str(), platform::HostFileSystem()));
  t.msg = &msg_;
  // The original message and the one being made differ here, to show which variable reads which.
  t.newMsg = &made;
  ASSERT_TRUE(t.Process(ctx_));
  EXPECT_EQ("Ivan|1:100/1| * Origin:  (2:5020/1)", t.out);
}

TEST_F(TemplateTest, FileErrorsAreLoggedAndFail) {
  LogCapture log(5);
  Template t;
  // A refused SetFile adds nothing to the log; the first logged line comes from the Process call
  // below, which finds no file set.
  EXPECT_FALSE(t.SetFile(dir_.File("missing.tpl").c_str(), platform::HostFileSystem()));
  EXPECT_FALSE(t.SetFile(dir_.path().c_str(), platform::HostFileSystem()));  // a directory
  EXPECT_FALSE(t.Process(ctx_));
  dir_.Write("gone.tpl", "x");
  ASSERT_TRUE(t.SetFile(dir_.File("gone.tpl").c_str(), platform::HostFileSystem()));
  // The file is removed after SetFile accepted it, so Process finds it gone when it runs.
  platform::RemoveFile(dir_.File("gone.tpl").c_str());
  EXPECT_FALSE(t.Process(ctx_));

  t.out = "line\n";
  std::string bad = dir_.File("no/such/dir/out.txt");
  // Mode 1 creates and mode 2 appends, and each failure logs its own wording with the system error
  // text.
  EXPECT_FALSE(t.WriteToFile(bad.c_str(), 1, platform::HostFileSystem()));
  EXPECT_FALSE(t.WriteToFile(bad.c_str(), 2, platform::HostFileSystem()));
  EXPECT_EQ("Template file not set\n"
            "Template file '" + dir_.File("gone.tpl") + "' is not exists.\n"
            "Unable to create file '" + bad + "': No such file or directory\n"
            "Unable to append to file '" + bad + "': No such file or directory\n",
            log.Text());
}

TEST_F(TemplateTest, WriteToFileCreatesAndAppends) {
  Template t;
  std::string path = dir_.File("out.txt");
  dir_.Write("out.txt", "old content\n");
  t.out = "first\n";
  // Mode 1 replaces the old content instead of adding to it.
  ASSERT_TRUE(t.WriteToFile(path.c_str(), 1, platform::HostFileSystem()));
  EXPECT_EQ("first\n", dir_.Read("out.txt"));
  t.out = "second\n";
  ASSERT_TRUE(t.WriteToFile(path.c_str(), 2, platform::HostFileSystem()));
  EXPECT_EQ("first\nsecond\n", dir_.Read("out.txt"));
  // Appending to a file that does not exist creates it.
  ASSERT_TRUE(t.WriteToFile(dir_.File("new.txt").c_str(), 2, platform::HostFileSystem()));
  EXPECT_EQ("second\n", dir_.Read("new.txt"));
}

TEST_F(TemplateTest, ShellModeQuotesValuesAndKeepsTheCommandText) {
  msg_.SetSubject("it's; rm -rf / $(x) `y` | z & \"q\"");
  msg_.SetFromName("a'b");
  // Each value is wrapped with ShellQuote, so a single quote inside becomes '\''. The command's
  // own text, @Foo and the "@@" → "@" step stay as in text mode, unquoted.
  EXPECT_EQ("prog -s " + ShellQuote("it's; rm -rf / $(x) `y` | z & \"q\"") +
                " -f 'a'\\''b' @Foo @ > out.txt",
            ExpandText("prog -s @Subject -f @FromName @Foo @@ > out.txt", &msg_,
                       ctx_, ExpandMode::kShell));
  // Values glued to text or to each other stay in their word.
  EXPECT_EQ("x='2':'5020'", ExpandText("x=@FromZone:@FromNet", &msg_, ctx_,
                                        ExpandMode::kShell));
  // The text mode inserts as it is.
  EXPECT_EQ("a'b", ExpandText("@FromName", &msg_, ctx_));
}

TEST_F(TemplateTest, ShellModeKeepsHostileMessageTextInOneArgumentEach) {
  // Subject, names and body each carry shell metacharacters and commands
  // that would create files in the scratch directory ($MOLVEX_T, short
  // enough for the subject field). A command that writes its arguments
  // shows each value as one argument, and nothing else ran.
  std::string d = dir_.path();
  // The hostile values refer to $MOLVEX_T, so any command that escaped its quoting would leave a
  // file in the scratch directory.
  setenv("MOLVEX_T", d.c_str(), 1);
  const std::string subject = "'; touch $MOLVEX_T/s1; ' $(touch $MOLVEX_T/s2)";
  const std::string from = "`touch $MOLVEX_T/f1` \"x";
  const std::string to = "a|touch $MOLVEX_T/t1&";
  msg_.SetSubject(subject);
  msg_.SetFromName(from);
  msg_.SetToName(to);
  msg_.body = "line one\rline;two > $MOLVEX_T/b1\n$(touch $MOLVEX_T/b2)\r";
  // printf prints each argument followed by a NUL, so every argument can be recovered exactly,
  // including the CRs and LFs of the body. The recipient's value still lands as one piece inside
  // the template's double quotes.
  std::string command = ExpandText(
      "printf '%s\\000' @Subject @FromName \"to: @ToName\" @MsgBody > \"$MOLVEX_T/args\"",
      &msg_, ctx_, ExpandMode::kShell);
  ASSERT_EQ(0, RunCommand(command.c_str())) << command;
  unsetenv("MOLVEX_T");
  std::string args = dir_.Read("args");
  std::vector<std::string> got;
  // Splits the output at each NUL; anything after the last NUL is ignored.
  for (size_t start = 0, end; (end = args.find('\0', start)) != std::string::npos;
       start = end + 1)
    got.push_back(args.substr(start, end - start));
  EXPECT_EQ((std::vector<std::string>{
                subject, from, "to: " + to,
                "line one\rline;two > $MOLVEX_T/b1\n$(touch $MOLVEX_T/b2)"}),
            got);
  std::vector<std::string> names;
  platform::ListDirectory(d.c_str(), &names);
  // "args" being the only entry shows that none of the touch commands ran.
  EXPECT_EQ(std::vector<std::string>{"args"}, names);
}

}  // namespace
