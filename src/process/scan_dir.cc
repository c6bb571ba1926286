// Molvex: netmail tracker and router for FidoNet-technology networks.
// A scan holds its base open through an OpenedBase, which closes it on
// every way out; one Message record serves every message of a block's
// scan, so its buffers are reused.
#include "process/scan_dir.h"

#include "bases/bad_message.h"
#include "bases/deferred_removals.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "platform/file_ops.h"
#include "process/header_refusal.h"
#include "process/script.h"

namespace {

// The 36-dash rule frames each block's listing in Print; the 38-dash rule underlines the scan
// heading in Run.
const char kDashes36[] = "------------------------------------";
const char kDashes38[] = "--------------------------------------";

const char* YesNo(int flag) { return flag ? "YES" : "NO"; }

// A reference is returned, so the placeholder is a function-local static that outlives the call; a
// non-empty value is handed back as the caller's own string.
const std::string& OrNone(const std::string& value) {
  static const std::string kNone = "--NONE--";
  return value.empty() ? kNone : value;
}

// A "#" flag file has done its work once a scan went through the messages.
void DeleteHashFlag(const std::string& flag, platform::FileSystem& fs) {
  // Only a '#' followed by a name removes anything, and the path is the flag minus its '#':
  // "#busy" removes busy, while "#", "!busy" and "busy" are left alone.
  if (flag.size() > 1 && flag[0] == '#') fs.Remove(flag.substr(1));
}

// A script run before or after a block's scan: its 2 stops the run, its 3
// leaves the block. The base is closed before either is logged.
std::optional<BlockResult> RunBlockScript(const std::string& script, const char* stopText,
                                          const char* leaveText, OpenedBase& opened) {
  // No script configured means nothing to run; results 0 and 1 both fall through to nullopt, so
  // the block goes on.
  if (script.empty()) return std::nullopt;
  const int r = ScriptRunIfPresent(script.c_str());
  if (r == 2) {
    opened.Close();
    TheLog.SetMsgLevel(100) << stopText << script << "' error.\n";
    return BlockResult::kStop;
  }
  if (r == 3) {
    opened.Close();
    TheLog.SetMsgLevel(102) << leaveText << script << "' return.\n";
    return BlockResult::kGoOn;
  }
  return std::nullopt;
}

}  // namespace

// limits points at this block's member, so the context is valid only while the block lives;
// without run options, hidden files are not skipped.
MatchContext ScanDir::Matching(const RunContext& ctx) const {
  MatchContext m;
  m.own = ctx.own;
  m.nodelists = ctx.nodelists;
  m.limits = &limits;
  m.fs = ctx.fs;
  m.skipHiddenFiles = ctx.options && ctx.options->skipHiddenFiles;
  return m;
}

// For example, "!busy" allows the scan while busy is absent, and "#busy" and "busy" allow it while
// busy exists; no flag always allows it.
bool ScanDir::FlagFileAllows(platform::FileSystem& fs) const {
  if (FlagFile.empty()) return true;
  if (FlagFile[0] == '!') return !platform::PathExists(fs, FlagFile.substr(1));
  if (FlagFile[0] == '#') return platform::PathExists(fs, FlagFile.substr(1));
  return platform::PathExists(fs, FlagFile);
}

// With nothing pending there is no flush; otherwise the number of failures Flush reports is added
// to the run's system write errors.
void FlushRemovals(RunContext& ctx) {
  if (ctx.removals && !ctx.removals->Empty())
    ctx.systemWriteErrors += ctx.removals->Flush();
}

