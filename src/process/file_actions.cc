// Molvex: netmail tracker and router for FidoNet-technology networks.
// Flag files, template output to files and notes, external programs, the
// attached-file actions and NewMsg. Message text reaches /bin/sh only as
// quoted literal words; the sysop's command text stays as written.
#include "process/file_actions.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "bases/msg_base.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "message/message.h"
#include "message/message_text.h"
#include "message/via.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "process/apply_header.h"
#include "process/attached_files.h"
#include "process/template.h"
#include "process/write_failure.h"

namespace {

// One use of an action's template: cleared and pointed at the messages on
// the way in, cleared and detached on every way out, so that no output or
// message pointer outlives the action.
class TemplateUse {
 public:
  TemplateUse(Template* t, Message* msg, Message* newMsg) : t_(t) {
    // Clearing before pointing keeps output left by an earlier use from reaching this one.
    t_->Clear();
    t_->msg = msg;
    t_->newMsg = newMsg;
  }
  ~TemplateUse() {
    t_->Clear();
    t_->msg = nullptr;
    t_->newMsg = nullptr;
  }
  TemplateUse(const TemplateUse&) = delete;
  TemplateUse& operator=(const TemplateUse&) = delete;

 private:
  Template* t_;
};

bool Flag(Action& a, RunContext& ctx, MsgBase*, Message*) {
  CrashCheckpoint = 10;
  TheLog.SetMsgLevel(102) << "Create file " << a.path << "\n";
  // A nonzero result is the system error code. It is reported, and the false return stops the
  // group's remaining actions, since MaskGroup::Execute returns at the first false.
  if (int err = CreateEmptyWithPath(*ctx.fs, a.path.c_str())) {
    ReportWriteFailure(ctx, "Error creating file " + a.path, err);
    return false;
  }
  return true;
}

bool DelFile(Action& a, RunContext& ctx, MsgBase*, Message*) {
  CrashCheckpoint = 10;
  TheLog.SetMsgLevel(102) << "Delete file " << a.path << "\n";
  ctx.fs->Remove(a.path);  // a file already gone is fine
  // The action never fails, whatever Remove reports.
  return true;
}

// WriteFile (mode 1) and AppendToFile (mode 2).
bool WriteTemplate(Action& a, RunContext& ctx, Message* message, int mode) {
  CrashCheckpoint = mode == 1 ? 16 : 16001;
  UpdateKludges(*message, *ctx.message);
  // The template sees the message both as the scanned one and as the new one. It is cleared and
  // detached again on every return below.
  TemplateUse use(a.tmpl.get(), message, message);
  TheLog.SetMsgLevel(102) << (mode == 1 ? "Create file " : "Append to file ")
                          << a.path << "\n";
  // A template that fails to process returns false without counting a write error; only a nonzero
  // err from the write is counted.
  if (!a.tmpl->Process(ctx)) return false;
  int err = 0;
  // The mode goes straight to WriteToFile: 1 for WriteFile, 2 for AppendToFile.
  if (a.tmpl->WriteToFile(a.path.c_str(), mode, *ctx.fs, &err)) return true;
  // The comparison adds 1 for a system error and 0 otherwise.
  ctx.systemWriteErrors += err != 0;
  return false;
}

bool WriteFile(Action& a, RunContext& ctx, MsgBase*, Message* message) {
  return WriteTemplate(a, ctx, message, 1);
}

bool AppendToFile(Action& a, RunContext& ctx, MsgBase*, Message* message) {
  return WriteTemplate(a, ctx, message, 2);
}

bool AddNote(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 16100;
  UpdateKludges(*message, *ctx.message);
  // The Via line goes in before the note is built and the message rewritten.
  if (ctx.options->setViaAlways) AddVia(*message, *ctx.message);
  const std::string name = scanned->MsgName();
  {
    TemplateUse use(a.tmpl.get(), message, message);
    TheLog.SetMsgLevel(102) << "Add note " << a.tmpl->file << " to msg " << name
                            << "\n";
    if (!a.tmpl->Process(ctx)) return false;
    std::string note;
    a.tmpl->ToText(&note);
    // A message marked empty has its body dropped first, so the note becomes the whole text.
    // Otherwise the note goes in front of the existing body. Either way, the empty mark is cleared
    // afterwards.
    if (message->empty()) message->body.clear();
    message->body.insert(0, note);
    message->Set(Message::kEmpty, false);
  }
  if (!scanned->RewriteMsg(message)) {
    ReportWriteFailure(ctx, "Error rewriting message " + name, scanned->LastWriteError());
    return false;
  }
  return true;
}

bool Call(Action& a, RunContext& ctx, MsgBase*, Message* message) {
  UpdateKludges(*message, *ctx.message);
  // Every value taken from the message becomes one quoted word.
  const std::string command =
      ExpandText(a.text.c_str(), message, ctx, ExpandMode::kShell);
  TheLog.SetMsgLevel(102) << "Execute programm " << command << "\n";
  // With a template, its output is written (mode 1) to a.path before the program runs. A template
  // or write failure returns false, and the program is not run.
  if (a.tmpl) {
    TemplateUse use(a.tmpl.get(), message, message);
    if (!a.tmpl->Process(ctx)) return false;
    int err = 0;
    if (!a.tmpl->WriteToFile(a.path.c_str(), 1, *ctx.fs, &err)) {
      ctx.systemWriteErrors += err != 0;
      return false;
    }
  }
  const int rc = RunCommand(command.c_str());
  // The template's file is removed once the program has finished, whatever its exit code.
  if (a.tmpl) ctx.fs->Remove(a.path);
  // A negative rc means the command could not be run. This is logged, but the action still
  // succeeds.
  if (rc < 0)
    TheLog.SetMsgLevel(100) << "Error execution " << command << "\n";
  else
    TheLog.SetMsgLevel(102) << "Done execution. Error code == " << rc << "\n";
  return true;  // the program's exit code does not steer processing
}

// What the attached-file actions share: nothing without the Att
// attribute; the block's FileInbound: is in force while the files are
// handled, and those that touch files (`touchesFiles`) leave a message
// from another system alone when its subject reaches beyond it; the
// message is rewritten when its subject changed.
template <class Work>
bool AttachAction(Action& a, RunContext& ctx, MsgBase* scanned, Message* message,
                  bool touchesFiles, bool rewrite, Work work) {
  // A message without the Att attribute counts as handled, so the group's later actions still run.
  if (!message->Has(Message::kAtt)) return true;
  UpdateKludges(*message, *ctx.message);
  const std::string name = scanned->MsgName();
  // The block's own limits win, then the global ones; with neither, the file inbound is empty.
  const BlockLimits* limits = a.limits ? a.limits : ctx.globalLimits;
  AttachScope scope{ctx.fs, limits ? std::string_view(limits->fileInbound) : "",
                    ctx.options->skipHiddenFiles, ctx.own};
  // ChangePath passes false here, because it rewrites only the subject and touches no file.
  if (touchesFiles) {
    // A subject from another system that names a file beyond the file
    // inbound: none of its files is touched, and the run goes on.
    const std::string refused = ForeignNameRefused(*message, scope);
    if (!refused.empty()) {
      TheLog.SetMsgLevel(100) << "Files attached to message " << name
                              << " are left alone: " << RefusalReason(refused, scope)
                              << ".\n";
      // Returning true lets the remaining actions go on for this message.
      return true;
    }
  }
  // A failed work step skips the rewrite, so the stored message keeps its old subject.
  if (!work(name, scope)) return false;
  // Only ChangePath and MoveAttach ask for a rewrite; DeleteAttach and CopyAttach leave the stored
  // message as it is.
  if (!rewrite) return true;
  if (ctx.options->setViaAlways) AddVia(*message, *ctx.message);
  if (!scanned->RewriteMsg(message)) {
    ReportWriteFailure(ctx, "Error writing message with new subject " + name,
                       scanned->LastWriteError());
    return false;
  }
  return true;
}

bool DeleteAttach(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  return AttachAction(a, ctx, scanned, message, true, false,
                      [&](const std::string& name, const AttachScope& scope) {
                        CrashCheckpoint = 11;
                        TheLog.SetMsgLevel(102)
                            << "Delete files attached to " << name << "\n";
                        return DeleteAttachedFiles(*message, scope);
                      });
}

bool ChangePath(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  return AttachAction(a, ctx, scanned, message, false, true,
                      [&](const std::string& name, const AttachScope&) {
                        CrashCheckpoint = 12;
                        // An empty path leaves bare file names in the subject, as ChangeAttachPath
                        // documents.
                        if (a.path.empty())
                          TheLog.SetMsgLevel(102)
                              << "Strip path to attached files in " << name << "\n";
                        else
                          TheLog.SetMsgLevel(102)
                              << "Change path to attached files in " << name
                              << " to " << a.path << "\n";
                        return ChangeAttachPath(*message, a.path.c_str());
                      });
}

bool MoveAttach(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  return AttachAction(a, ctx, scanned, message, true, true,
                      [&](const std::string& name, const AttachScope& scope) {
                        CrashCheckpoint = 13;
                        TheLog.SetMsgLevel(102) << "Move attached files in "
                                                << name << " to " << a.path << "\n";
                        return MoveAttachedFiles(*message, a.path.c_str(), scope);
                      });
}

bool CopyAttach(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  return AttachAction(a, ctx, scanned, message, true, false,
                      [&](const std::string& name, const AttachScope& scope) {
                        CrashCheckpoint = 13;
                        TheLog.SetMsgLevel(102) << "Copy attached files in "
                                                << name << " to " << a.path << "\n";
                        return CopyAttachedFiles(*message, a.path.c_str(), scope);
                      });
}

bool NewMsg(Action& a, RunContext& ctx, MsgBase*, Message* message) {
  CrashCheckpoint = 18;
  // reply is declared before `use`, so `use` is destroyed first and the template drops its pointer
  // to reply before reply itself goes.
  Message reply;
  TemplateUse use(a.tmpl.get(), message, &reply);
  reply.date = platform::Now();
  const std::string target = a.base->BaseName();
  TheLog.SetMsgLevel(102) << "Create new msg in " << target << "\n";
  // Only a result of 1 counts as opened; any other value stops the action before anything is
  // written. From here on, the base is closed on every path out.
  if (a.base->Open() != 1) {
    TheLog.SetMsgLevel(100) << "Error opening base '" << target << "'\n";
    return false;
  }
  ApplyHeader(message, &reply, *a.header, ctx);
  UpdateKludges(*message, *ctx.message);
  reply.Set(Message::kRenewMsgId);
  if (!a.tmpl->Process(ctx)) {
    a.base->Close();
    return false;
  }
  std::string text;
  a.tmpl->ToText(&text);
  // The template's text becomes the reply's whole body.
  reply.SetBody(text.data(), text.size());
  if (ctx.options->setViaAlways) AddVia(reply, *ctx.message);
  if (!a.base->WriteNewMsg(&reply)) {
    ReportWriteFailure(ctx, "Error writing new message " + a.base->MsgName(),
                       a.base->LastWriteError());
    a.base->Close();
    return false;
  }
  a.base->Close();
  return true;
}

}  // namespace

// Each kind pairs a name with its function. MaskGroup::Execute counts each successful action under
// that name in the run's tally.
const ActionKind kFlagAction{"Flag", Flag, "Unknown"};
const ActionKind kDelFileAction{"DelFile", DelFile, "Unknown"};
const ActionKind kWriteFileAction{"WriteFile", WriteFile, "Unknown"};
const ActionKind kAppendToFileAction{"AppendToFile", AppendToFile, "Unknown"};
const ActionKind kAddNoteAction{"AddNote", AddNote, "Unknown"};
const ActionKind kCallAction{"Call", Call, "Unknown"};
const ActionKind kDeleteAttachAction{"DeleteAttach", DeleteAttach, "Unknown"};
const ActionKind kChangePathAction{"ChangePath", ChangePath, "Unknown"};
const ActionKind kMoveAttachAction{"MoveAttach", MoveAttach, "Unknown"};
const ActionKind kCopyAttachAction{"CopyAttach", CopyAttach, "Unknown"};
const ActionKind kNewMsgAction{"NewMsg", NewMsg, "Unknown"};
