// Molvex: netmail tracker and router for FidoNet-technology networks.
// An original is deleted only after its copy's name is durable: the
// directory that received the copy is synced first, so a power loss can
// leave a message twice but never nowhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "bases/bad_message.h"
#include "bases/deferred_removals.h"
#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "bases/pkt/pkt_base.h"
#include "bases/squish_base.h"
#include "config/run_config.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_ops.h"
#include "platform/memory_file_system.h"
#include "process/action.h"
#include "process/scan_dir.h"
#include "support/area_samples.h"
#include "support/journal_file_system.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"

namespace {

// Where in the journal a step is; -1 when it is not there.
int StepOf(const std::vector<std::string>& journal, const std::string& step) {
  // Returns the first matching index. Tests compare two steps' indexes to check their order.
  for (size_t i = 0; i < journal.size(); ++i)
    if (journal[i] == step) return static_cast<int>(i);
  return -1;
}

// The base file system is in memory, wrapped by a journal that records steps such as "sync /out"
// or "remove /net/2.msg". SetUp stores one five-line message at /net/2.msg, reads it as msg_, then
// clears the journal so each test sees only its own steps.
class DurabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_.AddDirectory("/net");
    mem_.AddDirectory("/out");
    Message m;
    m.fromAddr = FtnAddress::FromText("2:5020/7");
    m.toAddr = FtnAddress::FromText("2:5020/1");
    m.SetSubject("Hello");
    std::string body;
    for (int i = 0; i < 5; ++i) body += "line\r";
    SetText(m, body, MessageOptions());
    std::string bytes;
    EncodeMsgFile(m, MessageOptions(), &bytes);
    // Written to mem_ directly, so the setup write never enters the journal.
    ASSERT_EQ(0, platform::WriteFileAtomic(mem_, "/net/2.msg", bytes.data(), bytes.size()));
    config_.fs = &journal_;
    config_.own.SetMain(FtnAddress::FromText("2:5020/1"));
    config_.Finish();
    ctx_ = config_.Context();
    scanned_ = Base("/net");
    ASSERT_TRUE(scanned_->Rewind());
    ASSERT_TRUE(scanned_->ReadMsg(&msg_));
    journal_.journal.clear();
  }

  // Each base works through the journal. With deferred set, deletions are queued in removals_ and
  // happen only at FlushRemovals, after the syncs.
  std::unique_ptr<MsgDirBase> Base(const char* dir, bool deferred = false) {
    BaseOptions opts;
    opts.fs = &journal_;
    opts.message = &config_.message;
    if (deferred) opts.removals = &removals_;
    auto base = std::make_unique<MsgDirBase>(opts);
    EXPECT_TRUE(base->Set(dir, BaseUse::kStore));
    return base;
  }

  platform::MemoryFileSystem mem_;
  JournalFileSystem journal_{mem_};
  // The removal queue uses the journal too, so its syncs and removes are recorded in order.
  DeferredRemovals removals_{journal_};
  // Built on the host file system, but SetUp points config_.fs at the journal before finishing it.
  RunConfig config_{platform::HostFileSystem()};
  RunContext ctx_;
  std::unique_ptr<MsgDirBase> scanned_;
  Message msg_;
};

// The move's target directory must be synced before the original is removed. The split reads the
// copy back from /out and writes its parts there, so /out is synced before /out/2.msg goes.
TEST_F(DurabilityTest, MoveAndSplitSyncTheCopiesBeforeTheOriginalGoes) {
  Action move;
  move.kind = &kMoveAction;
  move.base = Base("/out");
  LogCapture log(2);
  ASSERT_TRUE(move.Execute(ctx_, scanned_.get(), &msg_));
  int sync = StepOf(journal_.journal, "sync /out");
  int remove = StepOf(journal_.journal, "remove /net/2.msg");
  ASSERT_GE(sync, 0);
  EXPECT_LT(sync, remove);

  // Split writes its parts into the scanned directory itself.
  auto out = Base("/out");
  ASSERT_TRUE(out->Rewind());
  ASSERT_TRUE(out->ReadMsg(&msg_));
  journal_.journal.clear();
  Action split;
  split.kind = &kSplitAction;
  split.lines = 2;
  ASSERT_TRUE(split.Execute(ctx_, out.get(), &msg_));
  sync = StepOf(journal_.journal, "sync /out");
  remove = StepOf(journal_.journal, "remove /out/2.msg");
  ASSERT_GE(sync, 0);
  EXPECT_LT(sync, remove);
}