// The base is opened before the flag and time checks, so a skipped block still opens it. A block
// without a base goes on, and one whose base will not open stops the run. CrashCheckpoint values
// 30 to 41 mark how far the block got.
BlockResult ScanDir::Run(RunContext& ctx) {
  CrashCheckpoint = 30;
  if (!Base) return BlockResult::kGoOn;
  CrashCheckpoint = 31;
  OpenedBase opened(Base);
  if (!opened) return BlockResult::kStop;
  const std::string name = Base->BaseName();
  if (!FlagFileAllows(*ctx.fs)) {
    TheLog.SetMsgLevel(102) << "Skip base '" << name << "' by Flag.\n";
    return BlockResult::kGoOn;
  }
  CrashCheckpoint = 32;
  if (!TimesAllow(Times, ctx.lastRunTime)) {
    TheLog.SetMsgLevel(102) << "Skip base '" << name << "' by Time.\n";
    return BlockResult::kGoOn;
  }
  TheLog.SetMsgLevel(105) << "\n";
  TheLog.SetMsgLevel(102) << "Scanning message base " << name << "\n";
  TheLog.SetMsgLevel(105) << kDashes38 << "\n";

  CrashCheckpoint = 33;
  if (auto left = RunBlockScript(ScriptBefore, "Stop ScanDir: by scritp '",
                                 "Leave Molvex: by script '", opened))
    return *left;

  CrashCheckpoint = 34;
  // A missing unpack hook counts as failed unpacking, which fails the run before any message is
  // read.
  if (Unpack && !UnpackInto(ctx, name)) return BlockResult::kFailed;

  CrashCheckpoint = 35;
  // An empty base skips the scan and FinishScan but still runs the after-script, unless the base
  // gave up, in which case it exits without it.
  if (!Base->Rewind()) {
    TheLog.SetMsgLevel(105) << "Base is empty.\n";
    if (Base->GaveUp()) return BlockResult::kExit;
  } else {
    if (auto left = ScanMessages(ctx)) return *left;
    if (auto left = FinishScan(ctx, name)) return *left;
  }

  CrashCheckpoint = 40;
  if (auto left = RunBlockScript(ScriptAfter, "Stop ScanDir: by script '",
                                 "Leave ScanDir: by script '", opened))
    return *left;
  CrashCheckpoint = 41;
  return BlockResult::kGoOn;
}

bool ScanDir::UnpackInto(RunContext& ctx, const std::string& name) {
  TheLog.SetMsgLevel(102) << "Unpack outbound to " << name << "\n";
  if (!ctx.unpack || !ctx.unpack(ctx, Base, &limits)) {
    TheLog.SetMsgLevel(100) << "Unable unpack outbound\n";
    return false;
  }
  return true;
}

std::optional<BlockResult> ScanDir::ScanMessages(RunContext& ctx) {
  // With no groups no message is read, yet Run still calls FinishScan, which deletes a '#' flag
  // and renumbers.
  if (groups.empty()) {
    TheLog.SetMsgLevel(105) << "No masks in scandir.\n";
    return std::nullopt;
  }
  // The match context and the refusal are built once here, not once per message.
  Message message;
  HeaderFields header;
  const MatchContext matching = Matching(ctx);
  const HeaderRefusal refusal(groups);
  // Rewind already placed the base on the first message, so the body runs before Next; the stop
  // request is checked only between messages.
  do {
    CrashCheckpoint = 36;
    if (auto left = ScanOne(ctx, matching, refusal, &message, &header)) return left;
    // Asked to stop: the message in hand is done, the rest wait for the
    // next run.
  } while (!ctx.Stopping() && Base->Next());
  TheLog.SetMsgLevel(105) << "No more messages.\n";
  return std::nullopt;
}

std::optional<BlockResult> ScanDir::ScanOne(RunContext& ctx, const MatchContext& matching,
                                            const HeaderRefusal& refusal, Message* message,
                                            HeaderFields* header) {
  // When level 105 is shown, every message is read whole and dumped, so the header-only pass-over
  // below is turned off.
  const bool detail = TheLog.Shows(105);
  if (detail) {
    TheLog.SetMsgLevel(105) << "\n";
    TheLog.SetMsgLevel(105) << "Current message: " << Base->MsgName() << "\n";
  }
  *header = HeaderFields();
  // Resetting the fields first keeps a value from the previous message from reaching this
  // message's refusal check.
  bool read = Base->ReadHeaderFields(message, header);
  // A message no group can take is passed over with its text unread (or,
  // when the masks ask its addresses, with only the control lines before
  // its body read), unless every message is to be shown whole.
  if (read && !detail &&
      (refusal.Refuses(*header, matching) ||
       (refusal.AsksAddresses() && Base->ReadHeaderAddresses(message, header) &&
        refusal.Refuses(*header, matching)))) {
    ctx.tally.Count(MessageFate::kKept);
    return std::nullopt;
  }
  // A failed header read skips ReadRest; both failures go to Unreadable, which looks at the base's
  // last read error.
  if (read) read = Base->ReadRest(message);
  if (!read) {
    CrashCheckpoint = 38;
    return Unreadable(ctx);
  }
  CrashCheckpoint = 37;
  if (TheLog.Shows(105)) message->Dump();
  // Actions set ctx.fate. It starts as kept, so a message no action takes counts as kept, and it
  // is counted even when an action failed.
  ctx.fate = MessageFate::kKept;
  const bool done = ProcessMessage(ctx, matching, Base, message);
  ctx.tally.Count(ctx.fate);
  if (!done) return BlockResult::kFailed;
  // A full group of routed messages is committed and its originals removed
  // now, so that a crash repeats at most one group.
  if (ctx.removals && ctx.removals->Due()) FlushRemovals(ctx);
  return std::nullopt;
}

