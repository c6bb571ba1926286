// Molvex: netmail tracker and router for FidoNet-technology networks.
// Every return path of a scan after a successful Open closes the base
// again; one Message record serves every message of a block's scan, so its
// buffers are reused.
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

const char kDashes36[] = "------------------------------------";
const char kDashes38[] = "--------------------------------------";

const char* YesNo(int flag) { return flag ? "YES" : "NO"; }

const std::string& OrNone(const std::string& value) {
  static const std::string kNone = "--NONE--";
  return value.empty() ? kNone : value;
}

// A "#" flag file has done its work once a scan went through the messages.
void DeleteHashFlag(const std::string& flag, platform::FileSystem& fs) {
  if (flag.size() > 1 && flag[0] == '#') fs.Remove(flag.substr(1));
}

}  // namespace

MatchContext ScanDir::Matching(const RunContext& ctx) const {
  MatchContext m;
  m.own = ctx.own;
  m.nodelists = ctx.nodelists;
  m.limits = &limits;
  m.fs = ctx.fs;
  m.skipHiddenFiles = ctx.options && ctx.options->skipHiddenFiles;
  return m;
}

bool ScanDir::FlagFileAllows(platform::FileSystem& fs) const {
  if (FlagFile.empty()) return true;
  if (FlagFile[0] == '!') return !platform::PathExists(fs, FlagFile.substr(1));
  if (FlagFile[0] == '#') return platform::PathExists(fs, FlagFile.substr(1));
  return platform::PathExists(fs, FlagFile);
}

void FlushRemovals(RunContext& ctx) {
  if (ctx.removals && !ctx.removals->Empty())
    ctx.systemWriteErrors += ctx.removals->Flush();
}

BlockResult ScanDir::Run(RunContext& ctx) {
  constexpr BlockResult kGoOn = BlockResult::kGoOn;
  constexpr BlockResult kStop = BlockResult::kStop;
  CrashCheckpoint = 30;
  if (!Base) return kGoOn;
  CrashCheckpoint = 31;
  if (Base->Open() != 1) return kStop;
  const std::string name = Base->BaseName();
  if (!FlagFileAllows(*ctx.fs)) {
    TheLog.SetMsgLevel(102) << "Skip base '" << name << "' by Flag.\n";
    Base->Close();
    return kGoOn;
  }
  CrashCheckpoint = 32;
  if (!TimesAllow(Times, ctx.lastRunTime)) {
    TheLog.SetMsgLevel(102) << "Skip base '" << name << "' by Time.\n";
    Base->Close();
    return kGoOn;
  }
  TheLog.SetMsgLevel(105) << "\n";
  TheLog.SetMsgLevel(102) << "Scanning message base " << name << "\n";
  TheLog.SetMsgLevel(105) << kDashes38 << "\n";

  CrashCheckpoint = 33;
  if (!ScriptBefore.empty()) {
    int r = ScriptRunIfPresent(ScriptBefore.c_str());
    if (r == 2) {
      Base->Close();
      TheLog.SetMsgLevel(100) << "Stop ScanDir: by scritp '" << ScriptBefore
                              << "' error.\n";
      return kStop;
    }
    if (r == 3) {
      Base->Close();
      TheLog.SetMsgLevel(102) << "Leave Molvex: by script '" << ScriptBefore
                              << "' return.\n";
      return kGoOn;
    }
  }

  CrashCheckpoint = 34;
  if (Unpack) {
    TheLog.SetMsgLevel(102) << "Unpack outbound to " << name << "\n";
    if (!ctx.unpack || !ctx.unpack(ctx, Base, &limits)) {
      TheLog.SetMsgLevel(100) << "Unable unpack outbound\n";
      Base->Close();
      return kStop;
    }
  }

  CrashCheckpoint = 35;
  if (!Base->Rewind()) {
    TheLog.SetMsgLevel(105) << "Base is empty.\n";
    if (Base->GaveUp()) {
      Base->Close();
      return BlockResult::kExit;
    }
  } else {
    if (groups.Empty()) {
      TheLog.SetMsgLevel(105) << "No masks in scandir.\n";
    } else {
      Message message;
      HeaderFields header;
      const MatchContext matching = Matching(ctx);
      const HeaderRefusal refusal(groups);
      do {
        CrashCheckpoint = 36;
        const bool detail = TheLog.Shows(105);
        if (detail) {
          TheLog.SetMsgLevel(105) << "\n";
          TheLog.SetMsgLevel(105) << "Current message: " << Base->MsgName() << "\n";
        }
        bool read = Base->ReadHeaderFields(&message, &header);
        // A message no group can take is passed over with its text unread,
        // unless every message is to be shown whole.
        if (read && !detail && refusal.Refuses(header)) {
          ctx.tally.Count(MessageFate::kKept);
          continue;
        }
        if (read) read = Base->ReadRest(&message);
        if (read) {
          CrashCheckpoint = 37;
          if (TheLog.Shows(105)) message.Dump();
          ctx.fate = MessageFate::kKept;
          const bool done = ProcessMessage(ctx, matching, Base, &message);
          ctx.tally.Count(ctx.fate);
          if (!done) {
            Base->Close();
            return kStop;
          }
          // A full group of routed messages is committed and its originals
          // removed now, so that a crash repeats at most one group.
          if (ctx.removals && ctx.removals->Due()) FlushRemovals(ctx);
          continue;
        }
        CrashCheckpoint = 38;
        switch (Base->LastReadError()) {
          case ReadError::kLocked:
            TheLog.SetMsgLevel(100) << "Message " << Base->MsgName()
                                    << " Locked by another process.\n";
            ctx.tally.Count(MessageFate::kKept);
            break;
          case ReadError::kNotMessage:
            break;
          case ReadError::kMissing:
            // An area base ends its scan here; a directory goes on.
            Base->Close();
            break;
          default:
            ctx.tally.CountBad();
            int writeError = 0;
            const bool goOn = BadMessage(Base, *ctx.badMessages, &writeError);
            ctx.systemWriteErrors += writeError != 0;
            if (!goOn) {
              Base->Close();
              return BlockResult::kExit;
            }
            break;
        }
        // Asked to stop: the message in hand is done, the rest wait for
        // the next run.
      } while (!ctx.Stopping() && Base->Next());
      TheLog.SetMsgLevel(105) << "No more messages.\n";
    }
    if (Base->GaveUp()) {
      Base->Close();
      return BlockResult::kExit;
    }
    if (ctx.Stopping()) {
      // A scan cut short neither uses up its flag file nor renumbers.
      Base->Close();
      return kStop;
    }
    CrashCheckpoint = 39;
    DeleteHashFlag(FlagFile, *ctx.fs);
    if (Renumber) {
      FlushRemovals(ctx);  // the deleted messages must be gone first
      TheLog.SetMsgLevel(102) << "Renumber message base " << name << "\n";
      if (!Base->Renumber()) {
        Base->Close();
        return kStop;
      }
    }
  }

  CrashCheckpoint = 40;
  if (!ScriptAfter.empty()) {
    int r = ScriptRunIfPresent(ScriptAfter.c_str());
    if (r == 2) {
      Base->Close();
      TheLog.SetMsgLevel(100) << "Stop ScanDir: by script '" << ScriptAfter
                              << "' error.\n";
      return kStop;
    }
    if (r == 3) {
      Base->Close();
      TheLog.SetMsgLevel(102) << "Leave ScanDir: by script '" << ScriptAfter
                              << "' return.\n";
      return kGoOn;
    }
  }
  CrashCheckpoint = 41;
  Base->Close();
  return kGoOn;
}

