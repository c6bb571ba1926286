// Molvex: netmail tracker and router for FidoNet-technology networks.
// A remote's file-attach message against the sysop's files: whatever its
// header claims (Local, our own address, KFS), a message from a packet or
// from another system reaches files only inside the file inbound. Routed,
// deleted, moved or copied, a subject naming /etc/... or ../... leaves
// every file where it is and the message in its base.
#include <gtest/gtest.h>

#include <string>

#include "bases/msg_format.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_message.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/netmail_fixture.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

constexpr uint32_t kAttLocKfs = Message::kAtt | Message::kLoc | Message::kKFS;

// A file-attach message to 2:450/1 with its kludges; `from` as it claims.
void FillAttach(Message* m, const char* from, const std::string& subject) {
  m->fromAddr = FtnAddress::FromText(from);
  m->toAddr = FtnAddress::FromText("2:450/1");
  m->SetFromName("Remote");
  m->SetToName("Sysop");
  m->SetSubject(subject);
  m->date = 1700000000;
  SetText(*m,
          "\x01INTL 2:450/1 " + std::string(from) + "\r\x01" "FLAGS KFS\rTake this.\r",
          MessageOptions());
  m->Set(kAttLocKfs);
}

// A packet from 2:450/7 holding the messages as their sender wrote them:
// every attribute bit it chose, Local included.
std::string Packet(const char* from, std::initializer_list<std::string> subjects) {
  std::string bytes;
  TestHeader().EncodeTo(&bytes);
  for (const std::string& s : subjects) {
    Message m;
    FillAttach(&m, from, s);
    PackedMessage p;
    PackedFromMessage(m, MessageOptions(), &p);
    p.EncodeTo(&bytes);
  }
  PutPacketEnd(&bytes);
  return bytes;
}

// A *.MSG netmail a tosser left, from the remote 2:450/7.
void Tossed(const TempDir& d, const std::string& name, const std::string& subject) {
  Message m;
  FillAttach(&m, "2:450/7", subject);
  std::string bytes;
  EncodeMsgFile(m, MessageOptions(), &bytes);
  d.Write(name, bytes);
}

// The node: 2:450/1's mail goes out crash; the remote's files come in to
// `in`; the sysop's own files lie in `private`.
void Node(const TempDir& d, const std::string& actions) {
  d.Write("in/report.zip", "report");
  d.Write("private/shadow", "root:secret");
  d.Write("private/own.zip", "the sysop's");
  platform::MakeDirectory(d.File("netmail").c_str());
  platform::MakeDirectory(d.File("moved").c_str());
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nLogLevel: 2\nAddress: 2:5020/9999\n"
          "Outbound: \"out\"\nFileInbound: \"in\"\n"
          "ScanDir: \"#pkt\"\nMask: * * * * * +a\n" + actions +
          "ScanDir: \"netmail\"\nMask: * * * * * +a\n" + actions);
}

