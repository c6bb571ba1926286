// Molvex: netmail tracker and router for FidoNet-technology networks.
// Every return path of a scan after a successful Open closes the base
// again; one Message record serves every message of a block's scan, so its
// buffers are reused.
#include "process/scan_dir.h"

#include "app/script.h"
#include "bases/bad_message.h"
#include "config/config_reader.h"
#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "message/message.h"
#include "platform/files.h"
#include "process/unpack.h"

List<ScanDir> ScanDirs;
ScanDir* CurrentScanDir = nullptr;
ScanDir* BeforeRouteScanDir = nullptr;
ScanDir* AfterRouteScanDir = nullptr;

namespace {

const char kDashes36[] = "------------------------------------";
const char kDashes38[] = "--------------------------------------";

const char* YesNo(int flag) { return flag ? "YES" : "NO"; }

const std::string& OrNone(const std::string& value) {
  static const std::string kNone = "--NONE--";
  return value.empty() ? kNone : value;
}

// A "#" flag file has done its work once a scan went through the messages.
void DeleteHashFlag(const std::string& flag) {
  if (flag.size() > 1 && flag[0] == '#') platform::RemoveFile(flag.c_str() + 1);
}

}  // namespace

int HandleScanDirBase(ScanDir* block, const char* name) {
  std::string error;
  std::unique_ptr<MsgBase> base = MakeBase(name, &error);
  if (!base) return ConfigError(error);
  if (!base->Set(name, 1)) return ConfigError("Unable to open message base.");
  if (!base->CanRead()) return -1;  // the kind has said why
  block->SetBase(std::move(base));
  return 0;
}

void AddScanDir(ScanDir* block, SpecialBlock special) {
  ScanDirs.Append(block);
  CurrentScanDir = block;
  if (special == SpecialBlock::kBeforeRoute) BeforeRouteScanDir = block;
  if (special == SpecialBlock::kAfterRoute) AfterRouteScanDir = block;
}

void ReleaseScanDirs() {
  CurrentScanDir = BeforeRouteScanDir = AfterRouteScanDir = nullptr;
  ScanDirs.Clear();
}

bool ScanDir::FlagFileAllows() const {
  if (FlagFile.empty()) return true;
  if (FlagFile[0] == '!') return !platform::PathExists(FlagFile.c_str() + 1);
  if (FlagFile[0] == '#') return platform::PathExists(FlagFile.c_str() + 1);
  return platform::PathExists(FlagFile.c_str());
}

bool ScanDir::Run() {
  CrashCheckpoint = 30;
  if (!Base) return true;
  CrashCheckpoint = 31;
  if (Base->Open() != 1) return false;
  const std::string name = Base->BaseName();
  if (!FlagFileAllows()) {
    TheLog.SetMsgLevel(102) << "Skip base '" << name << "' by Flag.\n";
    Base->Close();
    return true;
  }
  CrashCheckpoint = 32;
  if (!TimesAllow(Times)) {
    TheLog.SetMsgLevel(102) << "Skip base '" << name << "' by Time.\n";
    Base->Close();
    return true;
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
      return false;
    }
    if (r == 3) {
      Base->Close();
      TheLog.SetMsgLevel(102) << "Leave Molvex: by script '" << ScriptBefore
                              << "' return.\n";
      return true;
    }
  }

  CrashCheckpoint = 34;
  if (Unpack) {
    TheLog.SetMsgLevel(102) << "Unpack outbound to " << name << "\n";
    if (!UnpackOutboundInto(Base)) {
      TheLog.SetMsgLevel(100) << "Unable unpack outbound\n";
      Base->Close();
      return false;
    }
  }

  CrashCheckpoint = 35;
  if (!Base->Rewind()) {
    TheLog.SetMsgLevel(105) << "Base is empty.\n";
  } else {
    if (groups.Empty()) {
      TheLog.SetMsgLevel(105) << "No masks in scandir.\n";
    } else {
      Message message;
      do {
        CrashCheckpoint = 36;
        if (TheLog.Shows(105)) {
          TheLog.SetMsgLevel(105) << "\n";
          TheLog.SetMsgLevel(105) << "Current message: " << Base->MsgName() << "\n";
        }
        if (Base->ReadMsg(&message)) {
          CrashCheckpoint = 37;
          if (LogLevelSetting > 4) message.Dump();
          if (!ProcessMessage(Base, &message)) {
            Base->Close();
            return false;
          }
          continue;
        }
        CrashCheckpoint = 38;
        switch (Base->LastReadError()) {
          case ReadError::kLocked:
            TheLog.SetMsgLevel(100) << "Message " << Base->MsgName()
                                    << " Locked by another process.\n";
            break;
          case ReadError::kMissing:
            // An area base ends its scan here; a directory goes on.
            Base->Close();
            break;
          default:
            BadMessage(Base);
            break;
        }
      } while (Base->Next());
      TheLog.SetMsgLevel(105) << "No more messages.\n";
    }
    CrashCheckpoint = 39;
    DeleteHashFlag(FlagFile);
    if (Renumber) {
      TheLog.SetMsgLevel(102) << "Renumber message base " << name << "\n";
      if (!Base->Renumber()) {
        Base->Close();
        return false;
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
      return false;
    }
    if (r == 3) {
      Base->Close();
      TheLog.SetMsgLevel(102) << "Leave ScanDir: by script '" << ScriptAfter
                              << "' return.\n";
      return true;
    }
  }
  CrashCheckpoint = 41;
  Base->Close();
  return true;
}

