// Molvex: netmail tracker and router for FidoNet-technology networks.
// Unpacking as a sysop meets it: the real program routes a node's netmail
// into the outbound, then takes it back out with -u into the TempMail:
// base, or with a block's Unpack into the block's own base, and leaves
// the outbound as clean as it found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bases/msg_dir_base.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"
#include "support/netmail_fixture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Stores a netmail from our node to `to` as the next *.MSG file of the
// directory, with the kludges a mail editor writes.
void Netmail(const std::string& dir, const char* to, const char* subject,
             uint32_t flags = 0) {
  StoreEditorNetmail(dir, to, std::string("Sysop of ") + to, subject, flags,
                     "Hello " + std::string(to) + ".\r");
}

// One stored message as the checks need it.
struct Stored {
  std::string fromName, toName, from, to, text;
  uint32_t flags = 0;
};

// What a *.MSG directory holds, by subject.
std::map<std::string, std::vector<Stored>> Messages(const std::string& dir) {
  std::map<std::string, std::vector<Stored>> out;
  MsgDirBase base;
  if (!base.Set(dir.c_str(), BaseUse::kScan) || !base.Rewind()) return out;
  do {
    Message m;
    if (!base.ReadMsg(&m)) continue;
    Stored s;
    s.fromName = m.fromName;
    s.toName = m.toName;
    s.from = m.fromAddr.ToStr().c_str();
    s.to = m.toAddr.ToStr().c_str();
    s.flags = m.flags;
    WriteText(m, MessageOptions(), &s.text);
    out[m.subject].push_back(s);
  } while (base.Next());
  return out;
}

const char kRoute[] =
    "LogFile: \"molvex.log\"\n"
    "LogLevel: 2\n"
    "Address: 2:5020/9999\n"
    "Outbound: \"out\"\n"
    "FileInbound: \"in\"\n"
    "TempMail: \"temp\"\n"
    "ScanDir: \"netmail\"\n"
    "Mask: * * * 2:450/*.* * *\n"
    "Action: Route Crash %\n"
    "Mask: * * * 3:*/*.* * *\n"
    "Action: Route Normal %\n";

TEST(UnpackEndToEnd, MinusUTakesRoutedMailBackIntoTempMail) {
  TempDir d;
  d.Write("molvex.cfg", kRoute);
  platform::MakeDirectory(d.File("netmail").c_str());
  platform::MakeDirectory(d.File("temp").c_str());
  d.Write("in/report.zip", "report");
  d.Write("in/list.txt", "list");
  // A file of the sysop's own, outside the inbound: the packet names it
  // bare, the attach list by its path.
  const std::string own = d.File("files/own.zip");
  d.Write("files/own.zip", "own");
  Netmail(d.File("netmail"), "2:450/1", "to the node");
  Netmail(d.File("netmail"), "2:450/1", "report.zip list.txt", Message::kAtt | Message::kKFS);
  Netmail(d.File("netmail"), "2:450/1", own.c_str(), Message::kAtt);
  Netmail(d.File("netmail"), "2:450/1.5", "to the point");
  Netmail(d.File("netmail"), "3:690/12", "to another zone");
  Netmail(d.File("netmail"), "3:690/12.4", "list.txt", Message::kAtt);
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out;
  ASSERT_EQ("", d.Names("netmail"));
  ASSERT_EQ("01c20001.clo 01c20001.cut 01c20001.pnt", d.Names("out"));
  ASSERT_EQ("02b2000c.out 02b2000c.pnt", d.Names("out.003"));
  ASSERT_EQ("00000004.flo 00000004.out", d.Names("out.003/02b2000c.pnt"));
  // A line of the sysop's own in the list stays.
  d.Write("out/01c20001.clo", d.Read("out/01c20001.clo") + "/srv/files/nodelist.z12\n");

  r = RunIn(d.path(), MOLVEX_BIN, "-u");
  EXPECT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "Unpack out/01c20001.cut\n")) << log;
  EXPECT_TRUE(Has(log, "Outbound unpacked: 6 messages.\n")) << log;

  auto back = Messages(d.File("temp"));
  ASSERT_EQ(6u, back.size());
  for (auto& [subject, copies] : back) {
    ASSERT_EQ(1u, copies.size()) << subject;
    const Stored& m = copies[0];
    EXPECT_EQ("Demo Sysop", m.fromName) << subject;
    EXPECT_EQ("2:5020/9999", m.from) << subject;
    EXPECT_TRUE(Has(m.text, "\x01MSGID: 2:5020/9999 0000abcd\r")) << m.text;
    EXPECT_TRUE(Has(m.text, "Hello " + m.to + ".\r")) << m.text;
    EXPECT_FALSE(Has(m.text, "Via")) << m.text;
    // Packing took Loc off; our own messages get it back.
    EXPECT_TRUE(m.flags & Message::kLoc) << subject;
  }
  // The path the packet left out comes back from the attach list.
  EXPECT_EQ(1u, back.count(own));
  EXPECT_EQ("3:690/12.4", back["list.txt"][0].to);
  EXPECT_EQ("Sysop of 3:690/12.4", back["list.txt"][0].toName);
  const uint32_t attKfs = Message::kAtt | Message::kKFS;
  EXPECT_EQ(attKfs, back["report.zip list.txt"][0].flags & attKfs);

  // The packets and the lines of their files are gone; the files stay.
  EXPECT_EQ("01c20001.clo 01c20001.pnt", d.Names("out"));
  EXPECT_EQ("/srv/files/nodelist.z12\n", d.Read("out/01c20001.clo"));
  EXPECT_EQ("", d.Names("out/01c20001.pnt"));
  EXPECT_EQ("02b2000c.pnt", d.Names("out.003"));
  EXPECT_EQ("", d.Names("out.003/02b2000c.pnt"));
  EXPECT_EQ("list.txt report.zip", d.Names("in"));
  EXPECT_EQ("own", d.Read("files/own.zip"));
}

