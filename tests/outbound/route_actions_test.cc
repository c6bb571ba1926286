// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/route_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/run_config.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/memory_file_system.h"
#include "support/config_fixture.h"
#include "support/fake_msg_base.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"

namespace {

// Reports whether part occurs anywhere in text; an empty part always matches.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets a fresh in-memory file system with the "net", "out" and "in" directories, a fake
// message base that counts deletes, and a sample netmail. Configure must run before Execute,
// because Execute reads config.
class RouteActionTest : public ::testing::Test {
 protected:
  RouteActionTest() {
    // The log is reset on entry and again in the destructor, so lines captured by one test never
    // reach the next.
    ResetLog();
    fs.AddDirectory("net");
    fs.AddDirectory("out");
    fs.AddDirectory("in");
    // Fills msg with the default netmail, so a test that only configures and executes already has
    // a message to route.
    Netmail();
  }
  ~RouteActionTest() override { ResetLog(); }

  /// Reads a configuration with our address, the outbound, the settings
  /// and blocks given, and a block over "net" whose one group matches
  /// everything and has the actions given.
  void Configure(const std::string& settings, const std::string& actions) {
    // Each call builds a new RunConfig over the same file system. A loop can therefore reconfigure
    // per row while files written by earlier rows stay in place.
    config = std::make_unique<RunConfig>(fs);
    const std::string text = "Address: 2:5020/9999\nOutbound: \"out\"\n" + settings +
                             "ScanDir: \"net\"\nMask: * * * * * *\n" + actions;
    // Parsing messages are held back from the test's own captures and shown only when the read
    // fails.
    LogCapture quiet;
    ASSERT_EQ(0, ReadInto(*config, text)) << text << quiet.Text();
  }

  /// Runs the actions of the last block's group on the message as the
  /// scan would; false at the first that fails.
  bool Execute() {
    // The context is rebuilt from the configuration on every call. Counters such as
    // systemWriteErrors therefore describe only this call.
    ctx = config->Context();
    // The "net" block is appended after any blocks the settings declare, so back() picks it even
    // when the settings add ScanDir blocks of their own. The actions run in their configured
    // order, and the first failure ends the loop.
    for (const std::unique_ptr<Action>& a : config->blocks.back()->groups.back().actions)
      if (!a->Execute(ctx, &base, &msg)) return false;
    return true;
  }

  void Netmail(const char* subject = "Hello") {
    // Clearing first drops flags and fields set by an earlier row before the fixed values go in.
    msg.Clear();
    msg.fromAddr = FtnAddress(2, 5020, 9999, 0);
    msg.toAddr = FtnAddress(3, 690, 12, 4);
    msg.SetFromName("Demo Sysop");
    msg.SetToName("Point Four");
    msg.SetSubject(subject);
    msg.date = 1078473000;
    // The body is six bytes, and the length counts the trailing carriage return.
    msg.SetBody("Text.\r", 6);
  }

  /// The subjects in a packet; "<damaged>" when it does not read through.
  std::vector<std::string> Subjects(const std::string& path) {
    // A packet that fails to parse, or stops anywhere but at its end, is reported as a single
    // "<damaged>" entry. Comparing against that entry keeps such failures visible in the test.
    ReadResult r = ReadAll(fs.Content(path));
    if (!r.header || r.stop != PktStop::kEnd) return {"<damaged>"};
    std::vector<std::string> out;
    for (const PackedMessage& m : r.messages) out.push_back(m.subject);
    return out;
  }