// When the target directory cannot be synced, the original is not removed. The move fails, counts
// as a system write error, and logs the errno text.
TEST_F(DurabilityTest, AFailedSyncKeepsTheOriginal) {
  Action move;
  move.kind = &kMoveAction;
  move.base = Base("/out");
  journal_.syncError = EIO;
  LogCapture log(2);
  EXPECT_FALSE(move.Execute(ctx_, scanned_.get(), &msg_));
  EXPECT_EQ(-1, StepOf(journal_.journal, "remove /net/2.msg"));
  EXPECT_TRUE(platform::PathExists(mem_, "/net/2.msg"));
  EXPECT_EQ(1, ctx_.systemWriteErrors);
  EXPECT_NE(std::string::npos,
            log.Text().find("Error writing message /net/2.msg to /out/: Input/output error\n"))
      << log.Text();
}

// Messages 2, 3 and 4 are moved with deferred removals. Flushing gives exactly one sync of /out
// followed by the three removes in order.
TEST_F(DurabilityTest, ARunSyncsOncePerBlockThenDeletes) {
  // Three moves in one block: the copies are written at once, the
  // originals wait for one sync of the target directory.
  for (int n = 3; n <= 4; ++n)
    ASSERT_EQ(0, platform::CopyFileAtomic(mem_, "/net/" + std::to_string(n) + ".msg",
                                          "/net/2.msg"));
  scanned_ = Base("/net", true);
  Action move;
  move.kind = &kMoveAction;
  move.base = Base("/out", true);
  ctx_.removals = &removals_;
  LogCapture log(2);
  ASSERT_TRUE(scanned_->Rewind());
  do {
    ASSERT_TRUE(scanned_->ReadMsg(&msg_));
    ASSERT_TRUE(move.Execute(ctx_, scanned_.get(), &msg_));
  } while (scanned_->Next());
  journal_.journal.clear();
  FlushRemovals(ctx_);
  EXPECT_EQ((std::vector<std::string>{"sync /out", "remove /net/2.msg", "remove /net/3.msg",
                                      "remove /net/4.msg"}),
            journal_.journal);
  EXPECT_EQ(0, ctx_.systemWriteErrors);

  // A message rewritten after its deletion stays; a failed sync keeps
  // every original and fails the run.
  ASSERT_EQ(0, platform::CopyFileAtomic(mem_, "/net/5.msg", "/out/2.msg"));
  ASSERT_EQ(0, platform::CopyFileAtomic(mem_, "/net/6.msg", "/out/2.msg"));
  ASSERT_TRUE(scanned_->Rewind());
  ASSERT_TRUE(scanned_->ReadMsg(&msg_));
  ASSERT_TRUE(move.Execute(ctx_, scanned_.get(), &msg_));
  ASSERT_TRUE(scanned_->RewriteMsg(&msg_));
  ASSERT_TRUE(scanned_->Next());
  ASSERT_TRUE(scanned_->ReadMsg(&msg_));
  ASSERT_TRUE(move.Execute(ctx_, scanned_.get(), &msg_));
  journal_.syncError = EIO;
  // The sync fails, so both originals stay, one error is counted and the log explains why.
  FlushRemovals(ctx_);
  EXPECT_TRUE(platform::PathExists(mem_, "/net/5.msg"));
  EXPECT_TRUE(platform::PathExists(mem_, "/net/6.msg"));
  EXPECT_EQ(1, ctx_.systemWriteErrors);
  EXPECT_NE(std::string::npos,
            log.Text().find("Unable to sync directory '/out': Input/output error. Originals "
                            "of the messages stored there are kept.\n"));
  journal_.syncError = 0;
  journal_.journal.clear();
  // The failed flush left nothing queued, so a second flush records no step.
  FlushRemovals(ctx_);  // nothing is left to do: the next run moves them again
  EXPECT_TRUE(journal_.journal.empty());
  EXPECT_TRUE(platform::PathExists(mem_, "/net/5.msg"));
}

