// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "nodelist/nodelists.h"

namespace NodeLists {

std::string Add(const char*, int) { return "Nodelists are not available yet."; }

void SetIndexFile(const char*) {}

std::string SetMaxAge(uint32_t) { return "Nodelists are not available yet."; }

// No nodelist can be configured yet, so there is nothing to compile or load.
bool Prepare() { return true; }

}  // namespace NodeLists
