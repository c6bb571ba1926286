// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/mask_group.h"

// The chain rules of the scan loop come with the scan loop itself.
int MaskGroup::Match(Message*) { return 3; }

bool MaskGroup::Execute(MsgBase*, Message*) { return true; }
