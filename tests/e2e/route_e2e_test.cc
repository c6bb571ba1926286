// Molvex: netmail tracker and router for FidoNet-technology networks.
// Routing as a sysop meets it: the real program moves the netmail of a
// node directory into the mailer's outbound, leaves what a busy link
// cannot take for the next run, lists attached files and writes the
// traffic log.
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
#include "bases/pkt/pkt_format.h"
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

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t i = text.find(part); i != std::string::npos; i = text.find(part, i + 1)) ++n;
  return n;
}

// Stores a netmail from our node to `to` as the next *.MSG file of the
// directory, with the kludges a mail editor writes.
void Netmail(const std::string& dir, const char* to, const char* toName,
             const char* subject, uint32_t flags = 0) {
  StoreEditorNetmail(dir, to, toName, subject, flags,
                     "Hello " + std::string(toName) + ".\r");
}

// The subjects of the messages in a packet file; "<damaged>" when it does
// not read through.
std::vector<std::string> Subjects(const std::string& bytes) {
  ReadResult r = ReadAll(bytes);
  if (!r.header || r.stop != PktStop::kEnd) return {"<damaged>"};
  std::vector<std::string> out;
  for (const PackedMessage& m : r.messages) out.push_back(m.subject);
  return out;
}

const char kConfig[] =
    "LogFile: \"molvex.log\"\n"
    "LogLevel: 2\n"
    "Address: 2:5020/9999\n"
    "Outbound: \"out\"\n"
    "TrafficLog: \"traffic.log\"\n"
    "ScanDir: \"netmail\"\n"
    "Mask: * * * 2:450/*.* * *\n"
    "Action: Route Crash %\n"
    "Mask: * * * 3:*/*.* * *\n"
    "Action: Route Normal %.0\n"
    "Action: Poll Direct 3:690/1\n"
    "Mask: * * * 2:463/68 * *\n"
    "Action: Route Hold 2:463/68\n";

TEST(RouteEndToEnd, NetmailLeavesThroughTheOutbound) {
  TempDir d;
  d.Write("molvex.cfg", kConfig);
  platform::MakeDirectory(d.File("netmail").c_str());
  Netmail(d.File("netmail"), "2:450/1", "Node One", "to the node");
  Netmail(d.File("netmail"), "2:450/1.5", "Point Five", "to the point");
  Netmail(d.File("netmail"), "3:690/12.4", "Zone Three", "to another zone");
  Netmail(d.File("netmail"), "2:463/68", "Busy Link", "waits");
  // The mailer is in a session with 2:463/68 (its process runs: this one).
  const std::string mailer = std::to_string(getpid()) + "\n";
  d.Write("out/01cf0044.bsy", mailer);

  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "Route message from 2:5020/9999 to 2:450/1 via 2:450/1\n")) << log;
  EXPECT_TRUE(Has(log, "Route message from 2:5020/9999 to 2:450/1.5 via 2:450/1.5\n"));
  EXPECT_TRUE(Has(log, "Route message from 2:5020/9999 to 3:690/12.4 via 3:690/12\n"));
  EXPECT_TRUE(Has(log, "Poll 3:690/1\n"));
  EXPECT_TRUE(Has(log, "2:463/68 is Busy now.\n"));

  EXPECT_EQ("01c20001.cut 01c20001.pnt 01cf0044.bsy", d.Names("out"));
  EXPECT_EQ("00000005.cut", d.Names("out/01c20001.pnt"));
  EXPECT_EQ("02b20001.dlo 02b2000c.out", d.Names("out.003"));
  EXPECT_EQ(std::vector<std::string>{"to the node"}, Subjects(d.Read("out/01c20001.cut")));
  EXPECT_EQ(std::vector<std::string>{"to the point"},
            Subjects(d.Read("out/01c20001.pnt/00000005.cut")));
  EXPECT_EQ(std::vector<std::string>{"to another zone"},
            Subjects(d.Read("out.003/02b2000c.out")));
  EXPECT_EQ("", d.Read("out.003/02b20001.dlo"));
  // What was routed left the netmail directory; the busy link's message
  // waits, and the mailer's flag is its own.
  EXPECT_EQ("5.msg", d.Names("netmail"));  // a new message never takes 1.msg
  EXPECT_EQ(mailer, d.Read("out/01cf0044.bsy"));
  const std::string traffic = d.Read("traffic.log");
  EXPECT_EQ(3u, Count(traffic, " Packed on "));
  EXPECT_TRUE(Has(traffic, "To   : Zone Three, 3:690/12.4\nSubj : to another zone\n"
                           "Date : 05 Mar 04  ")) << traffic;
  EXPECT_TRUE(Has(traffic, "Via  : 3:690/12\n"));

  // The session is over: the next run routes the message that waited, and
  // the second message for the node goes after the first.
  platform::RemoveFile(d.File("out/01cf0044.bsy").c_str());
  Netmail(d.File("netmail"), "2:450/1", "Node One", "second for the node");
  r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("", d.Names("netmail"));
  EXPECT_EQ("01c20001.cut 01c20001.pnt 01cf0044.hut", d.Names("out"));
  EXPECT_EQ(std::vector<std::string>{"waits"}, Subjects(d.Read("out/01cf0044.hut")));
  EXPECT_EQ((std::vector<std::string>{"to the node", "second for the node"}),
            Subjects(d.Read("out/01c20001.cut")));
  EXPECT_EQ(5u, Count(d.Read("traffic.log"), " Packed on "));
}

