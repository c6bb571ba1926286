// Molvex: netmail tracker and router for FidoNet-technology networks.
// Routed messages are written into the outbound as a group: the packets
// and their directories are synced before any original goes, a link that
// fails keeps its messages in their base, and a full group is committed
// before the block ends.
#include "outbound/route_queue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bases/msg_format.h"
#include "bases/pkt/pkt_format.h"
#include "config/run_config.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_ops.h"
#include "platform/memory_file_system.h"
#include "platform/process.h"
#include "process/scan_dir.h"
#include "support/config_fixture.h"
#include "support/journal_file_system.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"

namespace {

// Where in the journal a step is; -1 when it is not there.
int StepOf(const std::vector<std::string>& journal, const std::string& step) {
  for (size_t i = 0; i < journal.size(); ++i)
    if (journal[i] == step) return static_cast<int>(i);
  return -1;
}

bool StartsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// A rename onto a name ending in `name` fails with `err`.
class RenameFails : public JournalFileSystem {
 public:
  using JournalFileSystem::JournalFileSystem;
  std::string name;
  int err = 0;
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    if (!name.empty() && to.size() >= name.size() &&
        to.compare(to.size() - name.size(), name.size(), name) == 0)
      return err;
    return JournalFileSystem::RenameNoReplace(from, to);
  }
};

class RouteQueueTest : public ::testing::Test {
 protected:
  RouteQueueTest() {
    ResetLog();
    mem.AddDirectory("/net");
    mem.AddDirectory("/out");
  }
  ~RouteQueueTest() override { ResetLog(); }

  // n.msg in /net, to 2:450/node.
  void Netmail(int n, int node) {
    Message m;
    m.fromAddr = FtnAddress::FromText("2:5020/9999");
    m.toAddr = FtnAddress(2, 450, static_cast<uint16_t>(node), 0);
    m.SetFromName("Demo Sysop");
    m.SetToName("Link");
    m.SetSubject(("Message " + std::to_string(n)).c_str());
    SetText(m, "Text.\r", MessageOptions());
    std::string bytes;
    EncodeMsgFile(m, MessageOptions(), &bytes);
    const std::string path = "/net/" + std::to_string(n) + ".msg";
    ASSERT_EQ(0, platform::WriteFileAtomic(mem, path, bytes.data(), bytes.size()));
  }

  // Routes /net into /out; the run's context after it.
  RunContext Run() {
    RunConfig config(fs);
    const std::string text =
        "Address: 2:5020/9999\nOutbound: \"/out\"\nScanDir: \"/net\"\n"
        "Mask: * * * * * *\nAction: Route Normal %\n";
    EXPECT_EQ(0, ReadInto(config, text));
    RunContext ctx = config.Context();
    fs.journal.clear();
    fs.fileSyncs = true;
    RunAllScanDirs(config.blocks, ctx);
    fs.fileSyncs = false;
    ctx.routes = nullptr;
    ctx.removals = nullptr;
    ctx.outbound = nullptr;
    return ctx;
  }

  size_t Messages(const std::string& packet) {
    ReadResult r = ReadAll(mem.Content(packet));
    EXPECT_EQ(PktStop::kEnd, r.stop) << packet;
    return r.messages.size();
  }

  std::vector<std::string> Temps() {
    std::vector<std::string> out;
    mem.ForEachName("/out", [&](const char* n) {
      if (StartsWith(n, platform::kTempPrefix)) out.push_back(n);
    });
    return out;
  }

  platform::MemoryFileSystem mem;
  RenameFails fs{mem};
};

TEST_F(RouteQueueTest, NoOriginalGoesBeforeItsPacketAndDirectoryAreSynced) {
  // Two messages for a link with a packet, one for a link without.
  const std::string old = TestPacket(1);
  ASSERT_EQ(0, platform::WriteFileAtomic(mem, "/out/01c20001.out", old.data(), old.size()));
  Netmail(2, 1);
  Netmail(3, 1);
  Netmail(4, 2);
  LogCapture log(2);
  RunContext ctx = Run();
  EXPECT_EQ(0, ctx.systemWriteErrors) << log.Text();
  EXPECT_EQ(3u, Messages("/out/01c20001.out"));
  EXPECT_EQ(1u, Messages("/out/01c20002.out"));
  const std::vector<std::string>& j = fs.journal;
  std::string all;
  for (const std::string& s : j) all += s + "\n";

  // The packet added to: its bytes synced, then its closing word turned
  // and synced again, before either original goes.
  int first = StepOf(j, "fsync /out/01c20001.out");
  ASSERT_GE(first, 0) << all;
  int second = -1;
  for (size_t i = first + 1; i < j.size(); ++i)
    if (j[i] == "fsync /out/01c20001.out") second = static_cast<int>(i);
  ASSERT_GT(second, first) << all;
  // The new packet: synced in its temporary file, named, its directory
  // synced.
  int named = -1, tempSync = -1;
  for (size_t i = 0; i < j.size(); ++i) {
    if (StartsWith(j[i], "rename ") && j[i].find(" /out/01c20002.out") != std::string::npos) {
      named = static_cast<int>(i);
      const std::string temp = j[i].substr(7, j[i].find(' ', 7) - 7);
      tempSync = StepOf(j, "fsync " + temp);
    }
  }
  ASSERT_GE(named, 0) << all;
  EXPECT_GE(tempSync, 0) << all;
  EXPECT_LT(tempSync, named) << all;
  int dirSync = -1;
  for (size_t i = named; i < j.size(); ++i)
    if (j[i] == "sync /out") dirSync = static_cast<int>(i);
  ASSERT_GT(dirSync, named) << all;
  for (const char* original : {"remove /net/2.msg", "remove /net/3.msg", "remove /net/4.msg"}) {
    const int removed = StepOf(j, original);
    ASSERT_GE(removed, 0) << original << "\n" << all;
    EXPECT_GT(removed, second) << original << "\n" << all;
    EXPECT_GT(removed, dirSync) << original << "\n" << all;
  }
  // One sync per packet per wave: the one added to twice, the new one once.
  int fileSyncs = 0;
  for (const std::string& s : j) fileSyncs += StartsWith(s, "fsync /out/");
  EXPECT_EQ(3, fileSyncs) << all;
  EXPECT_TRUE(Temps().empty());
}

