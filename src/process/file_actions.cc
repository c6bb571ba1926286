// Molvex: netmail tracker and router for FidoNet-technology networks.
// Flag files, template output to files and notes, external programs, the
// attached-file actions and NewMsg. Message text reaches /bin/sh only as
// quoted literal words; the sysop's command text stays as written.
#include "process/file_actions.h"

#include <cstdio>
#include <string>

#include "bases/msg_base.h"
#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "message/kludge.h"
#include "message/message.h"
#include "message/via.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "process/apply_header.h"
#include "process/attached_files.h"
#include "process/template.h"

namespace {

// One use of an action's template: cleared and pointed at the messages on
// the way in, cleared and detached on every way out, so that no output or
// message pointer outlives the action.
class TemplateUse {
 public:
  TemplateUse(Template* t, Message* msg, Message* newMsg) : t_(t) {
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

bool Flag(const Action& a) {
  CrashCheckpoint = 10;
  TheLog.SetMsgLevel(102) << "Create file " << a.path << "\n";
  FILE* f = OpenWithPath(a.path.c_str(), "wb");
  if (!f) {
    TheLog.SetMsgLevel(100) << "Error creating file " << a.path << "\n";
    return false;
  }
  fclose(f);
  return true;
}

bool DelFile(const Action& a) {
  CrashCheckpoint = 10;
  TheLog.SetMsgLevel(102) << "Delete file " << a.path << "\n";
  platform::RemoveFile(a.path.c_str());  // a file already gone is fine
  return true;
}

// WriteFile (mode 1) and AppendToFile (mode 2).
bool WriteFile(const Action& a, Message* message, int mode) {
  CrashCheckpoint = mode == 1 ? 16 : 16001;
  UpdateKludges(*message);
  TemplateUse use(a.tmpl.get(), message, message);
  TheLog.SetMsgLevel(102) << (mode == 1 ? "Create file " : "Append to file ")
                          << a.path << "\n";
  if (!a.tmpl->Process()) return false;
  return a.tmpl->WriteToFile(a.path.c_str(), mode);
}

bool AddNote(const Action& a, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 16100;
  UpdateKludges(*message);
  if (SetViaAlways) AddVia(*message);
  const std::string name = scanned->MsgName();
  {
    TemplateUse use(a.tmpl.get(), message, message);
    TheLog.SetMsgLevel(102) << "Add note " << a.tmpl->file << " to msg " << name
                            << "\n";
    if (!a.tmpl->Process()) return false;
    std::string note;
    a.tmpl->ToText(&note);
    if (message->empty()) message->body.clear();
    message->body.insert(0, note);
    message->Set(Message::kEmpty, false);
  }
  if (!scanned->RewriteMsg(message)) {
    TheLog.SetMsgLevel(100) << "Error rewriting message " << name << "\n";
    return false;
  }
  return true;
}

bool Call(const Action& a, Message* message) {
  UpdateKludges(*message);
  // Every value taken from the message becomes one quoted word.
  const std::string command =
      ExpandText(a.text.c_str(), message, nullptr, ExpandMode::kShell);
  TheLog.SetMsgLevel(102) << "Execute programm " << command << "\n";
  if (a.tmpl) {
    TemplateUse use(a.tmpl.get(), message, message);
    if (!a.tmpl->Process()) return false;
    if (!a.tmpl->WriteToFile(a.path.c_str(), 1)) return false;
  }
  const int rc = RunCommand(command.c_str());
  if (a.tmpl) platform::RemoveFile(a.path.c_str());
  if (rc < 0)
    TheLog.SetMsgLevel(100) << "Error execution " << command << "\n";
  else
    TheLog.SetMsgLevel(102) << "Done execution. Error code == " << rc << "\n";
  return true;  // the program's exit code does not steer processing
}

// The attached-file actions: nothing without the Att attribute; the
// block's FileInbound: is in force while the files are handled.
bool AttachAction(const Action& a, MsgBase* scanned, Message* message) {
  if (!message->Has(Message::kAtt)) return true;
  UpdateKludges(*message);
  const std::string name = scanned->MsgName();
  bool rewrite = false;
  {
    FileInboundScope inbound(a.scanDir);
    bool ok = false;
    switch (a.kind) {
      case kActionDeleteAttach:
        CrashCheckpoint = 11;
        TheLog.SetMsgLevel(102) << "Delete files attached to " << name << "\n";
        ok = DeleteAttachedFiles(*message);
        break;
      case kActionChangePath:
        CrashCheckpoint = 12;
        if (a.path.empty())
          TheLog.SetMsgLevel(102) << "Strip path to attached files in " << name
                                  << "\n";
        else
          TheLog.SetMsgLevel(102) << "Change path to attached files in "
                                  << name << " to " << a.path << "\n";
        ok = ChangeAttachPath(*message, a.path.c_str());
        rewrite = true;
        break;
      case kActionMoveAttach:
        CrashCheckpoint = 13;
        TheLog.SetMsgLevel(102) << "Move attached files in " << name << " to "
                                << a.path << "\n";
        ok = MoveAttachedFiles(*message, a.path.c_str());
        rewrite = true;
        break;
      case kActionCopyAttach:
        CrashCheckpoint = 13;
        TheLog.SetMsgLevel(102) << "Copy attached files in " << name << " to "
                                << a.path << "\n";
        ok = CopyAttachedFiles(*message, a.path.c_str());
        break;
      default:
        return true;
    }
    if (!ok) return false;
  }
  if (!rewrite) return true;
  if (SetViaAlways) AddVia(*message);
  if (!scanned->RewriteMsg(message)) {
    TheLog.SetMsgLevel(100) << "Error writing message with new subject "
                            << name << "\n";
    return false;
  }
  return true;
}

bool NewMsg(const Action& a, Message* message) {
  CrashCheckpoint = 18;
  Message reply;
  TemplateUse use(a.tmpl.get(), message, &reply);
  reply.date = platform::Now();
  const std::string target = a.base->BaseName();
  TheLog.SetMsgLevel(102) << "Create new msg in " << target << "\n";
  if (a.base->Open() != 1) {
    TheLog.SetMsgLevel(100) << "Error opening base '" << target << "'\n";
    return false;
  }
  ApplyHeader(message, &reply, *a.header);
  UpdateKludges(*message);
  reply.Set(Message::kRenewMsgId);
  if (!a.tmpl->Process()) {
    a.base->Close();
    return false;
  }
  std::string text;
  a.tmpl->ToText(&text);
  reply.SetBody(text.data(), text.size());
  if (SetViaAlways) AddVia(reply);
  if (!a.base->WriteNewMsg(&reply)) {
    TheLog.SetMsgLevel(100) << "Error writing new message "
                            << a.base->MsgName() << "\n";
    a.base->Close();
    return false;
  }
  a.base->Close();
  return true;
}

}  // namespace

bool IsFileAction(ActionKind kind) {
  switch (kind) {
    case kActionNewMsg:
    case kActionFlag:
    case kActionDelFile:
    case kActionWriteFile:
    case kActionAppendToFile:
    case kActionAddNote:
    case kActionCall:
    case kActionDeleteAttach:
    case kActionChangePath:
    case kActionMoveAttach:
    case kActionCopyAttach:
      return true;
    default:
      return false;
  }
}

bool ExecuteFileAction(Action* action, MsgBase* scanned, Message* message) {
  const Action& a = *action;
  switch (a.kind) {
    case kActionNewMsg:
      return NewMsg(a, message);
    case kActionFlag:
      return Flag(a);
    case kActionDelFile:
      return DelFile(a);
    case kActionWriteFile:
      return WriteFile(a, message, 1);
    case kActionAppendToFile:
      return WriteFile(a, message, 2);
    case kActionAddNote:
      return AddNote(a, scanned, message);
    case kActionCall:
      return Call(a, message);
    case kActionDeleteAttach:
    case kActionChangePath:
    case kActionMoveAttach:
    case kActionCopyAttach:
      return AttachAction(a, scanned, message);
    default:
      return true;
  }
}