// Three messages are in the packet and the first is moved out. On Close the packet is rewritten by
// a rename onto its own name, and the test expects the /out sync to come first.
TEST_F(DurabilityTest, APacketLosesMovedMessagesOnlyAfterTheirCopiesAreDurable) {
  mem_.AddDirectory("/in");
  const std::string packet = TestPacket(3);
  ASSERT_EQ(0, platform::WriteFileAtomic(mem_, "/in/0000abcd.pkt", packet.data(),
                                         packet.size()));
  BaseOptions opts;
  opts.fs = &journal_;
  opts.message = &config_.message;
  opts.removals = &removals_;
  PKTBASE in(opts);
  // Opened as "#/in"; Open returns 1 on success here.
  ASSERT_TRUE(in.Set("#/in", BaseUse::kScan));
  Action move;
  move.kind = &kMoveAction;
  move.base = Base("/out", true);
  ctx_.removals = &removals_;
  LogCapture log(2);
  ASSERT_EQ(1, in.Open());
  ASSERT_TRUE(in.Rewind());
  ASSERT_TRUE(in.ReadMsg(&msg_));  // the first of three moves out
  journal_.journal.clear();
  ASSERT_TRUE(move.Execute(ctx_, &in, &msg_));
  // Walking to the end lets Close handle the whole packet.
  while (in.Next()) {
  }
  in.Close();
  const int sync = StepOf(journal_.journal, "sync /out");
  int rewrite = -1;
  for (size_t i = 0; i < journal_.journal.size(); ++i)
    if (journal_.journal[i].find(" /in/0000abcd.pkt") != std::string::npos &&
        journal_.journal[i].rfind("rename ", 0) == 0)
      rewrite = static_cast<int>(i);
  ASSERT_GE(sync, 0);
  ASSERT_GE(rewrite, 0) << log.Text();
  EXPECT_LT(sync, rewrite);
}

// The bad-message move also syncs the target directory before removing the original, and reports
// success with err 0.
TEST_F(DurabilityTest, BadMessageMoveSyncsBeforeDeleting) {
  BadMessagesPolicy policy;
  policy.treatment = kBadMove;
  policy.base = Base("/out");
  LogCapture log(2);
  int err = -1;
  EXPECT_TRUE(BadMessage(scanned_.get(), policy, &err));
  EXPECT_EQ(0, err);
  int sync = StepOf(journal_.journal, "sync /out");
  int remove = StepOf(journal_.journal, "remove /net/2.msg");
  ASSERT_GE(sync, 0);
  EXPECT_LT(sync, remove);
}

