// Molvex: netmail tracker and router for FidoNet-technology networks.
// A bad message is moved by its raw bytes, so nothing of it is lost to a
// reader that could not make sense of it.
#include "bases/bad_message.h"

#include <string>

#include "bases/msg_base.h"
#include "core/log.h"

bool BadMessage(MsgBase* base, BadMessagesPolicy& policy) {
  std::string name = base->MsgName();
  switch (policy.treatment) {
    case kBadSkip:
      break;
    case kBadExit:
      TheLog.SetMsgLevel(100) << "Message " << name << " is bad. Exit.\n";
      return false;
    case kBadDelete:
      TheLog.SetMsgLevel(100) << "Delete bad message " << name << "\n";
      base->DeleteMsg();
      return true;
    case kBadMove: {
      std::unique_ptr<RawMessage> raw = base->GetRaw();
      if (!raw || !policy.base) break;
      TheLog.SetMsgLevel(100) << "Move bad message " << name << " to "
                              << policy.base->BaseName() << "\n";
      // The message leaves its base only once its copy is stored.
      if (policy.base->Open() == 1 && policy.base->PutRaw(*raw)) base->DeleteMsg();
      policy.base->Close();
      return true;
    }
  }
  TheLog.SetMsgLevel(100) << "Skip bad message " << name << "\n";
  return true;
}