// Locked messages count as kept, non-messages are not counted at all, and a missing message closes
// the base; every other error counts as bad and goes to BadMessage.
std::optional<BlockResult> ScanDir::Unreadable(RunContext& ctx) {
  switch (Base->LastReadError()) {
    case ReadError::kLocked:
      TheLog.SetMsgLevel(100) << "Message " << Base->MsgName()
                              << " Locked by another process.\n";
      ctx.tally.Count(MessageFate::kKept);
      return std::nullopt;
    case ReadError::kNotMessage:
      return std::nullopt;
    case ReadError::kMissing:
      // An area base ends its scan here; a directory goes on.
      Base->Close();
      return std::nullopt;
    default:
      break;
  }
  ctx.tally.CountBad();
  int writeError = 0;
  const bool goOn = BadMessage(Base, *ctx.badMessages, &writeError);
  // At most one error is added per message, whatever nonzero code BadMessage left; a false answer
  // from BadMessage ends the run with kExit.
  ctx.systemWriteErrors += writeError != 0;
  if (!goOn) return BlockResult::kExit;
  return std::nullopt;
}

std::optional<BlockResult> ScanDir::FinishScan(RunContext& ctx, const std::string& name) {
  // A base that gave up exits before the flag file or the numbering is touched.
  if (Base->GaveUp()) return BlockResult::kExit;
  // A scan cut short neither uses up its flag file nor renumbers.
  if (ctx.Stopping()) return BlockResult::kStop;
  CrashCheckpoint = 39;
  DeleteHashFlag(FlagFile, *ctx.fs);
  if (Renumber) {
    FlushRemovals(ctx);  // the deleted messages must be gone first
    TheLog.SetMsgLevel(102) << "Renumber message base " << name << "\n";
    if (!Base->Renumber()) return BlockResult::kFailed;
  }
  return std::nullopt;
}

// This form builds a fresh match context on each call; it is the form DoWithRoute uses.
bool ScanDir::ProcessMessage(RunContext& ctx, MsgBase* base, Message* message) {
  return ProcessMessage(ctx, Matching(ctx), base, message);
}

bool ScanDir::ProcessMessage(RunContext& ctx, const MatchContext& matching,
                             MsgBase* base, Message* message) {
  CrashCheckpoint = 50;
  ScriptSetMessage(message);
  // Groups run in order. A match result of 3 skips the group; 2 runs its actions and ends the
  // message; any other value runs them and goes on to the next group. The first failed action ends
  // the message with false.
  for (MaskGroup& group : groups) {
    CrashCheckpoint = 51;
    int r = group.Match(message, matching);
    if (r == 3) continue;
    CrashCheckpoint = 52;
    if (!group.Execute(ctx, base, message)) return false;
    if (r == 2) return true;
  }
  return true;
}

bool ScanDir::DoWithRoute(RunContext& ctx, MsgBase* base, Message* message) {
  CrashCheckpoint = 60;
  // A set Base means this is a scan block or a call already in progress, so the message is
  // refused; the lent base is cleared again on every return after it is set.
  if (Base) {
    TheLog.SetMsgLevel(100) << "Internal error. ScanDir::DoWithRoute _Base != NULL\n";
    return false;
  }
  TheLog.SetMsgLevel(105) << "\n";
  TheLog.SetMsgLevel(105) << "----- ScanDir::DoWithRoute -----\n";
  // A flag that forbids the block is not a failure: the message goes on without this block's
  // processing.
  if (!FlagFileAllows(*ctx.fs)) {
    TheLog.SetMsgLevel(102) << "Skip this base by flag state.\n";
    return true;
  }
  CrashCheckpoint = 61;
  Base = base;
  if (groups.empty()) {
    TheLog.SetMsgLevel(105) << "No masks in scandir.\n";
  } else {
    TheLog.SetMsgLevel(105) << "\n";
    if (TheLog.Shows(105)) message->Dump();
    if (!ProcessMessage(ctx, base, message)) {
      Base = nullptr;
      return false;
    }
  }
  Base = nullptr;
  // The '#' flag is deleted only after the message went through without a failed action, even when
  // the block has no groups.
  DeleteHashFlag(FlagFile, *ctx.fs);
  return true;
}

