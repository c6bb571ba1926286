// Molvex: netmail tracker and router for FidoNet-technology networks.
// What Molvex puts in the outbound, as the FTN software on this system
// takes it: Debian's crashmail tosses the packets into *.MSG, and two binkd
// instances on 127.0.0.1 carry them (and an attach list) from one node to
// the other; a busy flag binkd holds keeps Molvex off that link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "bases/pkt/pkt_message.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "platform/process.h"
#include "support/log_capture.h"
#include "support/netmail_fixture.h"
#include "support/peers.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool Installed(const char* command) {
  return platform::RunShell(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) ==
         0;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Stores a netmail from our node to `to` with the kludges a mail editor
// writes, a CP866 text and the Via line of a system it passed before.
void Netmail(const std::string& dir, const char* to, const char* toName, const char* subject,
             uint32_t flags = 0) {
  StoreEditorNetmail(dir, to, toName, subject, flags,
                     "\x01PID: Tst 1.0\r\x01" "CHRS: CP866 2\r"
                     "\x8f\xe0\xa8\xa2\xa5\xe2, " + std::string(toName) + ".\rSecond line.\r"
                     "\x01Via 2:5020/1 @20040305.080800.UTC Tst 1.0\r");
}

// The subjects of a packet's messages.
std::vector<std::string> PacketMessages(const std::string& bytes) {
  ReadResult r = ReadAll(bytes);
  std::vector<std::string> out;
  for (const PackedMessage& p : r.messages) out.push_back(p.subject);
  return out;
}

// The fields both sides keep of a message, one per line.
std::string Fields(const Message& m) {
  return std::string(m.fromName) + "\n" + m.toName + "\n" + m.subject + "\n" +
         m.fromAddr.ToStr().c_str() + "\n" + m.toAddr.ToStr().c_str() + "\n" +
         DateToText(m.date) + "\n" + m.AttrText() + "\n" +
         KludgeText(m, KludgeGroup::kLeading) + "\n" + m.body + "\n" +
         KludgeText(m, KludgeGroup::kTrailing);
}

const char kMolvexConfig[] =
    "LogFile: \"molvex.log\"\n"
    "LogLevel: 2\n"
    "Address: 2:5020/9999\n"
    "Outbound: \"out\"\n"
    "Password: \"secret\" 2:450/1\n"
    "Password: \"secret\" 2:450/1.5\n"
    "Password: \"secret\" 3:690/12\n"
    "ScanDir: \"netmail\"\nFileInbound: \"in\"\n"
    "Mask: * * * 2:450/1 * +a\nAction: Route Crash %\n"
    "Mask: * * * 2:450/1 \"hold*\" *\nAction: Route Hold %\n"
    "Mask: * * * 2:450/1 * *\nAction: Route Crash %\n"
    "Mask: * * * 2:450/1.5 * *\nAction: Route Direct %\n"
    "Mask: * * * 3:690/12 * *\nAction: Route Normal %\n"
    "Mask: * * * 2:463/68 * *\nAction: Route Crash %\n";

// A node directory for Molvex: its configuration, netmail, inbound.
void MolvexNode(const TempDir& d) {
  d.Write("molvex.cfg", kMolvexConfig);
  platform::MakeDirectory(d.File("netmail").c_str());
  platform::MakeDirectory(d.File("in").c_str());
}

void RunMolvex(const TempDir& d) {
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out;
}

