// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/msg_base.h"

#include "message/header_fields.h"
#include "message/message.h"

bool MsgBase::ReadHeaderFields(Message* message, HeaderFields* fields) {
  if (!ReadHeader(message)) return false;
  *fields = message->Header();
  return true;
}