void ScanDir::Print(uint32_t level) const {
  if (!TheLog.Shows(level)) return;
  CrashCheckpoint = 70;
  Log& log = TheLog;
  log.SetMsgLevel(level) << kDashes36 << "\n";
  log.SetMsgLevel(level) << "ScanDir.Print()\n";
  log.SetMsgLevel(level) << "Base: '" << (Base ? Base->BaseName() : "--NONE--") << "'\n";
  log.SetMsgLevel(level) << "Renumber: " << YesNo(Renumber) << "\n";
  log.SetMsgLevel(level) << "Unpack: " << YesNo(Unpack) << "\n";
  log.SetMsgLevel(level) << "Fresh: " << YesNo(Fresh) << "\n";
  // MaxAge, MaxAttachSize and FileInbound are printed from the block's own values, which are 0 or
  // empty when unset, while LoopStr comes from limits, the value in force.
  log.SetMsgLevel(level) << "MaxAge: " << own.maxAge << "\n";
  log.SetMsgLevel(level) << "MaxAttachSize: " << own.maxAttachSize << "\n";
  log.SetMsgLevel(level) << "LoopStr: '" << OrNone(limits.loopStr) << "'\n";
  log.SetMsgLevel(level) << "FileInbound: '" << OrNone(own.fileInbound) << "'\n";
  log.SetMsgLevel(level) << "FlagFile: '" << OrNone(FlagFile) << "'\n";
  log.SetMsgLevel(level) << "ScriptBefore: '" << OrNone(ScriptBefore) << "'\n";
  log.SetMsgLevel(level) << "ScriptAfter: '" << OrNone(ScriptAfter) << "'\n";
  log.SetMsgLevel(level) << "Times: ";
  // An empty Times list prints "Always"; otherwise each slot is printed followed by a space.
  if (Times.empty()) log << "Always";
  for (const TimeSlot& slot : Times) {
    PrintTimeSlot(slot, level);
    log << " ";
  }
  log << "\n";
  log.SetMsgLevel(level) << "--\n";
  CrashCheckpoint = 71;
  if (groups.empty()) log.SetMsgLevel(level) << "ScanDir without masks and actions\n";
  for (const MaskGroup& group : groups) {
    for (const std::unique_ptr<MaskBase>& mask : group.masks) {
      log.SetMsgLevel(level);
      mask->Print();
      log.SetMsgLevel(level) << "\n";
    }
    for (const std::unique_ptr<Action>& action : group.actions) action->Print(level);
  }
  log.SetMsgLevel(level) << kDashes36 << "\n";
}

BlockResult RunAllScanDirs(const std::vector<std::unique_ptr<ScanDir>>& blocks,
                           RunContext& ctx) {
  for (const std::unique_ptr<ScanDir>& block : blocks) {
    CrashCheckpoint = 75;
    // A stop requested between blocks ends the run before the next block starts.
    if (ctx.Stopping()) return BlockResult::kStop;
    BlockResult r = block->Run(ctx);
    // However the block ended, what it moved is made durable and its
    // originals deleted before the next block looks at any directory.
    FlushRemovals(ctx);
    // Blocks without a base have no write failures to collect; the count is taken even when the
    // block ended the run.
    if (block->Base) ctx.systemWriteErrors += block->Base->TakeSystemWriteFailures();
    if (r != BlockResult::kGoOn) return r;
  }
  return BlockResult::kGoOn;
}

void PrintAllScanDirs(const std::vector<std::unique_ptr<ScanDir>>& blocks,
                      uint32_t level) {
  for (const std::unique_ptr<ScanDir>& block : blocks) block->Print(level);
}