TEST(UnpackEndToEnd, BlockUnpackTakesAttachPacketsIntoItsBase) {
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "LogLevel: 2\n"
          "Address: 2:5020/9999\n"
          "Outbound: \"out\"\n"
          "APktDir: \"apkt\"\n"
          "FileInbound: \"in\"\n"
          "ScanDir: \"netmail\"\n"
          "Mask: * * * * * *\n"
          "Action: Route Hold %\n");
  platform::MakeDirectory(d.File("netmail").c_str());
  platform::MakeDirectory(d.File("apkt").c_str());
  d.Write("in/report.zip", "report");
  Netmail(d.File("netmail"), "2:450/1", "report.zip", Message::kAtt | Message::kKFS);
  Netmail(d.File("netmail"), "2:450/1", "plain");
  Netmail(d.File("netmail"), "2:450/1.5", "report.zip", Message::kAtt);
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out;
  ASSERT_EQ("01c20001.hlo 01c20001.hut 01c20001.pnt", d.Names("out"));
  const std::string packets = d.Names("apkt");
  ASSERT_EQ(2u, std::count(packets.begin(), packets.end(), ' ') + 1u) << packets;

  // The block takes the outbound back before it scans its base: the
  // messages are there for its masks in the same run.
  d.Write("back.cfg",
          "LogFile: \"molvex.log\"\n"
          "LogLevel: 2\n"
          "Address: 2:5020/9999\n"
          "Outbound: \"out\"\n"
          "APktDir: \"apkt\"\n"
          "FileInbound: \"in\"\n"
          "CreateMissingBase\n"
          "ScanDir: \"back\" Unpack\n"
          "Mask: * * * * * *\n"
          "Action: Display \"Back: @Subject\"\n");
  r = RunIn(d.path(), MOLVEX_BIN, "-c back.cfg");
  EXPECT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "Unpack outbound to back/\n")) << log;
  EXPECT_EQ(2u, [&] {
    size_t n = 0;
    for (size_t i = log.find("Back: report.zip"); i != std::string::npos;
         i = log.find("Back: report.zip", i + 1))
      ++n;
    return n;
  }()) << log;
  EXPECT_TRUE(Has(log, "Back: plain")) << log;
  auto back = Messages(d.File("back"));
  EXPECT_EQ(1u, back["plain"].size());
  EXPECT_EQ(2u, back["report.zip"].size());
  EXPECT_EQ("", d.Names("apkt"));
  EXPECT_EQ("01c20001.pnt", d.Names("out"));
  EXPECT_EQ("", d.Names("out/01c20001.pnt"));
}