  platform::MemoryFileSystem fs;
  std::unique_ptr<RunConfig> config;
  /// The context of the last Execute.
  RunContext ctx;
  FakeMsgBase base;
  Message msg;
};

// AF_TO in a component of the action address takes that component from the recipient, and a fixed
// value stays as written. So (AF_TO, AF_TO, AF_TO, 0) gives the recipient's node, and 2:450/1 is
// used unchanged.
TEST(RoutingAddressTest, ActionAddressOrRecipient) {
  OwnAddresses own;
  own.SetMain(FtnAddress(2, 5020, 9999, 0));
  Message m;
  m.toAddr = FtnAddress(3, 690, 12, 4);
  const FtnAddress all(AF_TO, AF_TO, AF_TO, AF_TO);
  const FtnAddress node(AF_TO, AF_TO, AF_TO, 0);
  EXPECT_EQ("3:690/12.4", RoutingAddress(all, m, &own).ToStr());
  EXPECT_EQ("3:690/12", RoutingAddress(node, m, &own).ToStr());
  EXPECT_EQ("2:450/1", RoutingAddress(FtnAddress(2, 450, 1, 0), m, &own).ToStr());
  // A recipient without zone is in ours; without point it is a node.
  m.toAddr = FtnAddress(AF_UNDEF, 450, 1, AF_UNDEF);
  // Zone and point are undefined here: the zone is taken from our main address (2) and the point
  // becomes 0.
  FtnAddress r = RoutingAddress(all, m, &own);
  EXPECT_EQ("2:450/1", r.ToStr());
  EXPECT_EQ(0, r.point);
}

TEST_F(RouteActionTest, RoutedMessageLeavesItsBase) {
  // "%" routes to the recipient itself, with the crash flavour.
  Configure("", "Action: Route Crash %\n");
  LogCapture log(2);
  ASSERT_TRUE(Execute());
  EXPECT_EQ("Route message from 2:5020/9999 to 3:690/12.4 via 3:690/12.4\n", log.Text());
  EXPECT_EQ(1, base.deletes);
  // Zone 3 is not our zone 2, so the packet goes to out.003. Net 690 is 0x02b2 and node 12 is
  // 0x000c, giving 02b2000c. Point 4 gets its own .pnt directory, and the crash flavour makes the
  // name end in .cut.
  EXPECT_EQ(std::vector<std::string>{"Hello"}, Subjects("out.003/02b2000c.pnt/00000004.cut"));
  // Our Via line went with it, and the point's TOPT.
  const std::string text =
      ReadAll(fs.Content("out.003/02b2000c.pnt/00000004.cut")).messages[0].text;
  EXPECT_TRUE(Has(text, "\x01TOPT 4\r")) << text;
  EXPECT_TRUE(Has(text, "\x01Via 2:5020/9999 Molvex ")) << text;
  // After the action, the message records the link it went through.
  EXPECT_STREQ("3:690/12.4", msg.routedVia);
}

TEST_F(RouteActionTest, ResultsAndTheirLines) {
  const std::string name = "fake/1.MSG";
  // Dropping the last byte leaves the packet without a complete ending.
  std::string damaged = TestPacket(1);
  damaged.pop_back();
  const struct {
    const char* file;  // made in the outbound first; null: none
    std::string content;
    bool ok;
    int deletes;
    const char* line;
  } rows[] = {
      {"01c20001.bsy", "", true, 0, "2:450/1 is Busy now.\n"},
      {"01c20001.out", "", true, 0,
       "?UT file for address 2:450/1 is null size. Message fake/1.MSG skipped.\n"},
      {"01c20001.out", "short", true, 0,
       "?LO file for address 2:450/1 is invalid. Message fake/1.MSG skipped.\n"},
      {"01c20001.out", damaged, true, 0,
       "Packet 'out/01c20001.out' is damaged; no message is added to it.\n"
       "?LO file for address 2:450/1 is invalid. Message fake/1.MSG skipped.\n"},
      {nullptr, "", true, 1, ""},
  };
  // Both outbound files are removed before each row, so no row depends on what an earlier one left
  // behind.
  for (const auto& r : rows) {
    fs.Remove("out/01c20001.out");
    fs.Remove("out/01c20001.bsy");
    // A null file means an empty outbound: the message is packed and its original deleted once.
    if (r.file) fs.AddFile(std::string("out/") + r.file, r.content);
    Configure("", "Action: Route Normal 2:450/1\n");
    // The fake base is shared by all rows, so its delete counter is reset before each one.
    base.deletes = 0;
    LogCapture log(2);
    EXPECT_EQ(r.ok, Execute()) << r.line;
    EXPECT_EQ(r.deletes, base.deletes) << r.line;
    // Every row logs the Route line first. A busy, empty or invalid packet still makes Execute
    // return true, but with no delete, so the message stays in its base.
    EXPECT_EQ(std::string("Route message from 2:5020/9999 to 3:690/12.4 via 2:450/1\n") + r.line,
              log.Text());
  }
}

TEST_F(RouteActionTest, FailuresStopTheRunAndKeepTheMessage) {
  // The file named in the subject must exist in the file inbound for the attach row to reach the
  // list.
  fs.AddFile("in/a.zip", "a");
  const struct {
    const char* blocker;  // a directory where a file must go
    uint32_t attach;
    const char* line;
  } rows[] = {
      {"out/01c20001.out", 0, "Error routing message fake/1.MSG to 2:450/1: Is a directory\n"},
      {"out/01c20001.flo", Message::kAtt,
       "Error routing files attached to message fake/1.MSG to 2:450/1: Is a directory\n"},
  };
  for (const auto& r : rows) {
    Configure("FileInbound: \"in\"\n", "Action: Route Normal 2:450/1\n");
    // A directory at the name the packet or the attach list must take makes that write fail, and
    // the error text is appended to the log line.
    fs.AddDirectory(r.blocker);
    Netmail("a.zip");
    // Only the second row sets kAtt, which sends the failure to the attach list instead of the
    // packet.
    msg.Set(r.attach);
    base.deletes = 0;
    LogCapture log(2);
    EXPECT_FALSE(Execute());
    EXPECT_EQ(0, base.deletes);
    EXPECT_TRUE(Has(log.Text(), r.line)) << log.Text();
    EXPECT_EQ(1, ctx.systemWriteErrors);  // the run ends in error
    // The blocker is removed so the next row fails only at its own name.
    fs.RemoveDirectory(r.blocker);
  }
  // Without an outbound there is nowhere to route to. The configuration
  // refuses that; a run that lost it all the same refuses to route.
  Configure("", "Action: Route Normal 2:450/1\n");
  // The outbound is cleared after the configuration is read, since reading would refuse a
  // configuration without one.
  config->outboundOptions.outbound.clear();
  LogCapture log(2);
  EXPECT_FALSE(Execute());
  EXPECT_TRUE(Has(log.Text(), "Outbound directory not specified.\n"
                              "Error routing message fake/1.MSG to 2:450/1\n"))
      << log.Text();
  // Refusing on its own account counts no system write error, unlike the file-system failures
  // above.
  EXPECT_EQ(0, ctx.systemWriteErrors);  // a refusal of our own
}

// Rows: with no setting and with Always, the base deletes the routed message. Never keeps it even
// with kKS set. Flag deletes it only when kKS is set.
TEST_F(RouteActionTest, KillRoutedMessage) {
  const struct {
    const char* setting;
    uint32_t flags;
    int deletes;
  } rows[] = {
      {"", 0, 1},
      {"KillRoutedMessage: Always\n", 0, 1},
      {"KillRoutedMessage: Never\n", Message::kKS, 0},
      {"KillRoutedMessage: Flag\n", 0, 0},
      {"KillRoutedMessage: Flag\n", Message::kKS, 1},
  };
  for (const auto& r : rows) {
    // "%.0" routes to the recipient's node, 3:690/12, without its point, with the hold flavour.
    Configure(r.setting, "Action: Route Hold %.0\n");
    Netmail();
    msg.Set(r.flags);
    base.deletes = 0;
    EXPECT_TRUE(Execute()) << r.setting;
    EXPECT_EQ(r.deletes, base.deletes) << r.setting;
  }
  // A message that cannot be deleted stops the run; it is routed already.
  Configure("", "Action: Route Hold %.0\n");
  // The fake base now fails every delete.
  base.failDelete = true;
  LogCapture log(2);
  // Execute fails after the packet has already been written, so the message is then both in the
  // outbound and in its base.
  EXPECT_FALSE(Execute());
  EXPECT_TRUE(Has(log.Text(), "Error deleting message fake/1.MSG\n"));
}

TEST_F(RouteActionTest, BlocksAroundRoutingSeeTheLink) {
  // The settings declare the BeforeRoute and AfterRoute blocks ahead of the "net" block, which
  // Configure appends last.
  Configure("ScanDir: @BeforeRoute\nMask: * * * * * *\n"
            "Action: Display \"before @MsgRoutedVia\"\n"
            "ScanDir: @AfterRoute\nMask: * * * * * *\n"
            "Action: Display \"after @MsgRoutedVia\"\n",
            "Action: Route Direct %\n");
  LogCapture log(2);
  ASSERT_TRUE(Execute());
  // The Route line comes first. Both blocks run during routing and already see the chosen link in
  // @MsgRoutedVia.
  EXPECT_EQ("Route message from 2:5020/9999 to 3:690/12.4 via 3:690/12.4\n"
            " Execute 'BeforeRoute' ScanDir.\n"
            "before 3:690/12.4\n"
            " Execute 'AfterRoute' ScanDir.\n"
            "after 3:690/12.4\n",
            log.Text());
  // Once the blocks have run, routedVia on the message is empty, unlike after a plain route.
  EXPECT_STREQ("", msg.routedVia);
}

TEST_F(RouteActionTest, TrafficLogGetsOneEntryPerRoutedMessage) {
  // All three Execute calls share one configuration and one base, so their traffic entries
  // accumulate in one file.
  Configure("TrafficLog: \"traffic.log\"\n", "Action: Route Normal 2:450/1\n");
  ASSERT_TRUE(Execute());
  Netmail("Second");
  ASSERT_TRUE(Execute());
  // The busy flag makes the third message be skipped, and a skipped message gets no traffic entry.
  fs.AddFile("out/01c20001.bsy", "");
  Netmail("Busy");
  ASSERT_TRUE(Execute());
  const std::string log = fs.Content("traffic.log");
  const size_t first = log.find("Subj : Hello\n");
  const size_t second = log.find("Subj : Second\n");
  ASSERT_NE(std::string::npos, first) << log;
  ASSERT_NE(std::string::npos, second) << log;
  EXPECT_LT(first, second);
  EXPECT_FALSE(Has(log, "Busy"));
  // A fixed entry is eight lines (header, From, To, Subj, Date, Size, Via and footer), so 16
  // newlines divided by 8 gives the two entries.
  EXPECT_EQ(2u, std::count(log.begin(), log.end(), '\n') / 8u);

  // By template; a template that cannot be read changes nothing else.
  fs.AddFile("t.tpl", "@FromName -> @ToName via @MsgRoutedVia\n");
  fs.Remove("out/01c20001.bsy");
  // The template lists only fields of the message and the link, so the resulting line is fixed and
  // can be compared whole.
  Configure("TrafficLog: \"t.log\"\nTrafficLogTemplate: \"t.tpl\"\n",
            "Action: Route Normal 2:450/1\n");
  Netmail();
  ASSERT_TRUE(Execute());
  EXPECT_EQ("Demo Sysop -> Point Four via 2:450/1\n", fs.Content("t.log"));
  // Without the template the message is still routed and deleted, but nothing is appended, not
  // even a fixed entry.
  fs.Remove("t.tpl");
  LogCapture capture(2);
  base.deletes = 0;
  ASSERT_TRUE(Execute());
  EXPECT_EQ(1, base.deletes);
  EXPECT_TRUE(Has(capture.Text(), "Unable to open trafficlog template file 't.tpl'.\n"));
  EXPECT_EQ("Demo Sysop -> Point Four via 2:450/1\n", fs.Content("t.log"));
}

TEST_F(RouteActionTest, RecipientThatIsNoLinkStaysWhereItIs) {
  Configure("", "Action: Route Normal %\n");
  // A recipient with AF_ANY in its net is not one concrete link. The action logs a refusal, still
  // returns true, keeps the message in its base and writes nothing to the outbound.
  msg.toAddr = FtnAddress(2, AF_ANY, 1, 0);
  LogCapture log(2);
  EXPECT_TRUE(Execute());
  EXPECT_EQ(0, base.deletes);
  EXPECT_TRUE(Has(log.Text(), "Unable to route message fake/1.MSG: '")) << log.Text();
  EXPECT_TRUE(fs.Names("out").empty());
}

TEST_F(RouteActionTest, PollAsksForACall) {
  // Crash polls are written as .clo files and hold polls as .hlo. The second action's "%.0" names
  // 3:690/12 in zone 3, so its flag goes to out.003. A poll leaves the message in the base.
  Configure("", "Action: Poll Crash 2:450/1\nAction: Poll Hold %.0\n");
  LogCapture log(2);
  ASSERT_TRUE(Execute());
  EXPECT_EQ("Poll 2:450/1\nPoll 3:690/12\n", log.Text());
  // A poll is an empty list file.
  EXPECT_EQ("", fs.Content("out/01c20001.clo"));
  EXPECT_TRUE(fs.Exists("out.003/02b2000c.hlo"));
  EXPECT_EQ(0, base.deletes);

  // With the link's busy flag present, the poll is skipped and logged as busy, but Execute still
  // succeeds.
  fs.AddFile("out/01c20001.bsy", "");
  Configure("", "Action: Poll Crash 2:450/1\n");
  LogCapture busy(2);
  ASSERT_TRUE(Execute());
  EXPECT_EQ("Poll 2:450/1\n2:450/1 is Busy now.\n", busy.Text());
  fs.Remove("out/01c20001.bsy");
  fs.Remove("out/01c20001.clo");
  // A directory in place of the .clo file makes the poll fail and Execute return false.
  fs.AddDirectory("out/01c20001.clo");
  LogCapture failed(2);
  EXPECT_FALSE(Execute());
  EXPECT_EQ("Poll 2:450/1\nError generating poll to 2:450/1: Is a directory\n", failed.Text());
}

}  // namespace