// An area renumbers on a delete, so a message moved out of one cannot wait
// for the end of the block: the copies' directories are synced right
// before the kill, and a failed sync keeps the message.
TEST_F(DurabilityTest, AMoveOutOfAnAreaSyncsTheCopyBeforeTheKill) {
  // The test runs for both area kinds, '$' for Squish and '@' for JAM, each starting with messages
  // "a" and "b". A failed sync fails the move and leaves both messages. A successful move syncs
  // /out and kills the message at once, so HighestNumber drops from 2 to 1 without waiting for the
  // flush.
  for (char kind : {'$', '@'}) {
    SCOPED_TRACE(kind);
    mem_.AddDirectory("/area");
    const AreaKind k = kind == '$' ? AreaKind::kSquish : AreaKind::kJam;
    {
      std::unique_ptr<MessageArea> a;
      AreaOptions o;
      o.create = true;
      ASSERT_TRUE(OpenMessageArea(mem_, k, "/area/net", o, &a).ok());
      for (const char* t : {"a", "b"}) ASSERT_TRUE(a->Write(0, Tagged(t)).ok());
    }
    BaseOptions opts;
    opts.fs = &journal_;
    opts.message = &config_.message;
    opts.removals = &removals_;
    SQUISH area(kind, opts);
    ASSERT_TRUE(area.Set((std::string(1, kind) + "/area/net").c_str(), BaseUse::kScan));
    ASSERT_EQ(1, area.Open());
    Action move;
    move.kind = &kMoveAction;
    move.base = Base("/out", true);
    ctx_.removals = &removals_;
    LogCapture log(2);
    ASSERT_TRUE(area.Rewind());
    ASSERT_TRUE(area.ReadMsg(&msg_));
    journal_.journal.clear();
    journal_.syncError = EIO;
    EXPECT_FALSE(move.Execute(ctx_, &area, &msg_));
    EXPECT_EQ(1, ctx_.systemWriteErrors);
    journal_.syncError = 0;
    auto count = [&] {
      std::unique_ptr<MessageArea> a;
      EXPECT_TRUE(OpenMessageArea(mem_, k, "/area/net", AreaOptions(), &a).ok());
      return a->HighestNumber();
    };
    EXPECT_EQ(2u, count());
    ASSERT_TRUE(area.Rewind());
    ASSERT_TRUE(area.ReadMsg(&msg_));
    journal_.journal.clear();
    ASSERT_TRUE(move.Execute(ctx_, &area, &msg_));
    EXPECT_GE(StepOf(journal_.journal, "sync /out"), 0);
    EXPECT_EQ(1u, count());
    area.Close();
    FlushRemovals(ctx_);
    // Reset so the next kind's single expected error is counted from zero.
    ctx_.systemWriteErrors = 0;
    // Both kinds' files are removed so the next iteration creates its area afresh.
    for (const char* ext : {".sqd", ".sqi", ".jhr", ".jdt", ".jdx", ".jlr"})
      mem_.Remove(std::string("/area/net") + ext);
  }
}

// Moved into an area this run created, a message's original goes only
// after the area's directory is synced, with the other deferred removals.
TEST_F(DurabilityTest, AMoveIntoANewAreaSyncsItsDirectoryBeforeTheOriginalGoes) {
  // Each iteration's move removes /net/2.msg, so its bytes are kept and put back at the top of the
  // loop.
  const std::string original = mem_.Content("/net/2.msg");
  for (char kind : {'$', '@'}) {
    SCOPED_TRACE(kind);
    mem_.AddFile("/net/2.msg", original);
    BaseOptions opts;
    opts.fs = &journal_;
    opts.message = &config_.message;
    opts.removals = &removals_;
    // The area under /new$ or /new@ does not exist yet and is created by this run.
    opts.createMissingBase = true;
    auto target = std::make_unique<SQUISH>(kind, opts);
    const std::string dir = std::string("/new") + kind;
    ASSERT_TRUE(target->Set((std::string(1, kind) + dir + "/net").c_str(), BaseUse::kStore));
    scanned_ = Base("/net", true);
    Action move;
    move.kind = &kMoveAction;
    move.base = std::move(target);
    ctx_.removals = &removals_;
    LogCapture log(2);
    ASSERT_TRUE(scanned_->Rewind());
    ASSERT_TRUE(scanned_->ReadMsg(&msg_));
    ASSERT_TRUE(move.Execute(ctx_, scanned_.get(), &msg_));
    journal_.journal.clear();
    FlushRemovals(ctx_);
    // The flush syncs the new area's directory first, then removes the original, and records
    // nothing else.
    EXPECT_EQ((std::vector<std::string>{"sync " + dir, "remove /net/2.msg"}),
              journal_.journal);
  }
}

}  // namespace
