// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "nodelist/nodelists.h"

namespace NodeLists {

// No nodelist can be configured yet, so there is nothing to compile or load.
bool Prepare() { return true; }

}  // namespace NodeLists
