// Molvex: netmail tracker and router for FidoNet-technology networks.
// An inbound of packets as a sysop meets it: the real program scans a
// directory of packets written by other FTN software, moves and deletes
// their messages, rewrites or removes the packets, deals with bad ones as
// configured, and leaves packets that Debian's crashmail tosses whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_message.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/peers.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::string kFixtures = std::string(MOLVEX_SOURCE_DIR) + "/tests/fixtures/crashwrite/";

void CopyFixture(const TempDir& d, const char* fixture, const std::string& to) {
  platform::MakeDirectory(d.File("in").c_str());
  std::filesystem::copy_file(kFixtures + fixture, d.File(to));
}

// Every message of a *.MSG directory, in number order.
std::deque<Message> Stored(const std::string& dir) {
  std::deque<Message> out;
  MsgDirBase base;
  if (!base.Set(dir.c_str(), BaseUse::kScan) || !base.Rewind()) return out;
  do {
    out.emplace_back();
    if (!base.ReadMsg(&out.back())) out.pop_back();
  } while (base.Next());
  return out;
}

// A message of the test packets: to the sysop unless said otherwise.
std::string PacketOf(std::initializer_list<const char*> subjects, const char* toName = "Test Sysop") {
  std::string bytes;
  TestHeader().EncodeTo(&bytes);
  for (const char* s : subjects) {
    Message m;
    m.fromAddr = FtnAddress(2, 450, 2, 0);
    m.toAddr = FtnAddress(2, 450, 1, 0);
    m.SetFromName("John Doe");
    m.SetToName(toName);
    m.SetSubject(s);
    m.Set(Message::kPvt);
    m.date = DateFromText("05 Mar 04  09:07:02");
    SetText(m, std::string("\x01MSGID: 2:450/2 ") + "1234abcd\r" + s + " text.\r",
            MessageOptions());
    AppendPackedMessage(m, MessageOptions(), &bytes);
  }
  PutPacketEnd(&bytes);
  return bytes;
}

TEST(PktBaseEndToEnd, MovesAndDeletesMessagesOfCrashwritePackets) {
  TempDir d;
  CopyFixture(d, "netmail.pkt", "in/0000000A.PKT");
  CopyFixture(d, "echomail.pkt", "in/0000000b.pkt");
  CopyFixture(d, "to-point.pkt", "in/0000000c.pkt");
  CopyFixture(d, "cp866.pkt", "in/0000000d.pkt");
  CopyFixture(d, "password.pkt", "in/0000000e.pkt");
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "LogLevel: 2\n"
          "Address: 2:450/1\n"
          "Password: \"secret1\" 2:450/2\n"
          "CreateMissingBase\n"
          "ScanDir: \"#in\"\n"
          "Mask: * * \"Test Sysop\" * * *\n"
          "Action: Move \"netmail\"\n"
          "Mask: * * * * * E\n"
          "Action: Delete\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "Scanning message base #in!*:*/*.*\n")) << log;
  EXPECT_TRUE(Has(log, "Move msg #in/0000000A.PKT:1 to netmail/\n")) << log;
  EXPECT_TRUE(Has(log, "Move msg #in/0000000e.pkt:1 to netmail/\n")) << log;
  EXPECT_TRUE(Has(log, "Delete msg #in/0000000b.pkt:1\n")) << log;

  // Emptied packets are gone; the others are as they came.
  EXPECT_EQ("0000000c.pkt 0000000d.pkt", d.Names("in"));
  EXPECT_EQ(d.Read("in/0000000d.pkt"), [&] {
    std::string s;
    platform::ReadWholeFile((kFixtures + "cp866.pkt").c_str(), &s);
    return s;
  }());

  const std::deque<Message> moved = Stored(d.File("netmail"));
  ASSERT_EQ(2u, moved.size());
  EXPECT_STREQ("John Doe", moved[0].fromName);
  EXPECT_EQ("2:450/2.7", std::string(moved[0].fromAddr.ToStr().c_str()));
  EXPECT_EQ("2:450/1", std::string(moved[0].toAddr.ToStr().c_str()));
  EXPECT_STREQ("Hi", moved[0].subject);
  EXPECT_EQ("Hello there.\rSecond line.\r", moved[0].body);
  EXPECT_STREQ("Secret", moved[1].subject);
  EXPECT_EQ("Guarded.\r", moved[1].body);
  EXPECT_TRUE(moved[1].Has(Message::kAtt));
}