TEST(CrashmailInteropTest, CrashmailTossesWhatMolvexRouted) {
  REQUIRE_PEER("crashmail");
  TempDir d;
  MolvexNode(d);
  Netmail(d.File("netmail"), "2:450/1", "Node One", "to the node");
  Netmail(d.File("netmail"), "2:450/1.5", "Point Five", "to the point");
  Netmail(d.File("netmail"), "3:690/12", "Zone Three", "to another zone");
  RunMolvex(d);
  ASSERT_EQ("", d.Names("netmail")) << LogText(d.Read("molvex.log"));
  const std::vector<std::string> packets = {"out/01c20001.cut", "out/01c20001.pnt/00000005.dut",
                                            "out.003/02b2000c.out"};

  // The receiving side: one crashmail with every link's address, checking
  // the password of packets from our node.
  for (const char* sub : {"cm", "cm/in", "cm/out", "cm/tmp", "cm/netmail", "cm/bad"})
    platform::MakeDirectory(d.File(sub).c_str());
  const std::string p = d.File("cm") + "/";
  d.Write("cm/crashmail.prefs",
          "SYSOP \"Test Sysop\"\nLOGFILE \"" + p + "crashmail.log\"\nLOGLEVEL 6\n"
          "DUPEFILE \"" + p + "dupes\" 200\nDUPEMODE IGNORE\nSTATSFILE \"" + p + "stats\"\n"
          "DEFAULTZONE 2\nINBOUND \"" + p + "in\"\nOUTBOUND \"" + p + "out\"\n"
          "TEMPDIR \"" + p + "tmp\"\nCREATEPKTDIR \"" + p + "tmp\"\nPACKETDIR \"" + p + "out\"\n"
          "NOROUTE\nAKA 2:450/1\nAKA 3:690/12\n"
          "NODE 2:5020/9999 \"\" \"secret\"\n"
          "NETMAIL \"NETMAIL\" 2:450/1 MSG \"" + p + "netmail\"\n"
          "AREA \"BAD\" 2:450/1 MSG \"" + p + "bad\"\n");
  std::vector<Message> sent(packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    const std::string bytes = d.Read(packets[i]);
    ReadResult r = ReadAll(bytes);
    ASSERT_EQ(1u, r.messages.size()) << packets[i];
    MessageFromPacked(r.messages[0], MessageOptions(), &sent[i]);
    d.Write("cm/in/0000000" + std::to_string(i + 1) + ".pkt", bytes);
  }
  RunResult r = RunIn(d.File("cm"), Peer("crashmail"), "SETTINGS crashmail.prefs TOSS");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("", d.Names("cm/bad")) << d.Read("cm/crashmail.log") << r.out;
  EXPECT_EQ("", d.Names("cm/in")) << d.Read("cm/crashmail.log");  // no packet refused
  EXPECT_TRUE(Has(d.Read("cm/crashmail.log"), "/ pw,")) << d.Read("cm/crashmail.log");

  std::vector<std::string> names;
  platform::ListDirectory(d.File("cm/netmail").c_str(), &names);
  ASSERT_EQ(packets.size(), names.size());
  for (const std::string& name : names) {
    Message got;
    ASSERT_TRUE(DecodeMsgFile(d.Read("cm/netmail/" + name), MessageOptions(), &got));
    got.Set(Message::kSnt, false);  // the tosser marks what it imports
    const Message* want = nullptr;
    for (const Message& m : sent)
      if (std::string(m.subject) == got.subject) want = &m;
    ASSERT_NE(nullptr, want) << got.subject;
    // Loc says "written here": it does not travel.
    EXPECT_FALSE(want->Has(Message::kLoc));
    EXPECT_EQ(Fields(*want), Fields(got));
    // The foreign Via line, then ours.
    const std::string trailing = KludgeText(got, KludgeGroup::kTrailing);
    EXPECT_LT(trailing.find("\x01Via 2:5020/1 @20040305"),
              trailing.find("\x01Via 2:5020/9999 Molvex "))
        << trailing;
  }
}

// The messages of every packet in the directory, by recipient name.
std::map<std::string, PackedMessage> PackedByRecipient(const TempDir& d, const std::string& dir) {
  std::vector<std::string> names;
  platform::ListDirectory(d.File(dir).c_str(), &names);
  std::map<std::string, PackedMessage> out;
  for (const std::string& name : names) {
    if (name.size() < 4 || name.compare(name.size() - 2, 2, "ut") != 0) continue;
    for (const PackedMessage& p : ReadAll(d.Read(dir + "/" + name)).messages)
      out[p.toName] = p;
  }
  return out;
}