TEST(RouteEndToEnd, AttachListsNameFilesByAbsolutePaths) {
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:5020/9999\nOutbound: \"out\"\n"
          "APktDir: \"apkt\"\n"
          "ScanDir: \"netmail\"\nFileInbound: \"in\"\n"
          "Mask: * * * 2:450/1 * *\nAction: Route Crash %\n"
          "Mask: * * * 2:450/2 * *\nAction: Route Direct %\n");
  d.Write("in/report.zip", "zip");
  d.Write("files/notes.txt", "notes");
  d.Write("apkt/.keep", "");
  platform::MakeDirectory(d.File("netmail").c_str());
  // A bare name lies in the block's file inbound; the sysop's own message
  // may name a file anywhere.
  Netmail(d.File("netmail"), "2:450/1", "Node One", "report.zip", Message::kAtt | Message::kKFS);
  Netmail(d.File("netmail"), "2:450/1", "Node One", "files/notes.txt", Message::kAtt);
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ("", d.Names("netmail")) << LogText(d.Read("molvex.log"));
  const std::string list = d.Read("out/01c20001.clo");
  std::vector<std::string> packets;
  platform::ListDirectory(d.File("apkt").c_str(), &packets);
  std::sort(packets.begin(), packets.end());
  ASSERT_EQ(3u, packets.size()) << list;  // ".keep" and two attach packets
  std::string want = "^" + d.File("in/report.zip") + "\n";
  EXPECT_EQ(0u, list.find(want)) << list;
  EXPECT_TRUE(Has(list, "\n" + d.File("files/notes.txt") + "\n")) << list;
  for (size_t i = 1; i < packets.size(); ++i) {
    EXPECT_TRUE(Has(list, "^" + d.File("apkt/" + packets[i]) + "\n")) << list;
    EXPECT_EQ(1u, Subjects(d.Read("apkt/" + packets[i])).size());
  }
  EXPECT_EQ("01c20001.clo", d.Names("out"));
}

// Each link's packet is open only while a message goes into it: a few
// files suffice for any number of links.
TEST(RouteEndToEnd, OpenFilesStayFewWhateverTheLinks) {
  TempDir d;
  d.Write("molvex.cfg",
          "Address: 2:5020/9999\nOutbound: \"out\"\n"
          "ScanDir: \"netmail\"\nMask: * * * * * *\nAction: Route Normal %\n");
  platform::MakeDirectory(d.File("netmail").c_str());
  constexpr int kLinks = 200;
  for (int i = 1; i <= kLinks; ++i) {
    const std::string to = "2:" + std::to_string(100 + i) + "/" + std::to_string(i);
    Netmail(d.File("netmail"), to.c_str(), "Link", ("to " + to).c_str());
  }
  RunResult r = RunIn(d.path(), "/bin/sh", "-c 'ulimit -n 8 && exec \"" MOLVEX_BIN "\"'");
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("", d.Names("netmail"));
  std::vector<std::string> packets;
  platform::ListDirectory(d.File("out").c_str(), &packets);
  EXPECT_EQ(static_cast<size_t>(kLinks), packets.size());
}