// Every treatment of a bad packet, as the program runs it: the line, what
// becomes of the file, whether the packets after it are read, and the
// exit status.
TEST(PktBaseEndToEnd, BadPacketTreatments) {
  const struct {
    const char* statement;
    int status;
    const char* line;
    const char* inAfter;
    size_t movedToNetmail;
  } rows[] = {
      {"", 255, "   PKT 'in/2.pkt' is bad. Exit.\n", "2.pkt 3.pkt", 1},
      {"BadPackets: Exit\n", 255, "   PKT 'in/2.pkt' is bad. Exit.\n", "2.pkt 3.pkt", 1},
      {"BadPackets: Skip\n", 0, "   PKT 'in/2.pkt' skipped.\n", "2.pkt", 2},
      {"BadPackets: Delete\n", 0, "   PKT 'in/2.pkt' removed.\n", "", 2},
      {"BadPackets: Move \"bad\"\n", 0, "   PKT 'in/2.pkt' moved to 'bad/", "", 2},
  };
  const std::string damaged = PacketOf({"Two"}).substr(0, 50);
  for (const auto& row : rows) {
    TempDir d;
    d.Write("in/1.pkt", PacketOf({"One"}));
    d.Write("in/2.pkt", damaged);
    // Damaged long ago: no writer is still at work on it.
    platform::SetFileTimes(d.File("in/2.pkt").c_str(), 1700000000, 1700000000);
    d.Write("in/3.pkt", PacketOf({"Three"}));
    d.Write("bad/.keep", "");
    d.Write("molvex.cfg",
            std::string("LogFile: \"molvex.log\"\nAddress: 2:450/1\nCreateMissingBase\n") +
                row.statement +
                "ScanDir: \"#in\"\n"
                "Mask: * * * * * *\n"
                "Action: Move \"netmail\"\n"
                "ScanDir: \"netmail\"\n");
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(row.status, r.status) << row.statement << r.out;
    const std::string log = LogText(d.Read("molvex.log"));
    EXPECT_TRUE(Has(log, "   Error reading PKT header.\n" + std::string(row.line)))
        << row.statement << log;
    EXPECT_EQ(row.inAfter, d.Names("in")) << row.statement;
    EXPECT_EQ(row.movedToNetmail, Stored(d.File("netmail")).size()) << row.statement;
    // Under Exit the run ends: the next block is not scanned.
    EXPECT_EQ(row.status == 0, Has(log, "Scanning message base netmail/")) << row.statement;
    if (row.status != 0) {
      EXPECT_EQ(damaged, d.Read("in/2.pkt"));
    }
    if (Has(row.statement, "Move")) {
      std::vector<std::string> names;
      platform::ListDirectory(d.File("bad").c_str(), &names);
      names.erase(std::remove(names.begin(), names.end(), ".keep"), names.end());
      ASSERT_EQ(1u, names.size());
      EXPECT_EQ(damaged, d.Read("bad/" + names[0]));
      EXPECT_TRUE(Has(log, "moved to 'bad/" + names[0] + "'.\n")) << log;
    }
  }
}