bool ScanDir::ProcessMessage(RunContext& ctx, MsgBase* base, Message* message) {
  return ProcessMessage(ctx, Matching(ctx), base, message);
}

bool ScanDir::ProcessMessage(RunContext& ctx, const MatchContext& matching,
                             MsgBase* base, Message* message) {
  CrashCheckpoint = 50;
  ScriptSetMessage(message);
  for (MaskGroup* group : groups) {
    CrashCheckpoint = 51;
    int r = group->Match(message, matching);
    if (r == 3) continue;
    CrashCheckpoint = 52;
    if (!group->Execute(ctx, base, message)) return false;
    if (r == 2) return true;
  }
  return true;
}

bool ScanDir::DoWithRoute(RunContext& ctx, MsgBase* base, Message* message) {
  CrashCheckpoint = 60;
  if (Base) {
    TheLog.SetMsgLevel(100) << "Internal error. ScanDir::DoWithRoute _Base != NULL\n";
    return false;
  }
  TheLog.SetMsgLevel(105) << "\n";
  TheLog.SetMsgLevel(105) << "----- ScanDir::DoWithRoute -----\n";
  if (!FlagFileAllows(*ctx.fs)) {
    TheLog.SetMsgLevel(102) << "Skip this base by flag state.\n";
    return true;
  }
  CrashCheckpoint = 61;
  Base = base;
  if (groups.Empty()) {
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
  log.SetMsgLevel(level) << "MaxAge: " << own.maxAge << "\n";
  log.SetMsgLevel(level) << "MaxAttachSize: " << own.maxAttachSize << "\n";
  log.SetMsgLevel(level) << "LoopStr: '" << OrNone(limits.loopStr) << "'\n";
  log.SetMsgLevel(level) << "FileInbound: '" << OrNone(own.fileInbound) << "'\n";
  log.SetMsgLevel(level) << "FlagFile: '" << OrNone(FlagFile) << "'\n";
  log.SetMsgLevel(level) << "ScriptBefore: '" << OrNone(ScriptBefore) << "'\n";
  log.SetMsgLevel(level) << "ScriptAfter: '" << OrNone(ScriptAfter) << "'\n";
  log.SetMsgLevel(level) << "Times: ";
  if (Times.Empty()) log << "Always";
  for (const TimeSlot* slot : Times) {
    PrintTimeSlot(*slot, level);
    log << " ";
  }
  log << "\n";
  log.SetMsgLevel(level) << "--\n";
  CrashCheckpoint = 71;
  if (groups.Empty()) log.SetMsgLevel(level) << "ScanDir without masks and actions\n";
  for (const MaskGroup* group : groups) {
    for (const MaskBase* mask : group->masks) {
      log.SetMsgLevel(level);
      mask->Print();
      log.SetMsgLevel(level) << "\n";
    }
    for (const Action* action : group->actions) action->Print(level);
  }
  log.SetMsgLevel(level) << kDashes36 << "\n";
}

BlockResult RunAllScanDirs(const List<ScanDir>& blocks, RunContext& ctx) {
  for (ScanDir* block : blocks) {
    CrashCheckpoint = 75;
    if (ctx.Stopping()) return BlockResult::kStop;
    BlockResult r = block->Run(ctx);
    // However the block ended, what it moved is made durable and its
    // originals deleted before the next block looks at any directory.
    FlushRemovals(ctx);
    if (block->Base) ctx.systemWriteErrors += block->Base->TakeSystemWriteFailures();
    if (r != BlockResult::kGoOn) return r;
  }
  return BlockResult::kGoOn;
}

void PrintAllScanDirs(const List<ScanDir>& blocks, uint32_t level) {
  for (const ScanDir* block : blocks) block->Print(level);
}