TEST_F(RouteQueueTest, ALinkThatFailsKeepsItsMessagesAndTheOthersGoOn) {
  Netmail(2, 1);
  Netmail(3, 2);
  fs.name = "01c20002.out";
  fs.err = ENOSPC;
  LogCapture log(2);
  RunContext ctx = Run();
  EXPECT_EQ(1, ctx.systemWriteErrors) << log.Text();
  EXPECT_EQ(1u, Messages("/out/01c20001.out"));
  EXPECT_FALSE(platform::PathExists(mem, "/out/01c20002.out"));
  EXPECT_FALSE(platform::PathExists(mem, "/net/2.msg"));
  EXPECT_TRUE(platform::PathExists(mem, "/net/3.msg"));
  EXPECT_NE(std::string::npos,
            log.Text().find("Error routing message /net/3.msg to 2:450/2: No space left on "
                            "device\n"))
      << log.Text();
  EXPECT_TRUE(Temps().empty());
  // The next run routes it.
  fs.name.clear();
  ctx = Run();
  EXPECT_EQ(0, ctx.systemWriteErrors);
  EXPECT_EQ(1u, Messages("/out/01c20002.out"));
  EXPECT_FALSE(platform::PathExists(mem, "/net/3.msg"));
}

TEST_F(RouteQueueTest, AFullGroupIsCommittedBeforeTheBlockEnds) {
  const int n = static_cast<int>(RouteQueue::kMaxMessages) + 3;
  for (int i = 2; i < n + 2; ++i) Netmail(i, 1);
  LogCapture log(1);
  RunContext ctx = Run();
  EXPECT_EQ(0, ctx.systemWriteErrors);
  EXPECT_EQ(static_cast<size_t>(n), Messages("/out/01c20001.out"));
  // The first group's originals went before the second group was written.
  const int removed = StepOf(fs.journal, "remove /net/2.msg");
  const int appended = StepOf(fs.journal, "fsync /out/01c20001.out");
  ASSERT_GE(removed, 0);
  ASSERT_GE(appended, 0);
  EXPECT_LT(removed, appended);
}

// A link whose flag another program took after the message was queued
// keeps it where it is: nothing is written, the original stays.
TEST_F(RouteQueueTest, ALinkBusyAtTheCommitKeepsItsMessages) {
  OutboundOptions opts;
  opts.fs = &mem;
  opts.outbound = "/out/";
  Outbound out(&opts);
  DeferredRemovals removals(mem);
  RouteQueue queue(out, removals);
  removals.SetPending(&queue);
  RunContext ctx;
  PackedMessage m;
  m.subject = "Hello";
  m.text = "Text.\r";
  std::string packed;
  m.EncodeTo(&packed);
  *queue.Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal, "2:450/1", packed, "/net/2.msg", "",
             ctx) = "/net/2.msg";
  *queue.Add(FtnAddress(2, 450, 2, 0), Flavour::kNormal, "2:450/2", packed, "/net/3.msg", "",
             ctx) = "/net/3.msg";
  Netmail(2, 1);
  Netmail(3, 2);
  const std::string pid = std::to_string(platform::ProcessId()) + "\n";
  ASSERT_EQ(0, platform::WriteFileAtomic(mem, "/out/01c20001.bsy", pid.data(), pid.size()));
  LogCapture log(2);
  EXPECT_EQ(0, removals.Flush());
  EXPECT_EQ("2:450/1 is Busy now.\n", log.Text());
  EXPECT_TRUE(queue.Empty());
  EXPECT_FALSE(platform::PathExists(mem, "/out/01c20001.out"));
  EXPECT_EQ(1u, Messages("/out/01c20002.out"));
  EXPECT_TRUE(platform::PathExists(mem, "/out/01c20001.bsy"));
  EXPECT_FALSE(platform::PathExists(mem, "/out/01c20002.bsy"));
  EXPECT_TRUE(Temps().empty());
  // The original of the message stored went; the other was kept.
  EXPECT_TRUE(platform::PathExists(mem, "/net/2.msg"));
  EXPECT_FALSE(platform::PathExists(mem, "/net/3.msg"));
}

}  // namespace