// A tosser or mailer still writing a packet holds a lock on it, or at
// least changed it a moment ago; its packet has no closing word yet. It is
// passed over, never taken for a bad packet and removed under the writer,
// and the next run reads it whole.
TEST(PktBaseEndToEnd, PacketStillBeingWrittenIsLeftForTheNextRun) {
  const std::string whole = PacketOf({"Two", "Three"});
  const std::string half = whole.substr(0, whole.size() - 20);
  const int64_t longAgo = 1700000000;
  const struct {
    const char* writer;
    int lock;  // 0 none, 1 flock, 2 lockf
    bool justNow;
    const char* line;  // "" when the packet is judged bad
  } rows[] = {
      {"flock", 1, false, "   PKT 'in/2.pkt' is locked by another process; passed over.\n"},
      {"lockf", 2, false, "   PKT 'in/2.pkt' is locked by another process; passed over.\n"},
      {"no lock", 0, true,
       "   PKT 'in/2.pkt' has no closing word yet and changed less than a minute ago; "
       "passed over.\n"},
      {"none any more", 0, false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.writer);
    TempDir d;
    d.Write("in/1.pkt", PacketOf({"One"}));
    d.Write("in/2.pkt", half);
    if (!row.justNow) platform::SetFileTimes(d.File("in/2.pkt").c_str(), longAgo, longAgo);
    d.Write("molvex.cfg",
            "LogFile: \"molvex.log\"\nAddress: 2:450/1\nCreateMissingBase\n"
            "BadPackets: Delete\nBadMessages: Skip\n"
            "ScanDir: \"#in\"\nMask: * * * * * *\nAction: Move \"netmail\"\n");
    const int fd = open(d.File("in/2.pkt").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_LE(0, fd);
    if (row.lock == 1) {
      ASSERT_EQ(0, flock(fd, LOCK_EX));
    }
    if (row.lock == 2) {
      ASSERT_EQ(0, lockf(fd, F_LOCK, 0));
    }
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(0, r.status) << r.out;
    const std::string log = LogText(d.Read("molvex.log"));
    if (!*row.line) {
      // Nobody finishes it: a bad packet after all.
      EXPECT_TRUE(Has(log, "   PKT 'in/2.pkt' removed.\n")) << log;
      EXPECT_EQ("", d.Names("in"));
      close(fd);
      continue;
    }
    EXPECT_TRUE(Has(log, row.line)) << log;
    EXPECT_EQ("2.pkt", d.Names("in"));
    EXPECT_EQ(half, d.Read("in/2.pkt"));
    EXPECT_EQ(1u, Stored(d.File("netmail")).size());
    // The writer finishes, and the next run takes the packet.
    ASSERT_EQ(static_cast<ssize_t>(whole.size() - half.size()),
              pwrite(fd, whole.data() + half.size(), whole.size() - half.size(), half.size()));
    close(fd);
    r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("", d.Names("in"));
    EXPECT_EQ(3u, Stored(d.File("netmail")).size());
  }
}

// A packet with the wrong password is refused by link; neither the
// configured nor the packet's password reaches the log or the console,
// even at the most detailed level.
TEST(PktBaseEndToEnd, PasswordsNeverReachTheLog) {
  TempDir d;
  std::string bytes = PacketOf({"Guarded"});
  PacketHeader h;
  h.DecodeFrom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  h.SetPassword("Pkt0Pass");
  std::string head;
  h.EncodeTo(&head);
  bytes.replace(0, head.size(), head);
  d.Write("in/1.pkt", bytes);
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nLogLevel: 9\nAddress: 2:450/2\n"
          "Password: \"Cfg0Pass\" 2:450/1\n"
          "BadPackets: Skip\n"
          "ScanDir: \"#in\"\nMask: * * * * * *\nAction: Delete\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  const std::string log = d.Read("molvex.log");
  EXPECT_TRUE(Has(log, "Wrong password in PKT 'in/1.pkt'\n")) << log;
  EXPECT_TRUE(Has(log, "   PKT 'in/1.pkt' skipped.\n")) << log;
  for (const char* secret : {"Pkt0Pass", "PKT0PASS", "Cfg0Pass", "CFG0PASS"}) {
    EXPECT_FALSE(Has(log, secret)) << secret;
    EXPECT_FALSE(Has(r.out, secret)) << secret;
  }
  EXPECT_EQ(bytes, d.Read("in/1.pkt"));

  // The right one, in another case, lets it through.
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:450/2\n"
          "Password: \"pkt0pass\" 2:450/1\n"
          "ScanDir: \"##in!3:*/*\"\n"  // no sender of zone 3: passed over
          "ScanDir: \"#in!2:450/1\"\nMask: * * * * * *\nAction: Delete\n");
  r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(Has(r.out, "Sender of PKT 'in/1.pkt' not match with 3:*/*\n")) << r.out;
  EXPECT_EQ("", d.Names("in"));

  // Nor does the report of a refused statement show it.
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:450/2\nPassword: \"Cfg0Pass\" 2:450/x\n");
  r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_TRUE(Has(r.err, "Password: \"********\" 2:450/x\n")) << r.err;
  EXPECT_FALSE(Has(r.out + r.err + d.Read("molvex.log"), "Cfg0Pass"));
}