TEST(RemoteFilesEndToEnd, RoutingSendsOnlyTheRemotesFilesFromTheInbound) {
  TempDir d;
  const std::string shadow = d.File("private/shadow");
  // Even a packet message that claims our address and Local is a remote's.
  d.Write("pkt/0000000a.pkt", Packet("2:5020/9999", {shadow, "report.zip"}));
  Tossed(d, "netmail/1.msg", "../private/shadow");
  Tossed(d, "netmail/2.msg", "in/../private/shadow");
  // The sysop's own message may name a file anywhere.
  StoreEditorNetmail(d.File("netmail"), "2:450/1", "Sysop", d.File("private/own.zip").c_str(),
                     Message::kAtt, "Yours.\r");
  Node(d, "Action: Route Crash 2:450/1\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  const std::string log = LogText(d.Read("molvex.log"));
  ASSERT_EQ(0, r.status) << r.out;

  EXPECT_EQ("^" + d.File("in/report.zip") + "\n" + d.File("private/own.zip") + "\n",
            d.Read("out/01c20001.clo"));
  ReadResult sent = ReadAll(d.Read("out/01c20001.cut"));
  ASSERT_EQ(2u, sent.messages.size());
  EXPECT_EQ("report.zip", sent.messages[0].subject);
  EXPECT_EQ("own.zip", sent.messages[1].subject);
  EXPECT_EQ("root:secret", d.Read("private/shadow"));
  for (const std::string& line :
       {"Message #pkt/0000000a.pkt:1 is not routed: '" + shadow +
            "' is not a file name in the file inbound.\n",
        std::string("Message netmail/1.msg is not routed: '../private/shadow' is not a file "
                    "name in the file inbound.\n"),
        std::string("Message netmail/2.msg is not routed: 'in/../private/shadow' is not a "
                    "file name in the file inbound.\n")})
    EXPECT_TRUE(Has(log, line)) << line << log;
  // The refused messages wait in their bases.
  EXPECT_EQ("1.msg 2.msg", d.Names("netmail"));
  ReadResult kept = ReadAll(d.Read("pkt/0000000a.pkt"));
  ASSERT_EQ(1u, kept.messages.size());
  EXPECT_EQ(shadow, kept.messages[0].subject);
}

TEST(RemoteFilesEndToEnd, AttachedFileActionsLeaveFilesOutsideTheInboundAlone) {
  for (const char* action : {"DeleteAttach", "MoveAttach \"moved\"", "CopyAttach \"moved\""}) {
    SCOPED_TRACE(action);
    TempDir d;
    const std::string shadow = d.File("private/shadow");
    d.Write("pkt/0000000a.pkt", Packet("2:450/7", {shadow + " report.zip"}));
    Tossed(d, "netmail/1.msg", "report.zip ../private/shadow");
    Node(d, std::string("Action: ") + action + "\n");
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    const std::string log = LogText(d.Read("molvex.log"));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("own.zip shadow", d.Names("private"));
    // Not even the file inside the inbound is touched for such a message.
    EXPECT_EQ("report.zip", d.Names("in"));
    EXPECT_EQ("", d.Names("moved"));
    EXPECT_TRUE(Has(log, "Files attached to message #pkt/0000000a.pkt:1 are left alone: '" +
                             shadow + "' is not a file name in the file inbound.\n"))
        << log;
    EXPECT_TRUE(Has(log, "Files attached to message netmail/1.msg are left alone: "
                         "'../private/shadow' is not a file name in the file inbound.\n"))
        << log;
  }
}

TEST(RemoteFilesEndToEnd, APacketsLocalClaimDoesNotSurviveAMoveIntoABase) {
  for (const char* target : {"\"netmail\"", "\"$squish/net\"", "\"@jam/net\""}) {
    SCOPED_TRACE(target);
    TempDir d;
    const std::string shadow = d.File("private/shadow");
    // Our own address and Local, as a remote may claim both.
    d.Write("pkt/0000000a.pkt", Packet("2:5020/9999", {shadow}));
    Node(d, "");
    d.Write("squish/.keep", "");
    d.Write("jam/.keep", "");
    d.Write("molvex.cfg",
            "LogFile: \"molvex.log\"\nLogLevel: 2\nAddress: 2:5020/9999\n"
            "Outbound: \"out\"\nFileInbound: \"in\"\nCreateMissingBase\n"
            "ScanDir: \"#pkt\"\nMask: * * * * * *\nAction: Move " + std::string(target) +
                "\nScanDir: " + target + "\nMask: * * * * * +a\nAction: Route Crash 2:450/1\n");
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    const std::string log = LogText(d.Read("molvex.log"));
    ASSERT_EQ(0, r.status) << r.out << log;
    // Stored, the message is a remote's: its file is refused, not sent.
    EXPECT_EQ("root:secret", d.Read("private/shadow"));
    EXPECT_FALSE(Has(d.Read("out/01c20001.clo"), shadow)) << d.Read("out/01c20001.clo");
    EXPECT_TRUE(Has(log, "is not routed: '" + shadow +
                             "' is not a file name in the file inbound.\n"))
        << log;
  }
}

}  // namespace
