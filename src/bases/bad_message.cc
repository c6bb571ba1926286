// Molvex: netmail tracker and router for FidoNet-technology networks.
// A bad message is moved by its raw bytes, so nothing of it is lost to a
// reader that could not make sense of it.
#include "bases/bad_message.h"

#include <string>

#include "bases/msg_base.h"
#include "config/config_reader.h"
#include "core/log.h"
#include "platform/process.h"

BadMailTreatment BadMessagesMode = kBadExit;
std::unique_ptr<MsgBase> BadMessagesBase;

namespace {

bool g_given = false;

}  // namespace

int HandleBadMessages(BadMailTreatment treatment, const char* baseName) {
  if (g_given) return ConfigError("BadMessages: already defined.");
  std::unique_ptr<MsgBase> base;
  if (treatment == kBadMove) {
    std::string name = baseName ? baseName : "";
    if (name.empty()) return ConfigError("Missed Message base name.");
    if (name[0] == '#' || name[0] == '$' || name[0] == '@')
      return ConfigError("You can use only MSG base as base for bad mail.");
    std::string error;
    base = MakeBase(name.c_str(), &error);
    if (!base) return ConfigError(error);
    if (!base->CanWrite()) return -1;
    if (!base->Set(name.c_str(), 2)) return ConfigError("Invalid message base name.");
    // The writer must know the numbers in use; an empty base answers false.
    base->Rewind();
  }
  g_given = true;
  BadMessagesMode = treatment;
  BadMessagesBase = std::move(base);
  return 0;
}

void BadMessage(MsgBase* base) {
  std::string name = base->MsgName();
  switch (BadMessagesMode) {
    case kBadSkip:
      break;
    case kBadExit:
      TheLog.SetMsgLevel(100) << "Message " << name << " is bad. Exit.\n";
      platform::ExitProcess(-1);
    case kBadDelete:
      TheLog.SetMsgLevel(100) << "Delete bad message " << name << "\n";
      base->DeleteMsg();
      return;
    case kBadMove: {
      std::unique_ptr<RawMessage> raw = base->GetRaw();
      if (!raw || !BadMessagesBase) break;
      TheLog.SetMsgLevel(100) << "Move bad message " << name << " to "
                              << BadMessagesBase->BaseName() << "\n";
      // The message leaves its base only once its copy is stored.
      if (BadMessagesBase->Open() == 1 && BadMessagesBase->PutRaw(*raw))
        base->DeleteMsg();
      BadMessagesBase->Close();
      return;
    }
  }
  TheLog.SetMsgLevel(100) << "Skip bad message " << name << "\n";
}

void ResetBadMessagesForTesting() {
  g_given = false;
  BadMessagesMode = kBadExit;
  BadMessagesBase.reset();
}
