// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/unpack.h"

#include "core/log.h"

bool UnpackOutbound() {
  TheLog.SetMsgLevel(100) << "Outbound unpacking is not available yet.\n";
  return false;
}

bool UnpackOutboundInto(MsgBase*) { return UnpackOutbound(); }
