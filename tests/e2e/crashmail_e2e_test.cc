// Molvex: netmail tracker and router for FidoNet-technology networks.
// Molvex beside a real tosser: crashmail tosses the mail crashwrite wrote,
// Molvex works on the netmail directory, and crashmail's SCAN must then
// export every message Molvex wrote, to the right zone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bases/msg_format.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/peers.h"
#include "support/temp_dir.h"

namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class CrashmailEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PEER("crashmail");
    for (const char* sub : {"in", "out", "tmp", "netmail", "bad", "write"})
      platform::MakeDirectory(d.File(sub).c_str());
  }

  // crashmail's settings: our node 2:5020/2, every netmail routed to the
  // node it is for, and `netmail` as the netmail area.
  void Prefs(const std::string& netmail) {
    const std::string p = d.path() + "/";
    d.Write("crashmail.prefs",
            "SYSOP \"Test Sysop\"\n"
            "LOGFILE \"" + p + "crashmail.log\"\nLOGLEVEL 6\n"
            "DUPEFILE \"" + p + "dupes\" 200\nDUPEMODE IGNORE\n"
            "STATSFILE \"" + p + "stats\"\nDEFAULTZONE 2\n"
            "INBOUND \"" + p + "in\"\nOUTBOUND \"" + p + "out\"\n"
            "TEMPDIR \"" + p + "tmp\"\nCREATEPKTDIR \"" + p + "tmp\"\n"
            "PACKETDIR \"" + p + "out\"\n"
            "AKA 2:5020/2\n"
            "NETMAIL \"NETMAIL\" 2:5020/2 MSG \"" + p + netmail + "\"\n"
            "AREA \"BAD\" 2:5020/2 MSG \"" + p + "bad\"\n"
            "ROUTE \"*:*/*.*\" \"*:*/*.0\" 2:5020/2\n");
  }

  // A message written by crashwrite and tossed by crashmail into netmail.
  void Arrive(int n, const std::string& fromName, const std::string& from,
              const std::string& subject) {
    d.Write("text.txt", "Some text.\n");
    RunResult w = RunIn(d.path(), Peer("crashwrite"),
                        "DIR write FROMNAME \"" + fromName + "\" FROMADDR " + from +
                            " TONAME Sysop TOADDR 2:5020/2 SUBJECT \"" + subject +
                            "\" TEXT text.txt PKTTOADDR 2:5020/2");
    ASSERT_EQ(0, w.status) << w.out << w.err;
    std::vector<std::string> names;
    platform::ListDirectory(d.File("write").c_str(), &names);
    // crashwrite names packets by the time, so two in one second collide.
    ASSERT_EQ(1u, names.size());
    ASSERT_EQ(0, platform::RenamePath(d.File("write/" + names[0]).c_str(),
                                      d.File("in/0000000" + std::to_string(n) + ".pkt").c_str()));
    RunResult t = RunIn(d.path(), Peer("crashmail"), "SETTINGS crashmail.prefs TOSS NOSECURITY");
    ASSERT_EQ(0, t.status) << t.out << t.err;
  }

  // A message a sysop's editor left for sending: local, not yet sent.
  void Local(const std::string& name, const char* subject, const char* to) {
    Message m;
    m.fromAddr = FtnAddress::FromText("2:5020/2");
    m.toAddr = FtnAddress::FromText(to);
    m.SetFromName("Test Sysop");
    m.SetToName("Someone");
    m.SetSubject(subject);
    const char body[] = "\x01MSGID: 2:5020/2 12345678\rText.\r";
    m.SetBody(body, strlen(body));
    m.Set(Message::kLoc);
    m.date = 1700000000;
    std::string bytes;
    EncodeMsgFile(m, MessageOptions(), &bytes);
    d.Write(name, bytes);
  }

  void Molvex(const std::string& config) {
    d.Write("molvex.cfg", "LogFile: \"molvex.log\"\nAddress: 2:5020/2\n" + config);
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    ASSERT_EQ(0, r.status) << r.out << d.Read("molvex.log");
  }

  // crashmail's SCAN; its report.
  std::string Scan() {
    RunResult r = RunIn(d.path(), Peer("crashmail"), "SETTINGS crashmail.prefs SCAN");
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return r.out;
  }

  TempDir d;
};

TEST_F(CrashmailEndToEnd, InterZoneRepliesAndRewritesAreRoutedToTheirZone) {
  Prefs("netmail");
  ASSERT_NO_FATAL_FAILURE(Arrive(1, "Far Sender", "1:100/200", "Ping"));
  ASSERT_NO_FATAL_FAILURE(Arrive(2, "Near Sender", "2:5020/7", "Forward"));
  d.Write("reply.tpl", "Hello @FromName\n");
  ASSERT_NO_FATAL_FAILURE(
      Molvex("ScanDir: \"netmail\"\n"
             "Mask: * * * * \"Ping\" *\n"
             "Action: NewMsg \"reply.tpl\" \"netmail\" \"Robot\" @ $ $ \"Re: @Subject\" +pl\n"
             "Mask: * * * * \"Forward\" *\n"
             "Action: Rewrite * * * 1:100/300 * +l-s\n"));
  std::string out = Scan();
  EXPECT_EQ(2, Count(out, "Exporting message #")) << out;
  // Zone 1 is not crashmail's own, so its mail goes to out.001; without
  // INTL both would have gone to net 100 of zone 2, in `out`.
  EXPECT_EQ("006400c8.out 0064012c.out", d.Names("out.001")) << out;
  EXPECT_EQ("", d.Names("out"));
  const std::string reply = d.Read("out.001/006400c8.out");
  EXPECT_NE(std::string::npos, reply.find("\x01INTL 1:100/200 2:5020/2\r")) << reply;
  EXPECT_NE(std::string::npos, reply.find("Re: Ping"));
  const std::string forwarded = d.Read("out.001/0064012c.out");
  EXPECT_NE(std::string::npos, forwarded.find("\x01INTL 1:100/300 2:5020/7\r"));
}

TEST_F(CrashmailEndToEnd, CopiedAndRenumberedMessagesAreAllExported) {
  // Copies into an empty directory.
  Prefs("copies");
  Local("outbox/5.msg", "First", "2:5020/3");
  Local("outbox/9.msg", "Second", "2:5020/4");
  ASSERT_NO_FATAL_FAILURE(
      Molvex("CreateMissingBase\nScanDir: \"outbox\"\nMask: * * * * * *\n"
             "Action: Copy \"copies\"\n"));
  EXPECT_EQ("2.msg 3.msg", d.Names("copies"));
  std::string out = Scan();
  EXPECT_EQ(2, Count(out, "Exporting message #")) << out;
  EXPECT_TRUE(d.Exists("out/139c0003.out")) << d.Names("out");
  EXPECT_TRUE(d.Exists("out/139c0004.out")) << d.Names("out");

  // A renumbered directory.
  Prefs("renumbered");
  Local("renumbered/4.msg", "Third", "2:5020/5");
  Local("renumbered/8.msg", "Fourth", "2:5020/6");
  Local("renumbered/15.msg", "Fifth", "2:5020/7");
  ASSERT_NO_FATAL_FAILURE(Molvex("ScanDir: \"renumbered\" Renumber\n"));
  EXPECT_EQ("2.msg 3.msg 4.msg", d.Names("renumbered"));
  out = Scan();
  EXPECT_EQ(3, Count(out, "Exporting message #")) << out;
  for (const char* node : {"139c0005.out", "139c0006.out", "139c0007.out"})
    EXPECT_TRUE(d.Exists(std::string("out/") + node)) << node << " " << d.Names("out");
}

}  // namespace