TEST(PktBaseEndToEnd, PacketBaseReceivesNothing) {
  TempDir d;
  d.Write("in/1.pkt", PacketOf({"One"}));
  d.Write("molvex.cfg",
          "Address: 2:450/1\nCreateMissingBase\nScanDir: \"netmail\"\n"
          "Mask: * * * * * *\nAction: Move \"#in\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_TRUE(Has(r.err, "Action: Move \"#in\"\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "Invalid message base name.\n")) << r.err;
}

// Debian's crashmail tosses a packet Molvex rewrote without one of its
// messages: the others arrive, every field and line intact.
TEST(PktBaseEndToEnd, CrashmailTossesTheRewrittenPacket) {
  REQUIRE_PEER("crashmail");
  TempDir d;
  const std::string sent = PacketOf({"First", "Drop me", "Third \x8f\xe0\xa8\xa2\xa5\xe2"});
  d.Write("in/0001abcd.pkt", sent);
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:450/2\n"
          "ScanDir: \"#in\"\nMask: * * * * \"Drop me\" *\nAction: Delete\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out;
  ASSERT_EQ(PacketOf({"First", "Third \x8f\xe0\xa8\xa2\xa5\xe2"}),
            d.Read("in/0001abcd.pkt"));

  for (const char* sub : {"out", "tmp", "netmail", "bad"})
    platform::MakeDirectory(d.File(sub).c_str());
  const std::string p = d.path() + "/";
  d.Write("crashmail.prefs",
          "SYSOP \"Test Sysop\"\n"
          "LOGFILE \"" + p + "crashmail.log\"\nLOGLEVEL 6\n"
          "DUPEFILE \"" + p + "dupes\" 200\nDUPEMODE IGNORE\n"
          "STATSFILE \"" + p + "stats\"\nDEFAULTZONE 2\n"
          "INBOUND \"" + p + "in\"\nOUTBOUND \"" + p + "out\"\n"
          "TEMPDIR \"" + p + "tmp\"\nCREATEPKTDIR \"" + p + "tmp\"\n"
          "PACKETDIR \"" + p + "out\"\nNOROUTE\n"
          "AKA 2:450/1\n"
          "NETMAIL \"NETMAIL\" 2:450/1 MSG \"" + p + "netmail\"\n"
          "AREA \"BAD\" 2:450/1 MSG \"" + p + "bad\"\n");
  r = RunIn(d.path(), Peer("crashmail"), "SETTINGS crashmail.prefs TOSS NOSECURITY");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("", d.Names("bad")) << d.Read("crashmail.log");
  const std::deque<Message> arrived = Stored(d.File("netmail"));
  ASSERT_EQ(2u, arrived.size()) << d.Read("crashmail.log");
  const char* subjects[] = {"First", "Third \x8f\xe0\xa8\xa2\xa5\xe2"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(subjects[i], arrived[i].subject);
    EXPECT_STREQ("John Doe", arrived[i].fromName);
    EXPECT_STREQ("Test Sysop", arrived[i].toName);
    EXPECT_EQ("2:450/2", std::string(arrived[i].fromAddr.ToStr().c_str()));
    EXPECT_EQ("2:450/1", std::string(arrived[i].toAddr.ToStr().c_str()));
    EXPECT_EQ(DateFromText("05 Mar 04  09:07:02"), arrived[i].date);
    EXPECT_EQ(std::string(subjects[i]) + " text.\r", arrived[i].body);
    EXPECT_TRUE(Has(KludgeText(arrived[i], KludgeGroup::kLeading),
                    "\x01MSGID: 2:450/2 1234abcd\r"));
  }
}

}  // namespace