bool ScanDir::ProcessMessage(MsgBase* base, Message* message) {
  CrashCheckpoint = 50;
  ScriptSetMessage(message);
  for (MaskGroup* group : groups) {
    CrashCheckpoint = 51;
    int r = group->Match(message);
    if (r == 3) continue;
    CrashCheckpoint = 52;
    if (!group->Execute(base, message)) return false;
    if (r == 2) return true;
  }
  return true;
}

bool ScanDir::DoWithRoute(MsgBase* base, Message* message) {
  CrashCheckpoint = 60;
  if (Base) {
    TheLog.SetMsgLevel(100) << "Internal error. ScanDir::DoWithRoute _Base != NULL\n";
    return false;
  }
  TheLog.SetMsgLevel(105) << "\n";
  TheLog.SetMsgLevel(105) << "----- ScanDir::DoWithRoute -----\n";
  if (!FlagFileAllows()) {
    TheLog.SetMsgLevel(102) << "Skip this base by flag state.\n";
    return true;
  }
  CrashCheckpoint = 61;
  Base = base;
  if (groups.Empty()) {
    TheLog.SetMsgLevel(105) << "No masks in scandir.\n";
  } else {
    TheLog.SetMsgLevel(105) << "\n";
    if (LogLevelSetting > 4) message->Dump();
    if (!ProcessMessage(base, message)) {
      Base = nullptr;
      return false;
    }
  }
  Base = nullptr;
  DeleteHashFlag(FlagFile);
  return true;
}

void ScanDir::Print() const {
  if (LogLevelSetting <= 4) return;
  CrashCheckpoint = 70;
  Log& log = TheLog;
  log.SetMsgLevel(105) << kDashes36 << "\n";
  log.SetMsgLevel(105) << "ScanDir.Print()\n";
  log.SetMsgLevel(105) << "Base: '" << (Base ? Base->BaseName() : "--NONE--") << "'\n";
  log.SetMsgLevel(105) << "Renumber: " << YesNo(Renumber) << "\n";
  log.SetMsgLevel(105) << "Unpack: " << YesNo(Unpack) << "\n";
  log.SetMsgLevel(105) << "Fresh: " << YesNo(Fresh) << "\n";
  log.SetMsgLevel(105) << "MaxAge: " << MaxAge << "\n";
  log.SetMsgLevel(105) << "MaxAttachSize: " << MaxAttachSize << "\n";
  log.SetMsgLevel(105) << "LoopStr: '" << OrNone(LoopStr.empty() ? ::LoopStr : LoopStr)
                       << "'\n";
  log.SetMsgLevel(105) << "FileInbound: '" << OrNone(FileInbound) << "'\n";
  log.SetMsgLevel(105) << "FlagFile: '" << OrNone(FlagFile) << "'\n";
  log.SetMsgLevel(105) << "ScriptBefore: '" << OrNone(ScriptBefore) << "'\n";
  log.SetMsgLevel(105) << "ScriptAfter: '" << OrNone(ScriptAfter) << "'\n";
  log.SetMsgLevel(105) << "Times: ";
  if (Times.Empty()) log << "Always";
  for (const TimeSlot* slot : Times) {
    PrintTimeSlot(*slot);
    log << " ";
  }
  log << "\n";
  log.SetMsgLevel(105) << "--\n";
  CrashCheckpoint = 71;
  if (groups.Empty()) log.SetMsgLevel(105) << "ScanDir without masks and actions\n";
  for (const MaskGroup* group : groups) {
    for (const MaskBase* mask : group->masks) {
      log.SetMsgLevel(105);
      mask->Print();
      log.SetMsgLevel(105) << "\n";
    }
    for (const Action* action : group->actions) action->Print();
  }
  log.SetMsgLevel(105) << kDashes36 << "\n";
}
