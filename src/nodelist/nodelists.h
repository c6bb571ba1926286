// Molvex: netmail tracker and router for FidoNet-technology networks.
// The set of configured nodelists, their compiled index file and lookups.
#ifndef MOLVEX_NODELIST_NODELISTS_H_
#define MOLVEX_NODELIST_NODELISTS_H_

#include <cstdint>
#include <string>

namespace NodeLists {

/// `Nodelist:` name-or-wildcard [zone] (zone -3 when not given). Empty on
/// success, else the message for the configuration error report.
std::string Add(const char* name, int zone);
/// `IndexFile:` (the configuration checks the name is not empty).
void SetIndexFile(const char* name);
/// `MaxNodelistAge:` in days. Empty on success, else the error message.
std::string SetMaxAge(uint32_t days);

/// Compiles the index when a nodelist changed, then loads it. True when
/// ready (also when no nodelist is configured); false after logging why.
bool Prepare();

}  // namespace NodeLists

#endif  // MOLVEX_NODELIST_NODELISTS_H_
