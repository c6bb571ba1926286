// Molvex: netmail tracker and router for FidoNet-technology networks.
// The dispatch and the actions that work on messages and message bases.
// A message is never in neither base: a move writes the copy before it
// deletes the original, a split writes every part before it deletes the
// whole, and a failure leaves what was already written in place.
#include "process/action.h"

#include <string>

#include "bases/msg_base.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "message/message.h"
#include "message/message_text.h"
#include "message/via.h"
#include "process/apply_header.h"
#include "process/run_context.h"
#include "process/script.h"
#include "process/template.h"
#include "process/write_failure.h"

namespace {

constexpr char kSplitKludge[] = "\x01SPLITTED: By Molvex. Part %d of %d\r";

}  // namespace

Action::Action() = default;
Action::~Action() = default;

bool Action::Execute(RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 7;
  return kind ? kind->run(*this, ctx, scanned, message) : true;
}

namespace {

// Move and Copy.
bool Store(Action& a, RunContext& ctx, MsgBase* scanned, Message* message,
           bool keepOriginal) {
  MsgBase* base = a.base.get();
  UpdateKludges(*message, *ctx.message);
  if (ctx.options->setViaAlways) AddVia(*message, *ctx.message);
  const std::string name = scanned->MsgName();
  const std::string target = base->BaseName();
  TheLog.SetMsgLevel(102) << (keepOriginal ? "Copy msg " : "Move msg ") << name
                          << " to " << target << "\n";
  if (base->Open() != 1) {
    TheLog.SetMsgLevel(100) << "Error opening base '" << target << "'\n";
    return false;
  }
  // A packet's Local bit is its sender's claim. Stored here it would read as
  // written on this system, and the files its subject names would be sent
  // from anywhere; tossers clear it too. The scanned message keeps it for
  // the actions that follow.
  const bool claimedLocal = message->Has(Message::kFromPacket) && message->Has(Message::kLoc);
  if (claimedLocal) message->Set(Message::kLoc, false);
  const bool written = base->WriteNewMsg(message);
  if (claimedLocal) message->Set(Message::kLoc);
  if (!written) {
    ReportWriteFailure(ctx, "Error writing message " + name + " to " + target,
                       base->LastWriteError());
    base->Close();
    return false;
  }
  if (!keepOriginal) {
    // After a power loss the copy must be there before the original goes.
    if (int err = base->Sync()) {
      ReportWriteFailure(ctx, "Error writing message " + name + " to " + target, err);
      base->Close();
      return false;
    }
  }
  if (!keepOriginal && !scanned->DeleteMsg()) {
    // The copy stays in the target: the message is in both bases, never in
    // neither.
    ReportWriteFailure(ctx, "Error deleting message " + name, scanned->LastWriteError());
    base->Close();
    return false;
  }
  if (!keepOriginal) ctx.fate = MessageFate::kMoved;
  base->Close();
  return true;
}

bool Move(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 15;
  return Store(a, ctx, scanned, message, false);
}

bool Copy(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 14;
  return Store(a, ctx, scanned, message, true);
}

bool Delete(Action&, RunContext& ctx, MsgBase* scanned, Message*) {
  CrashCheckpoint = 9;
  const std::string name = scanned->MsgName();
  TheLog.SetMsgLevel(102) << "Delete msg " << name << "\n";
  if (!scanned->DeleteMsg()) {
    ReportWriteFailure(ctx, "Error deleting message " + name, scanned->LastWriteError());
    return false;
  }
  ctx.fate = MessageFate::kDeleted;
  return true;
}

bool Rewrite(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 19;
  const std::string name = scanned->MsgName();
  TheLog.SetMsgLevel(102) << "Rewrite msg " << name << "\n";
  ApplyHeader(message, message, *a.header, ctx);
  UpdateKludges(*message, *ctx.message);
  if (ctx.options->setViaAlways) AddVia(*message, *ctx.message);
  if (!scanned->RewriteMsg(message)) {
    ReportWriteFailure(ctx, "Error rewriting message " + name, scanned->LastWriteError());
    return false;
  }
  return true;
}

bool Ignore(Action&, RunContext& ctx, MsgBase* scanned, Message*) {
  CrashCheckpoint = 8;
  if (ctx.options->logIgnore)
    TheLog.SetMsgLevel(102) << "Ignore msg " << scanned->MsgName() << "\n";
  return true;
}

bool Display(Action& a, RunContext& ctx, MsgBase*, Message* message) {
  CrashCheckpoint = 20;
  TheLog.Announce() << ExpandText(a.text.c_str(), message, ctx) << "\n";
  return true;
}

bool Split(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  UpdateKludges(*message, *ctx.message);
  if (ctx.options->setViaAlways) AddVia(*message, *ctx.message);
  const uint32_t count = message->LineCount();
  const uint32_t per = static_cast<uint32_t>(a.lines);
  if (a.lines <= 0 || count <= per) return true;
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
      ReportWriteFailure(ctx, "   Error writing splitted message.", scanned->LastWriteError());
      return false;
    }
  }
  message->body.swap(whole);
  TheLog.SetMsgLevel(102) << "   Message splitted to " << parts << " Parts\n";
  // Every part is stored, durably: only now may the whole message go.
  if (int err = scanned->Sync()) {
    ReportWriteFailure(ctx, "   Error writing splitted message.", err);
    return false;
  }
  if (!scanned->DeleteMsg()) {
    ReportWriteFailure(ctx, "   Error deleting splitted message.", scanned->LastWriteError());
    return false;
  }
  return true;
}

bool Recode(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 1901;
  const std::string name = scanned->MsgName();
  TheLog.SetMsgLevel(102) << "Recode msg " << name << "\n";
  UpdateKludges(*message, *ctx.message);
  message->Recode(a.table);
  if (!scanned->RewriteMsg(message)) {
    ReportWriteFailure(ctx, "Error recoding message " + name, scanned->LastWriteError());
    return false;
  }
  return true;
}

bool Script(Action& a, RunContext&, MsgBase*, Message*) {
  CrashCheckpoint = 2001;
  return ScriptCall(a.text.c_str()) == 1;
}

}  // namespace

const ActionKind kMoveAction{"Move", Move, "Unknown"};
const ActionKind kCopyAction{"Copy", Copy, "Unknown"};
const ActionKind kDeleteAction{"Delete", Delete, "Unknown"};
const ActionKind kRewriteAction{"Rewrite", Rewrite, "Unknown"};
const ActionKind kIgnoreAction{"Ignore", Ignore, "Ignore"};
const ActionKind kDisplayAction{"Display", Display, "Unknown"};
const ActionKind kSplitAction{"Split", Split, "Unknown"};
const ActionKind kRecodeAction{"Recode", Recode, "Unknown"};
const ActionKind kScriptAction{"Script", Script, "Unknown"};

void Action::Print(uint32_t level) const {
  if (!TheLog.Shows(level)) return;
  const char* what = kind ? kind->listed : "Error!";
  TheLog.SetMsgLevel(level) << "Action: " << what << "\n";
  TheLog.SetMsgLevel(level) << "--\n";
  if (times.empty()) {
    TheLog.SetMsgLevel(level) << "Always";
  } else {
    for (const TimeSlot& slot : times) {
      PrintTimeSlot(slot, level);
      TheLog << " ";
    }
  }
  TheLog.SetMsgLevel(level) << "\n--\n";
}
