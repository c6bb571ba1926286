// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/msg_base.h"

#include "core/log.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "platform/files.h"

void LogCreatedBase(const std::string& name, const std::string& path, bool checkOnly) {
  // Relative names are taken from the directory the run is in; the full
  // path shows a run started in the wrong one.
  const std::string full = platform::FullPath(path);
  if (checkOnly)
    TheLog.SetMsgLevel(101) << "Message base '" << name
                            << "' does not exist: a run creates it as '" << full << "'.\n";
  else
    TheLog.SetMsgLevel(101) << "Message base '" << name << "' did not exist: created '"
                            << full << "'.\n";
}

bool MsgBase::ReadHeaderFields(Message* message, HeaderFields* fields) {
  if (!ReadHeader(message)) return false;
  *fields = message->Header();
  return true;
}