// The subjects of the messages in every packet below the directory, and
// the packets that do not read through to a clean end (closing word, not
// a byte after it).
void PacketsBelow(const std::string& dir, std::map<std::string, int>* subjects,
                  std::vector<std::string>* unclean, std::vector<std::string>* flags) {
  std::vector<std::string> names;
  platform::ListDirectory(dir.c_str(), &names);
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    platform::FileStat st;
    if (platform::StatPath(path.c_str(), &st) == 0 && st.is_dir) {
      PacketsBelow(path, subjects, unclean, flags);
    } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bsy") == 0) {
      flags->push_back(path);
    } else if (name.size() > 4 && name.compare(name.size() - 2, 2, "ut") == 0) {
      std::string bytes;
      platform::ReadWholeFile(path.c_str(), &bytes);
      ReadResult r = ReadAll(bytes);
      if (!r.header || r.stop != PktStop::kEnd || r.trailing != 0) unclean->push_back(path);
      for (const PackedMessage& m : r.messages) ++(*subjects)[m.subject];
    }
  }
}

// A route run killed outright (SIGKILL) at moments spread over its work,
// then run again: no message is lost, the flags of the links it was at
// work on block nothing, and no packet keeps what an append cut short
// left behind its end, whether the second run adds to it or not.
TEST(RouteEndToEnd, KilledRunBlocksNoLinkAndLeavesNoHalfMessage) {
  constexpr int kMessages = 60;
  for (long delayMs : {20L, 60L, 120L, 200L, 320L, 480L}) {
    SCOPED_TRACE(std::to_string(delayMs) + " ms");
    TempDir d;
    d.Write("molvex.cfg",
            "Address: 2:5020/9999\nOutbound: \"out\"\n"
            "ScanDir: \"netmail\"\nMask: * * * * * *\nAction: Route Crash %\n");
    platform::MakeDirectory(d.File("netmail").c_str());
    for (int i = 1; i <= kMessages; ++i) {
      const std::string to =
          i % 5 == 0 ? "3:690/" + std::to_string(i % 3 + 1) : "2:450/" + std::to_string(i % 9 + 1);
      StoreEditorNetmail(d.File("netmail"), to.c_str(), "Link",
                         ("Message " + std::to_string(i)).c_str(), 0,
                         std::string(200 + (i * 397) % 6000, 'x') + "\r");
    }
    const pid_t pid = fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
      if (chdir(d.path().c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(MOLVEX_BIN, "molvex", static_cast<char*>(nullptr));
      _exit(127);
    }
    const struct timespec wait = {delayMs / 1000, (delayMs % 1000) * 1000 * 1000};
    nanosleep(&wait, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }

    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ("", d.Names("netmail")) << r.out;
    std::map<std::string, int> subjects;
    std::vector<std::string> unclean, flags;
    PacketsBelow(d.File("out"), &subjects, &unclean, &flags);
    PacketsBelow(d.File("out.003"), &subjects, &unclean, &flags);
    EXPECT_EQ(std::vector<std::string>{}, unclean);
    EXPECT_EQ(std::vector<std::string>{}, flags);
    for (int i = 1; i <= kMessages; ++i)
      EXPECT_LE(1, subjects["Message " + std::to_string(i)]) << i;
  }
}

TEST(RouteEndToEnd, WithoutAnOutboundTheConfigurationIsRefused) {
  // Accepted, it would fail at every message and let the run end well.
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:5020/9999\n"
          "ScanDir: \"netmail\"\nMask: * * * * * *\nAction: Route Crash %\n");
  platform::MakeDirectory(d.File("netmail").c_str());
  Netmail(d.File("netmail"), "2:450/1", "Node One", "stays");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "\nError in 'molvex.cfg' Line: 5\n"
      "Action: Route Crash %\n"
      "                     ^ Outbound directory not specified.\n",
      r.err);
  EXPECT_FALSE(Has(d.Read("molvex.log"), "Scanning"));
  EXPECT_EQ("2.msg", d.Names("netmail"));
}

}  // namespace
