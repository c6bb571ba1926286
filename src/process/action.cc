// Molvex: netmail tracker and router for FidoNet-technology networks.
// The dispatch and the actions that work on messages and message bases.
// A message is never in neither base: a move writes the copy before it
// deletes the original, a split writes every part before it deletes the
// whole, and a failure leaves what was already written in place.
#include "process/action.h"

#include <string>

#include "app/script.h"
#include "bases/msg_base.h"
#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "message/kludge.h"
#include "message/message.h"
#include "message/via.h"
#include "process/apply_header.h"
#include "process/file_actions.h"
#include "process/template.h"

namespace {

constexpr char kSplitKludge[] = "\x01SPLITTED: By Molvex. Part %d of %d\r";

}  // namespace

bool ActionKindAvailable(ActionKind kind) {
  switch (kind) {
    case kActionMove:
    case kActionCopy:
    case kActionDelete:
    case kActionRewrite:
    case kActionIgnore:
    case kActionDisplay:
    case kActionSplit:
    case kActionRecode:
    case kActionScript:
      return true;
    default:
      return IsFileAction(kind);
  }
}

Action::Action() = default;
Action::~Action() = default;

bool Action::Execute(MsgBase* scanned, Message* message) {
  CrashCheckpoint = 7;
  switch (kind) {
    case kActionMove:
      CrashCheckpoint = 15;
      return Move(scanned, message, false);
    case kActionCopy:
      CrashCheckpoint = 14;
      return Move(scanned, message, true);
    case kActionDelete:
      CrashCheckpoint = 9;
      return Delete(scanned);
    case kActionRewrite:
      CrashCheckpoint = 19;
      return Rewrite(scanned, message);
    case kActionIgnore:
      CrashCheckpoint = 8;
      return Ignore(scanned);
    case kActionDisplay:
      CrashCheckpoint = 20;
      return Display(message);
    case kActionSplit:
      return Split(scanned, message);
    case kActionRecode:
      CrashCheckpoint = 1901;
      return Recode(scanned, message);
    case kActionScript:
      CrashCheckpoint = 2001;
      return Script();
    // Route and Poll join here (and in ActionKindAvailable) with the
    // outbound; until then the configuration refuses them, so none reaches
    // a scan.
    default:
      if (IsFileAction(kind)) return ExecuteFileAction(this, scanned, message);
      return true;
  }
}

bool Action::Move(MsgBase* scanned, Message* message, bool keepOriginal) {
  UpdateKludges(*message);
  if (SetViaAlways) AddVia(*message);
  const std::string name = scanned->MsgName();
  const std::string target = base->BaseName();
  TheLog.SetMsgLevel(102) << (keepOriginal ? "Copy msg " : "Move msg ") << name
                          << " to " << target << "\n";
  if (base->Open() != 1) {
    TheLog.SetMsgLevel(100) << "Error opening base '" << target << "'\n";
    return false;
  }
  if (!base->WriteNewMsg(message)) {
    TheLog.SetMsgLevel(100) << "Error writing message " << name << " to "
                            << target << "\n";
    base->Close();
    return false;
  }
  if (!keepOriginal && !scanned->DeleteMsg()) {
    // The copy stays in the target: the message is in both bases, never in
    // neither.
    TheLog.SetMsgLevel(100) << "Error deleting message " << name << "\n";
    base->Close();
    return false;
  }
  base->Close();
  return true;
}

bool Action::Delete(MsgBase* scanned) {
  const std::string name = scanned->MsgName();
  TheLog.SetMsgLevel(102) << "Delete msg " << name << "\n";
  if (!scanned->DeleteMsg()) {
    TheLog.SetMsgLevel(100) << "Error deleting message " << name << "\n";
    return false;
  }
  return true;
}

bool Action::Rewrite(MsgBase* scanned, Message* message) {
  const std::string name = scanned->MsgName();
  TheLog.SetMsgLevel(102) << "Rewrite msg " << name << "\n";
  ApplyHeader(message, message, *header);
  UpdateKludges(*message);
  if (SetViaAlways) AddVia(*message);
  if (!scanned->RewriteMsg(message)) {
    TheLog.SetMsgLevel(100) << "Error rewriting message " << name << "\n";
    return false;
  }
  return true;
}

bool Action::Ignore(MsgBase* scanned) {
  if (LogIgnore)
    TheLog.SetMsgLevel(102) << "Ignore msg " << scanned->MsgName() << "\n";
  return true;
}

bool Action::Display(Message* message) {
  TheLog.SetMsgLevel(100) << ExpandText(text.c_str(), message) << "\n";
  return true;
}

bool Action::Split(MsgBase* scanned, Message* message) {
  UpdateKludges(*message);
  if (SetViaAlways) AddVia(*message);
  const uint32_t count = message->LineCount();
  const uint32_t per = static_cast<uint32_t>(lines);
  if (lines <= 0 || count <= per) return true;
  const std::string name = scanned->MsgName();
  TheLog.SetMsgLevel(102) << "Split message " << name << "\n";
  const int parts = static_cast<int>(count / per + (count % per ? 1 : 0));

  // The whole text stays aside; each part is written from a work buffer
  // that begins with the part's SPLITTED line.
  std::string whole;
  whole.swap(message->body);
  std::string part;
  part.reserve(whole.size() + 200);
  size_t cursor = 0;
  for (int k = 1; cursor < whole.size(); ++k) {
    char head[96];
    snprintf(head, sizeof head, kSplitKludge, k, parts);
    part.assign(head);
    uint32_t crs = 0;
    while (cursor < whole.size()) {
      char c = whole[cursor++];
      part += c;
      if (c == '\r' && ++crs == per) break;
    }
    message->body.swap(part);
    message->Set(Message::kRenewMsgId);
    const bool written = scanned->WriteNewMsg(message);
    message->body.swap(part);
    if (!written) {
      message->body.swap(whole);
      TheLog.SetMsgLevel(100) << "   Error writing splitted message.\n";
      return false;
    }
  }
  message->body.swap(whole);
  TheLog.SetMsgLevel(102) << "   Message splitted to " << parts << " Parts\n";
  // Every part is stored: only now may the whole message go.
  if (!scanned->DeleteMsg()) {
    TheLog.SetMsgLevel(100) << "   Error deleting splitted message.\n";
    return false;
  }
  return true;
}

bool Action::Recode(MsgBase* scanned, Message* message) {
  const std::string name = scanned->MsgName();
  TheLog.SetMsgLevel(102) << "Recode msg " << name << "\n";
  UpdateKludges(*message);
  message->Recode(table);
  if (!scanned->RewriteMsg(message)) {
    TheLog.SetMsgLevel(100) << "Error recoding message " << name << "\n";
    return false;
  }
  return true;
}

bool Action::Script() { return ScriptCall(text.c_str()) == 1; }

void Action::Print() const {
  if (LogLevelSetting <= 4) return;
  const char* what = kind == kActionNone     ? "Error!"
                     : kind == kActionIgnore ? "Ignore"
                                             : "Unknown";
  TheLog.SetMsgLevel(105) << "Action: " << what << "\n";
  TheLog.SetMsgLevel(105) << "--\n";
  if (times.Empty()) {
    TheLog.SetMsgLevel(105) << "Always";
  } else {
    for (const TimeSlot* slot : times) {
      PrintTimeSlot(*slot);
      TheLog << " ";
    }
  }
  TheLog.SetMsgLevel(105) << "\n--\n";
}
