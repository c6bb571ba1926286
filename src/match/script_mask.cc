// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/script_mask.h"

#include "core/log.h"

void ScriptMask::Print() const {
  TheLog << KindPrefix() << "ScriptMask: \"" << function << "\"";
}

bool ScriptMask::Compare(Message*, const MatchContext&) {
  TheLog.SetMsgLevel(105) << "Message is not equal to mask.\n";
  return false;
}