// What crosses the network is what crashmail's own export of the same
// stored messages writes: the attribute bits of transit only, and an
// attach subject of bare file names, while the attach list names the
// files where they lie.
TEST(CrashmailInteropTest, PacksAttributesAndAttachSubjectsAsCrashmailExports) {
  REQUIRE_PEER("crashmail");
  TempDir d;
  MolvexNode(d);
  for (const char* sub : {"cm", "cm/in", "cm/out", "cm/tmp", "cm/netmail", "cm/bad"})
    platform::MakeDirectory(d.File(sub).c_str());
  d.Write("f/a.zip", "the report");
  d.Write("f/b.txt", "the list");
  const std::string files = d.File("f/a.zip") + " " + d.File("f/b.txt");
  const struct {
    const char* toName;
    std::string subject;
    uint32_t flags;  // besides Pvt and Loc
  } rows[] = {
      {"Receipt", "with a receipt", Message::kKS | Message::kRRQ},
      {"Audit", "audited", Message::kIRR | Message::kARQ | Message::kOrp | Message::kTrn},
      {"Files", files, Message::kAtt | Message::kKS},
  };
  for (const auto& r : rows)
    for (const char* dir : {"netmail", "cm/netmail"})
      Netmail(d.File(dir), "2:450/1", r.toName, r.subject.c_str(), r.flags);

  const std::string p = d.File("cm") + "/";
  d.Write("cm/crashmail.prefs",
          "SYSOP \"Test Sysop\"\nLOGFILE \"" + p + "crashmail.log\"\nLOGLEVEL 6\n"
          "DUPEFILE \"" + p + "dupes\" 200\nDUPEMODE IGNORE\nSTATSFILE \"" + p + "stats\"\n"
          "DEFAULTZONE 2\nINBOUND \"" + p + "in\"\nOUTBOUND \"" + p + "out\"\n"
          "TEMPDIR \"" + p + "tmp\"\nCREATEPKTDIR \"" + p + "tmp\"\nPACKETDIR \"" + p + "out\"\n"
          "AKA 2:5020/9999\n"
          "NETMAIL \"NETMAIL\" 2:5020/9999 MSG \"" + p + "netmail\"\n"
          "AREA \"BAD\" 2:5020/9999 MSG \"" + p + "bad\"\n"
          "ROUTE \"*:*/*.*\" \"*:*/*.0\" 2:5020/9999\n");
  RunResult cm = RunIn(d.File("cm"), Peer("crashmail"), "SETTINGS crashmail.prefs SCAN");
  ASSERT_EQ(0, cm.status) << cm.out << cm.err;
  RunMolvex(d);
  ASSERT_EQ("", d.Names("netmail")) << LogText(d.Read("molvex.log"));

  const std::map<std::string, PackedMessage> theirs = PackedByRecipient(d, "cm/out");
  const std::map<std::string, PackedMessage> ours = PackedByRecipient(d, "out");
  ASSERT_EQ(std::size(rows), theirs.size()) << cm.out;
  ASSERT_EQ(std::size(rows), ours.size());
  for (const auto& r : rows) {
    const PackedMessage& want = theirs.at(r.toName);
    const PackedMessage& got = ours.at(r.toName);
    EXPECT_EQ(want.attribute, got.attribute) << r.toName;
    EXPECT_EQ(want.subject, got.subject) << r.toName;
  }
  EXPECT_EQ("a.zip b.txt", ours.at("Files").subject);
  EXPECT_EQ(d.File("f/a.zip") + "\n" + d.File("f/b.txt") + "\n", d.Read("out/01c20001.clo"));
}

