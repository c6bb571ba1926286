// Molvex: netmail tracker and router for FidoNet-technology networks.
// A bad message is moved by its raw bytes, so nothing of it is lost to a
// reader that could not make sense of it.
#include "bases/bad_message.h"

#include <string>

#include "bases/msg_base.h"
#include "core/log.h"
#include "platform/files.h"

bool BadMessage(MsgBase* base, BadMessagesPolicy& policy, int* writeError) {
  std::string name = base->MsgName();
  int err = 0;
  auto failed = [&](const std::string& what, int e) {
    err = e;
    TheLog.SetMsgLevel(100) << what;
    if (e) TheLog << ": " << platform::SystemErrorText(e);
    TheLog << "\n";
  };
  bool goOn = true;
  switch (policy.treatment) {
    case kBadSkip:
      TheLog.SetMsgLevel(100) << "Skip bad message " << name << "\n";
      break;
    case kBadExit:
      TheLog.SetMsgLevel(100) << "Message " << name << " is bad. Exit.\n";
      goOn = false;
      break;
    case kBadDelete:
      TheLog.SetMsgLevel(100) << "Delete bad message " << name << "\n";
      if (!base->DeleteMsg())
        failed("Error deleting bad message " + name, base->LastWriteError());
      break;
    case kBadMove: {
      std::unique_ptr<RawMessage> raw = base->GetRaw();
      if (!raw || !policy.base) {
        TheLog.SetMsgLevel(100) << "Skip bad message " << name << "\n";
        break;
      }
      const std::string target = policy.base->BaseName();
      TheLog.SetMsgLevel(100) << "Move bad message " << name << " to " << target << "\n";
      // The message leaves its base only once its copy is stored.
      if (policy.base->Open() != 1)
        failed("Error opening base '" + target + "'", 0);
      else if (!policy.base->PutRaw(*raw))
        failed("Error writing message " + name + " to " + target,
               policy.base->LastWriteError());
      else if (!base->DeleteMsg())
        failed("Error deleting message " + name, base->LastWriteError());
      policy.base->Close();
      break;
    }
  }
  if (writeError) *writeError = err;
  return goOn;
}
