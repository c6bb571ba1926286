// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/action.h"

#include "bases/msg_base.h"
#include "core/checkpoint.h"

Action::Action() = default;
Action::~Action() = default;

bool Action::Execute(MsgBase*, Message*) {
  CrashCheckpoint = 7;
  return true;  // no kind is carried out yet
}

void Action::Print() const {}