// A packet whose closing word never came (its writer was killed) is
// unpacked as far as it goes and then removed: left as a bare header it
// would take no more mail, and the link's mail would wait for the sysop.
TEST(UnpackEndToEnd, PacketCutShortLeavesNothingThatBlocksTheLink) {
  const std::string three = TestPacket(3);
  const struct {
    const char* what;
    std::string bytes;
    size_t unpacked;
  } rows[] = {
      {"without its closing word", three.substr(0, three.size() - 2), 3},
      {"cut inside its last message", three.substr(0, three.size() - 12), 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir d;
    d.Write("molvex.cfg", kRoute);
    platform::MakeDirectory(d.File("netmail").c_str());
    platform::MakeDirectory(d.File("temp").c_str());
    platform::MakeDirectory(d.File("in").c_str());
    d.Write("out/01c20001.cut", row.bytes);
    platform::SetFileTimes(d.File("out/01c20001.cut").c_str(), 1700000000, 1700000000);
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "-u");
    EXPECT_EQ(0, r.status) << r.out;
    size_t stored = 0;
    for (const auto& [subject, copies] : Messages(d.File("temp"))) stored += copies.size();
    EXPECT_EQ(row.unpacked, stored);
    EXPECT_EQ("", d.Names("out"));
    // The link takes mail again.
    Netmail(d.File("netmail"), "2:450/1", "after");
    r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("", d.Names("netmail")) << LogText(d.Read("molvex.log"));
    ReadResult packet = ReadAll(d.Read("out/01c20001.cut"));
    EXPECT_EQ(PktStop::kEnd, packet.stop);
    ASSERT_EQ(1u, packet.messages.size());
    EXPECT_EQ("after", packet.messages[0].subject);
  }
}

TEST(UnpackEndToEnd, MinusUNeedsOutboundAndTempMail) {
  TempDir d;
  platform::MakeDirectory(d.File("temp").c_str());
  const struct {
    const char* config;
    const char* line;
  } rows[] = {
      {"Address: 2:5020/9999\nTempMail: \"temp\"\n", "Outbound directory not specified.\n"},
      {"Address: 2:5020/9999\nOutbound: \"out\"\n", "TempMail base not specified.\n"},
  };
  for (const auto& row : rows) {
    d.Write("molvex.cfg", row.config);
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "-u");
    EXPECT_EQ(255, r.status) << row.line;
    EXPECT_EQ(row.line, r.err);
  }
}

// The real program killed outright (SIGKILL) at moments spread over an
// unpacking of a few hundred messages: each is afterwards stored or still
// packed, perhaps both; the next run (once the stale busy flag is cleared
// away, as the mailer does) stores every one.
TEST(UnpackEndToEnd, KilledRunLosesNoMessage) {
  const int kMessages = 120;
  const std::string packet = TestPacket(kMessages, 200);
  for (long delayMs : {20L, 60L, 150L, 300L}) {
    TempDir d;
    d.Write("molvex.cfg",
            "Address: 2:5020/9999\nOutbound: \"out\"\nTempMail: \"temp\"\n");
    d.Write("out/01c20001.out", packet);
    platform::MakeDirectory(d.File("temp").c_str());
    const pid_t pid = fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
      if (chdir(d.path().c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(MOLVEX_BIN, "molvex", "-u", static_cast<char*>(nullptr));
      _exit(127);
    }
    const struct timespec wait = {delayMs / 1000, (delayMs % 1000) * 1000 * 1000};
    nanosleep(&wait, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }

    std::map<std::string, int> seen;
    for (const auto& [subject, copies] : Messages(d.File("temp")))
      seen[subject] += static_cast<int>(copies.size());
    if (d.Exists("out/01c20001.out"))
      for (const PackedMessage& m : ReadAll(d.Read("out/01c20001.out")).messages)
        ++seen[m.subject];
    for (int n = 1; n <= kMessages; ++n)
      EXPECT_LE(1, seen["Subject " + std::to_string(n)]) << delayMs << " ms, " << n;

    platform::RemoveFile(d.File("out/01c20001.bsy").c_str());
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "-u");
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("", d.Names("out")) << delayMs;
    auto stored = Messages(d.File("temp"));
    for (int n = 1; n <= kMessages; ++n)
      EXPECT_LE(1u, stored["Subject " + std::to_string(n)].size()) << delayMs << " ms, " << n;
  }
}

}  // namespace