// Two binkd instances on 127.0.0.1: A is Molvex's node 2:5020/9999 with
// Molvex's outbound; B is a remote system with the addresses 2:450/1,
// 2:450/1.5 and 3:690/12 (a node, its point, a node of another zone).
class BinkdInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PEER("binkd");
    if (!Installed("perl")) GTEST_SKIP() << "perl is not installed";
    binkd_ = Peer("binkd");
    MolvexNode(d);
    for (const char* sub : {"a-tmp", "a-in", "b", "b/in", "b/tmp", "b/out"})
      platform::MakeDirectory(d.File(sub).c_str());
    d.Write("port.pl",
            "use IO::Socket::INET;\n"
            "my $s = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0,"
            " Listen => 5) or die;\n"
            "print $s->sockport, \"\\n\";\n");
    portA_ = FreePort();
    portB_ = FreePort();
    WriteConfigs("");
  }

  // Every process the test started goes, asked first: a binkd runs under
  // `timeout`, which hands the signal on.
  void TearDown() override {
    for (const std::string& pid : started_) {
      Stop(pid, "TERM");
      if (Alive(pid)) Stop(pid, "KILL");
    }
  }

  std::string FreePort() { return Trimmed(RunIn(d.path(), "perl", "port.pl").out); }

  /// A's configuration gets the extra node lines.
  void WriteConfigs(const std::string& extraA) {
    const std::string common = "nodeinfo 115200,TCP,BINKP\nbindaddr 127.0.0.1\n"
                               "sysop \"Sysop\"\nlocation \"Here\"\nloglevel 6\n";
    d.Write("a.conf", common + "log " + d.File("a.log") + "\n"
            "domain fidonet " + d.File("out") + " 2\naddress 2:5020/9999@fidonet\n"
            "sysname \"A\"\niport " + portA_ + "\npid-file " + d.File("a.pid") + "\n"
            // One call at a time: B answers for all its addresses in one
            // session, and parallel calls would contend for its flags.
            "maxclients 1\n"
            "inbound " + d.File("a-in") + "\ntemp-inbound " + d.File("a-tmp") + "\n"
            "node 2:450/1@fidonet 127.0.0.1:" + portB_ + " secret\n"
            "node 2:450/1.5@fidonet 127.0.0.1:" + portB_ + " secret\n"
            "node 3:690/12@fidonet 127.0.0.1:" + portB_ + " secret\n"
            "node 2:463/68@fidonet 127.0.0.1:" + portB_ + " secret\n" + extraA);
    d.Write("b.conf", common + "log " + d.File("b.log") + "\n"
            "domain fidonet " + d.File("b/out") + " 2\n"
            "address 2:450/1@fidonet 2:450/1.5@fidonet 3:690/12@fidonet 2:463/68@fidonet\n"
            "sysname \"B\"\niport " + portB_ + "\npid-file " + d.File("b.pid") + "\n"
            "inbound " + d.File("b/in") + "\ntemp-inbound " + d.File("b/tmp") + "\n"
            "node 2:5020/9999@fidonet 127.0.0.1:" + portA_ + " secret\n");
  }

  /// Starts the command in the background; its process id.
  std::string Background(const std::string& command) {
    RunResult r = RunIn(d.path(), "/bin/sh", "-c '" + command + " >/dev/null 2>&1 & echo $!'");
    std::string pid = Trimmed(r.out);
    started_.push_back(pid);
    return pid;
  }

  static bool Alive(const std::string& pid) {
    return platform::RunShell(("kill -0 " + pid + " 2>/dev/null").c_str()) == 0;
  }

  /// Sends the signal and waits until the process is gone.
  static void Stop(const std::string& pid, const char* signal) {
    platform::RunShell(("kill -" + std::string(signal) + " " + pid + " 2>/dev/null").c_str());
    for (int i = 0; i < 300 && Alive(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  /// Waits (a bounded while) until the file exists and holds `text`.
  bool WaitFor(const std::string& name, const std::string& text = "") {
    for (int i = 0; i < 500; ++i) {
      if (d.Exists(name) && Has(d.Read(name), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  /// Starts a binkd server with the configuration and waits until it
  /// listens.
  std::string Server(const char* config, const char* log) {
    std::string pid = Background("timeout 120 " + binkd_ + " -s " + d.File(config));
    EXPECT_TRUE(WaitFor(log, "servmgr listen on")) << d.Read(log);
    return pid;
  }

  /// One client run that polls `node` (all nodes with mail when empty)
  /// and quits.
  void Client(const char* config, const std::string& node) {
    RunResult r = RunIn(d.path(), "timeout", "60 " + binkd_ + " -p -q " +
                                                 (node.empty() ? "" : "-P " + node + " ") +
                                                 d.File(config));
    EXPECT_EQ(0, r.status) << r.out << r.err;
  }

  /// The contents of the files B received, sorted.
  std::vector<std::string> Received() {
    std::vector<std::string> names, out;
    platform::ListDirectory(d.File("b/in").c_str(), &names);
    for (const std::string& n : names) out.push_back(d.Read("b/in/" + n));
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir d;
  std::string binkd_;
  std::string portA_, portB_;
  std::vector<std::string> started_;
};

TEST_F(BinkdInteropTest, BinkdDeliversEveryFlavourAndTheAttachedFiles) {
  d.Write("in/report.zip", "the report");
  Netmail(d.File("netmail"), "2:450/1", "Node One", "report.zip", Message::kAtt | Message::kKFS);
  Netmail(d.File("netmail"), "2:450/1", "Node One", "to the node");
  Netmail(d.File("netmail"), "2:450/1.5", "Point Five", "to the point");
  Netmail(d.File("netmail"), "3:690/12", "Zone Three", "to another zone");
  RunMolvex(d);
  ASSERT_EQ("", d.Names("netmail")) << LogText(d.Read("molvex.log"));
  EXPECT_EQ("^" + d.File("in/report.zip") + "\n", d.Read("out/01c20001.clo"));
  std::vector<std::string> sent = {d.Read("out/01c20001.cut"),
                                   d.Read("out/01c20001.pnt/00000005.dut"),
                                   d.Read("out.003/02b2000c.out"), "the report"};
  std::sort(sent.begin(), sent.end());

  // A calls B for the mail that is not on hold.
  Server("b.conf", "b.log");
  Client("a.conf", "");
  EXPECT_EQ(sent, Received()) << d.Read("b.log");
  // Sent and gone: packets, the list, and the file that was to be deleted.
  EXPECT_EQ("01c20001.pnt", d.Names("out"));
  EXPECT_EQ("", d.Names("out/01c20001.pnt"));
  EXPECT_EQ("", d.Names("out.003"));
  EXPECT_FALSE(d.Exists("in/report.zip"));
}

TEST_F(BinkdInteropTest, HoldWaitsUntilTheRemoteCalls) {
  Netmail(d.File("netmail"), "2:450/1", "Node One", "hold this");
  RunMolvex(d);
  const std::string held = d.Read("out/01c20001.hut");
  ASSERT_EQ(std::vector<std::string>{"hold this"}, PacketMessages(held));
  // A does not call for mail on hold.
  Client("a.conf", "");
  EXPECT_EQ(std::vector<std::string>{}, Received());
  EXPECT_EQ("01c20001.hut", d.Names("out"));
  // B calls A and gets it.
  Server("a.conf", "a.log");
  Client("b.conf", "2:5020/9999");
  EXPECT_EQ(std::vector<std::string>{held}, Received()) << d.Read("b.log");
  EXPECT_FALSE(d.Exists("out/01c20001.hut"));
}

TEST_F(BinkdInteropTest, BusyFlagOfBinkdKeepsMolvexOff) {
  // A slow session with 2:463/68: a large file at a low rate keeps binkd in
  // it, holding the link's busy flag.
  d.Write("in/big.bin", std::string(256 << 10, 'x'));
  d.Write("out/01cf0044.flo", d.File("in/big.bin") + "\n");
  WriteConfigs("limit-rate all 4k *\n");
  Server("b.conf", "b.log");
  const std::string binkd =
      Background("timeout 120 " + binkd_ + " -p -P 2:463/68 " + d.File("a.conf"));
  ASSERT_TRUE(WaitFor("out/01cf0044.bsy")) << d.Read("a.log");

  Netmail(d.File("netmail"), "2:463/68", "Busy Link", "waits for the next run");
  RunMolvex(d);
  EXPECT_TRUE(Has(LogText(d.Read("molvex.log")), "2:463/68 is Busy now.\n"));
  EXPECT_EQ("2.msg", d.Names("netmail"));  // a new message never takes 1.msg
  EXPECT_FALSE(d.Exists("out/01cf0044.cut"));
  EXPECT_EQ(d.File("in/big.bin") + "\n", d.Read("out/01cf0044.flo"));

  // The session ends and binkd takes its flag away; the next run routes the
  // message.
  Stop(binkd, "TERM");
  ASSERT_FALSE(d.Exists("out/01cf0044.bsy"));
  RunMolvex(d);
  EXPECT_EQ("", d.Names("netmail"));
  EXPECT_EQ(std::vector<std::string>{"waits for the next run"},
            PacketMessages(d.Read("out/01cf0044.cut")));
}

}  // namespace
