// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/scan_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "config/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/config_fixture.h"
#include "support/faulty_file_system.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace {

// Joins the journal entries with single spaces and no leading space, so an empty journal gives ""
// and {"mask", "a:one"} gives "mask a:one".
std::string Joined(const Journal& j) {
  std::string out;
  for (const std::string& s : j) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Checks for a substring, so log checks can ignore the lines logged around the one expected.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A base whose messages read as told: kNone gives a message with subject
// "m<index>", anything else fails with that reason.
class ScriptedBase : public MsgBase {
 public:
  // Each entry is the read outcome of one message, in scan order; the list's length is the number
  // of messages in the base.
  explicit ScriptedBase(std::vector<ReadError> messages) : messages_(std::move(messages)) {}
  // An empty list makes Rewind fail, which is how this base reports that it has no messages.
  bool Rewind() override {
    pos_ = 0;
    return !messages_.empty();
  }
  bool Set(const char*, BaseUse) override { return true; }
  // Steps past the current entry; with four entries, pos_ moves to 1, 2 and 3 with true, then to 4
  // with false.
  bool Next() override { return ++pos_ < messages_.size(); }
  // The message is cleared first, and the scripted reason is stored in read_error_, so that on
  // failure the scan can tell a locked message from a vanished one; on success the subject is "m"
  // followed by the position.
  bool ReadMsg(Message* m) override {
    m->Clear();
    read_error_ = messages_[pos_];
    if (read_error_ != ReadError::kNone) return false;
    m->SetSubject("m" + std::to_string(pos_));
    return true;
  }
  bool RewriteMsg(Message*) override { return true; }
  bool DeleteMsg() override { return true; }
  bool WriteNewMsg(Message*) override { return true; }
  void Release() override {}
  std::unique_ptr<RawMessage> GetRaw() override { return nullptr; }
  bool PutRaw(const RawMessage&) override { return false; }
  // Gives the name used in log lines, such as "Message fake:1 Locked by another process." for the
  // second entry.
  std::string MsgName() override { return "fake:" + std::to_string(pos_); }
  std::string BaseName() override { return "fake"; }
  bool Renumber() override { return true; }
  Status CanWrite() override { return Status(); }
  Status CanRead() override { return Status(); }
  // Tests set openResult to 0 to make opening fail, which makes the scan report that the run
  // cannot go on.
  int Open() override { return openResult; }
  // Counts the closes so that tests can check how often the scan closes the base.
  bool Close() override {
    ++closes;
    return true;
  }

  int openResult = 1;
  int closes = 0;

 private:
  std::vector<ReadError> messages_;
  size_t pos_ = 0;
};

class ScanDirTest : public ConfigFixture {
 protected:
  void SetUp() override { config().Finish(); }
  /// The block's scan as the run does it; true when the run goes on.
  bool Run(ScanDir* block) {
    RunContext ctx = config().Context();
    ctx.fs = &fs;
    return block->Run(ctx) == BlockResult::kGoOn;
  }
  // Passes a base that the block does not own to the route entry point and returns its verdict
  // unchanged.
  bool Route(ScanDir* block, MsgBase* base, Message* m) {
    RunContext ctx = config().Context();
    ctx.fs = &fs;
    return block->DoWithRoute(ctx, base, m);
  }
  /// A block over the directory "net" (created).
  std::unique_ptr<ScanDir> Block(const std::string& dir = "net") {
    d.Write(dir + "/.keep", "");
    auto block = std::make_unique<ScanDir>();
    auto base = std::make_unique<MsgDirBase>(BaseOptions{&fs, &config().message, false});
    EXPECT_TRUE(base->Set(d.File(dir).c_str(), BaseUse::kScan));
    block->SetBase(std::move(base));
    return block;
  }
  /// Stores a message with the subject as net/NAME.
  void Msg(const std::string& name, const char* subject, const std::string& dir = "net") {
    Message m;
    m.SetSubject(subject);
    std::string bytes;
    EncodeMsgFile(m, MessageOptions(), &bytes);
    d.Write(dir + "/" + name, bytes);
  }
  /// A group of one plain mask that matches the subject (or everything) and
  /// one recording action.
  MaskGroup* Group(ScanDir* block, const std::string& action, int32_t kind = kMaskPlain,
                   const char* subject = "", bool result = true) {
    // The mask always matches and logs "mask"; the action logs "<action>:<subject>" and returns
    // result, so a false result makes the group's actions fail.
    MaskGroup* g = &block->groups.emplace_back();
    g->masks.emplace_back(new RecordingMask(&journal, "mask", kind, true, subject));
    g->actions.emplace_back(new RecordingAction(&journal, action, result));
    return g;
  }

  // Shared by all the helpers: files go under d, the scan reads them through fs, and masks and
  // actions record into journal.
  TempDir d;
  FaultyFileSystem fs;
  Journal journal;
};

TEST_F(ScanDirTest, EveryMessageGoesThroughTheGroups) {
  ASSERT_EQ(0, Read("BadMessages: Skip\n"));
  Msg("1.msg", "one");
  d.Write("net/2.msg", "short");
  Msg("4.MSG", "four");
  auto block = Block();
  Group(block.get(), "a");
  LogCapture log(5);
  EXPECT_TRUE(Run(block.get()));
  EXPECT_EQ("mask a:one mask a:four", Joined(journal));
  const std::string p = d.File("net") + "/";
  const std::string text = log.Text();
  // The header of a scan is the base path on its own line followed by a rule of 38 dashes.
  EXPECT_TRUE(Has(text, "\nScanning message base " + p + "\n" + std::string(38, '-') + "\n"));
  EXPECT_TRUE(Has(text, "\nCurrent message: " + p + "1.msg\n"));
  EXPECT_TRUE(Has(text, "Skip bad message " + p + "2.msg\n"));
  EXPECT_TRUE(Has(text, "\nCurrent message: " + p + "4.MSG\n"));
  EXPECT_TRUE(Has(text, "No more messages.\n"));
}

TEST_F(ScanDirTest, LockedMessageIsReportedAndSkipped) {
  Msg("1.msg", "one");
  Msg("2.msg", "two");
  Msg("3.msg", "three");
  auto block = Block();
  Group(block.get(), "a");
  // Opening 2.msg fails with EACCES, which the scan treats as a lock held by another process: it
  // logs it, goes on with 3.msg and leaves the file in place.
  fs.FailOpen("2.msg", EACCES);
  LogCapture log;
  EXPECT_TRUE(Run(block.get()));
  // Clears the injected failure so that later file access is not affected.
  fs.FailOpen("", 0);
  EXPECT_EQ("mask a:one mask a:three", Joined(journal));
  EXPECT_EQ("Message " + d.File("net") + "/2.msg Locked by another process.\n", log.Text());
  EXPECT_TRUE(d.Exists("net/2.msg"));
}

// After the star group matches, the scan goes on to the next group; after the first plain group
// matches and acts, the message is finished, so neither the third group nor the "never" mask is
// asked.
TEST_F(ScanDirTest, PlainChainsEndTheMessageStarChainsGoOn) {
  Msg("1.msg", "x");
  auto block = Block();
  Group(block.get(), "first", kMaskStar);
  Group(block.get(), "second", kMaskPlain);
  Group(block.get(), "third", kMaskPlain);
  MaskGroup* none = &block->groups.emplace_back();
  none->masks.emplace_back(new RecordingMask(&journal, "never", kMaskPlain, false));
  EXPECT_TRUE(Run(block.get()));
  EXPECT_EQ("mask first:x mask second:x", Joined(journal));
}

// The failing action on 1.msg ends the whole run with kFailed, so 2.msg and the second block's
// message are never reached.
TEST_F(ScanDirTest, FailingActionStopsTheRun) {
  Msg("1.msg", "x");
  Msg("2.msg", "y");
  // The block is released because config().blocks takes ownership of it.
  ScanDir* first = Block().release();
  Group(first, "fails", kMaskPlain, "", false);
  config().blocks.emplace_back(first);
  ScanDir* second = Block("other").release();
  Msg("1.msg", "z", "other");
  Group(second, "never");
  config().blocks.emplace_back(second);
  RunContext ctx = config().Context();
  EXPECT_EQ(BlockResult::kFailed, RunAllScanDirs(config().blocks, ctx));
  EXPECT_EQ("mask fails:x", Joined(journal));
}

TEST_F(ScanDirTest, AStopFinishesTheMessageInHandAndLeavesTheRest) {
  Msg("1.msg", "one");
  Msg("5.msg", "two");
  Msg("9.msg", "three");
  d.Write("go.flg", "");
  ScanDir* first = Block().release();
  // With the "#" prefix, the scan runs only when the flag exists and deletes the flag afterwards,
  // as the FlagFiles table shows.
  first->FlagFile = "#" + d.File("go.flg");
  first->Renumber = 1;
  Group(first, "a");
  config().blocks.emplace_back(first);
  ScanDir* second = Block("other").release();
  Msg("1.msg", "z", "other");
  Group(second, "never");
  config().blocks.emplace_back(second);
  RunContext ctx = config().Context();
  ctx.fs = &fs;
  // The stop comes while the second message is in hand.
  ctx.stopRequested = [&] { return journal.size() >= 3; };
  EXPECT_EQ(BlockResult::kStop, RunAllScanDirs(config().blocks, ctx));
  EXPECT_EQ("mask a:one mask a:two", Joined(journal));
  // A scan cut short neither uses up its flag file nor renumbers.
  EXPECT_TRUE(d.Exists("go.flg"));
  EXPECT_EQ(".keep 1.msg 5.msg 9.msg", d.Names("net"));
  EXPECT_EQ(2u, ctx.tally.scanned);
  EXPECT_EQ(2u, ctx.tally.kept);
}

// m0 is handled, entry 1 is logged as locked, entry 2 vanished and is skipped without a log line,
// and m3 is handled.
TEST_F(ScanDirTest, LockedAndVanishedMessagesAreSkipped) {
  auto block = std::make_unique<ScanDir>();
  auto owned = std::make_unique<ScriptedBase>(std::vector<ReadError>{
      ReadError::kNone, ReadError::kLocked, ReadError::kMissing, ReadError::kNone});
  ScriptedBase* base = owned.get();
  block->SetBase(std::move(owned));
  Group(block.get(), "a");
  LogCapture log;
  EXPECT_TRUE(Run(block.get()));
  EXPECT_EQ("mask a:m0 mask a:m3", Joined(journal));
  EXPECT_EQ("Message fake:1 Locked by another process.\n", log.Text());
  EXPECT_EQ(2, base->closes);  // once for the vanished message, once at the end

  // Opening now fails, so the next Run reports that the run cannot go on.
  base->openResult = 0;
  EXPECT_FALSE(Run(block.get()));
}

// A base that gives its scan up (a bad packet under `BadPackets: Exit`),
// in Rewind or in Next.
class GivingUpBase : public ScriptedBase {
 public:
  GivingUpBase(std::vector<ReadError> messages, bool atRewind)
      : ScriptedBase(std::move(messages)), atRewind_(atRewind) {}
  bool Rewind() override {
    gave_up_ = atRewind_;
    return !atRewind_ && ScriptedBase::Rewind();
  }
  bool Next() override {
    gave_up_ = true;
    return false;
  }

 private:
  bool atRewind_;
};

TEST_F(ScanDirTest, BaseThatGivesUpEndsTheRunWithFailure) {
  for (bool atRewind : {false, true}) {
    journal.clear();
    auto block = std::make_unique<ScanDir>();
    auto owned = std::make_unique<GivingUpBase>(
        std::vector<ReadError>{ReadError::kNone, ReadError::kNone}, atRewind);
    GivingUpBase* base = owned.get();
    block->SetBase(std::move(owned));
    Group(block.get(), "a");
    RunContext ctx = config().Context();
    // Both ways end the run with kExit; when the base gives up in Next, m0 has already been
    // handled, and the base is closed once in either case.
    EXPECT_EQ(BlockResult::kExit, block->Run(ctx)) << atRewind;
    EXPECT_EQ(atRewind ? "" : "mask a:m0", Joined(journal)) << atRewind;
    EXPECT_EQ(1, base->closes) << atRewind;
  }
}

// The rows encode the prefix rules: no flag always scans; "!" scans only when the flag is absent
// and keeps it; "#" scans only when the flag is present and deletes it; no prefix scans only when
// the flag is present and keeps it.
TEST_F(ScanDirTest, FlagFiles) {
  const struct {
    const char* prefix;  // null: no flag file
    bool exists;
    bool scanned;
    bool kept;
  } rows[] = {
      {nullptr, false, true, false},
      {"!", false, true, false},
      {"!", true, false, true},
      {"#", false, false, false},
      {"#", true, true, false},  // deleted after the scan
      {"", true, true, true},
      {"", false, false, false},
  };
  Msg("1.msg", "x");
  for (const auto& r : rows) {
    const std::string label = std::string(r.prefix ? r.prefix : "none") + (r.exists ? " exists" : "");
    // The flag is written per row and removed at the end of the row, so each row starts from the
    // state it states.
    if (r.exists) d.Write("flag", "");
    auto block = Block();
    if (r.prefix) block->FlagFile = r.prefix + d.File("flag");
    Group(block.get(), "a");
    journal.clear();
    LogCapture log(2);
    EXPECT_TRUE(Run(block.get())) << label;
    EXPECT_EQ(r.scanned ? "mask a:x" : "", Joined(journal)) << label;
    if (!r.scanned) {
      EXPECT_EQ("Skip base '" + d.File("net") + "/' by Flag.\n", log.Text()) << label;
    }
    EXPECT_EQ(r.kept, d.Exists("flag")) << label;
    platform::RemoveFile(d.File("flag").c_str());
  }
  // A directory counts as an existing flag.
  d.Write("flagdir/.keep", "");
  auto block = Block();
  block->FlagFile = d.File("flagdir");
  EXPECT_TRUE(block->FlagFileAllows(fs));
}

// A "#" flag survives a scan of an empty base, but a base with messages consumes it even when the
// block has no groups to apply.
TEST_F(ScanDirTest, HashFlagStaysWhenTheBaseIsEmptyGoesWithoutMasks) {
  auto block = Block();
  d.Write("go", "");
  block->FlagFile = "#" + d.File("go");
  {
    LogCapture log(5);
    EXPECT_TRUE(Run(block.get()));
    EXPECT_TRUE(Has(log.Text(), "Base is empty.\n"));
    EXPECT_TRUE(d.Exists("go"));
  }
  Msg("1.msg", "x");
  LogCapture log(5);
  EXPECT_TRUE(Run(block.get()));
  EXPECT_TRUE(Has(log.Text(), "No masks in scandir.\n"));
  EXPECT_FALSE(d.Exists("go"));
}

// The only time slot starts an hour from now, so the block is outside its time: it logs the skip,
// neither consumes the flag nor renumbers, and leaves 3.msg alone.
TEST_F(ScanDirTest, OutsideItsTimeTheBlockOnlySaysSo) {
  Msg("3.msg", "x");
  auto block = Block();
  block->Renumber = 1;
  d.Write("go", "");
  block->FlagFile = "#" + d.File("go");
  block->Times.push_back(TimeSlot{platform::Now() + 3600, 0});
  Group(block.get(), "a");
  LogCapture log(2);
  EXPECT_TRUE(Run(block.get()));
  EXPECT_EQ("Skip base '" + d.File("net") + "/' by Time.\n", log.Text());
  EXPECT_EQ("", Joined(journal));
  EXPECT_TRUE(d.Exists("go"));
  EXPECT_TRUE(d.Exists("net/3.msg"));
}

// With no groups, the messages are only scanned; the checks then expect 2.msg and 3.msg to exist
// and 1.msg not to.
TEST_F(ScanDirTest, RenumberAfterTheScan) {
  Msg("3.msg", "x");
  Msg("7.msg", "y");
  auto block = Block();
  block->Renumber = 1;
  LogCapture log(2);
  EXPECT_TRUE(Run(block.get()));
  EXPECT_TRUE(Has(log.Text(), "Renumber message base " + d.File("net") + "/\n"));
  EXPECT_FALSE(d.Exists("net/1.msg"));
  EXPECT_TRUE(d.Exists("net/2.msg"));
  EXPECT_TRUE(d.Exists("net/3.msg"));
}

// A route block has no base of its own: DoWithRoute uses the caller's base for the call and sets
// Base back to nullptr afterwards; the "#" flag is consumed by the first call, so the second call
// is skipped.
TEST_F(ScanDirTest, RouteBlocksBorrowTheBase) {
  ScanDir route;
  Group(&route, "route");
  Message m;
  m.SetSubject("r");
  ScriptedBase base({});
  d.Write("go", "");
  route.FlagFile = "#" + d.File("go");
  {
    LogCapture log(5);
    EXPECT_TRUE(Route(&route, &base, &m));
    EXPECT_TRUE(Has(log.Text(), "\n----- ScanDir::DoWithRoute -----\n"));
  }
  EXPECT_EQ("mask route:r", Joined(journal));
  EXPECT_EQ(nullptr, route.Base);
  EXPECT_FALSE(d.Exists("go"));
  {
    LogCapture log(2);
    EXPECT_TRUE(Route(&route, &base, &m));
    EXPECT_EQ("Skip this base by flag state.\n", log.Text());
  }
  // A nested call finds the base still lent.
  route.Base = &base;
  journal.clear();
  LogCapture log;
  EXPECT_FALSE(Route(&route, &base, &m));
  EXPECT_EQ("Internal error. ScanDir::DoWithRoute _Base != NULL\n", log.Text());
  EXPECT_EQ("", Joined(journal));
  route.Base = nullptr;
  // A special block in the list is passed over by the run.
  EXPECT_TRUE(Run(&route));
}

// MaxAge comes from the block's own limits and LoopStr from the global ones, both merged by
// Resolve; the block's description is printed at log level 5 and not at level 4.
TEST_F(ScanDirTest, PrintDescribesTheBlock) {
  config().globalLimits.loopStr = "Molvex";
  auto block = Block();
  block->Renumber = 1;
  block->own.maxAge = 30;
  block->limits = BlockLimits::Resolve(block->own, config().globalLimits);
  block->FlagFile = "#go";
  block->Times.push_back(TimeSlot{1000, 0});
  block->Times.push_back(TimeSlot{1000, 2000});
  MaskGroup* g = &block->groups.emplace_back();
  g->masks.emplace_back(new RecordingMask(&journal, "m0", kMaskPlain, true));
  g->masks.emplace_back(new RecordingMask(&journal, "m1", kMaskPlus, true));
  g->actions.emplace_back(new RecordingAction(&journal, "a0"));
  LogCapture log(5);
  block->Print();
  const std::string dashes(36, '-');
  EXPECT_EQ(dashes + "\nScanDir.Print()\nBase: '" + d.File("net") +
                "/'\nRenumber: YES\nUnpack: NO\nFresh: NO\nMaxAge: 30\n"
                "MaxAttachSize: 0\nLoopStr: 'Molvex'\nFileInbound: '--NONE--'\n"
                "FlagFile: '#go'\nScriptBefore: '--NONE--'\nScriptAfter: '--NONE--'\n"
                "Times: " + TimeSlotText(TimeSlot{1000, 0}) + " " +
                TimeSlotText(TimeSlot{1000, 2000}) + " \n--\nMask: m0\nMask: m1\n"
                "Action: a0\n" + dashes + "\n",
            log.Text());

  ScanDir route;
  LogCapture log2(5);
  route.Print();
  EXPECT_TRUE(Has(log2.Text(), "Base: '--NONE--'\n"));
  EXPECT_TRUE(Has(log2.Text(), "Times: Always\n--\nScanDir without masks and actions\n"));
  LogCapture quiet(4);
  block->Print();
  EXPECT_EQ("", quiet.Text());
}

// The "$" and "@" prefixes choose other base formats whose files are net.sqd and net.jhr; a bad
// header makes Read return 1, logs the reason under a caret and adds no block.
TEST_F(ScanDirTest, HeaderOpensTheBase) {
  const std::string net = d.File("net");
  d.Write("net/.keep", "");
  ASSERT_EQ(0, Read("ScanDir: \"" + net + "\" Renumber\n")) << Shown();
  ASSERT_EQ(1u, config().blocks.size());
  ASSERT_NE(nullptr, config().blocks.front().get()->Base);
  EXPECT_EQ(net + "/", config().blocks.front().get()->Base->BaseName());

  const struct {
    std::string text;
    const char* message;
  } rows[] = {
      {"ScanDir: \"" + d.File("none") + "\"\n", "Unable to open message base."},
      {"ScanDir: \"#" + d.File("none") + "\"\n", "Unable to open message base."},
      {"ScanDir: \"$" + net + "\"\n", "Unable to open message base."},
      {"ScanDir: \"@" + net + "\"\n", "Unable to open message base."},
  };
  for (const auto& r : rows) {
    Fresh();
    LogCapture log;
    EXPECT_EQ(1, Read(r.text)) << r.text;
    EXPECT_TRUE(Has(log.Text(), std::string("^ ") + r.message + "\n")) << log.Text();
    EXPECT_EQ(0u, config().blocks.size());
  }
  Fresh();
  // CreateMissingBase makes the directory "new/net" that the block asks for, instead of failing to
  // open it.
  ASSERT_EQ(0, Read("CreateMissingBase\nScanDir: \"" + d.File("new/net") + "\"\n"));
  EXPECT_TRUE(d.Exists("new/net"));
  // Areas are made as their files, in the directories they need.
  Fresh();
  ASSERT_EQ(0, Read("CreateMissingBase\nScanDir: \"$" + d.File("sq/net") + "\"\n"
                    "ScanDir: \"@" + d.File("jam/net") + "\"\n")) << Shown();
  EXPECT_EQ(2u, config().blocks.size());
  EXPECT_TRUE(d.Exists("sq/net.sqd"));
  EXPECT_TRUE(d.Exists("jam/net.jhr"));
}

}  // namespace
