// Molvex: netmail tracker and router for FidoNet-technology networks.
// The set of configured nodelists, their compiled index file and lookups.
#ifndef MOLVEX_NODELIST_NODELISTS_H_
#define MOLVEX_NODELIST_NODELISTS_H_

#include <cstdint>
#include <string>

#include "core/ftn_address.h"
#include "nodelist/node_value.h"

namespace NodeLists {

/// `Nodelist:` name-or-wildcard [zone] (zone -3 when not given). Empty on
/// success, else the message for the configuration error report.
std::string Add(const char* name, int zone);
/// `IndexFile:` (the configuration checks the name is not empty).
void SetIndexFile(const char* name);
/// `MaxNodelistAge:` in days. Empty on success, else the error message.
/// A negative number cast to uint32_t is refused like 0.
std::string SetMaxAge(uint32_t days);

/// Compiles the index when a nodelist changed, then loads it. True when
/// ready (also when no nodelist is configured); false after logging why.
bool Prepare();

/// How many `Nodelist:` statements were accepted (masks that ask the
/// nodelist are refused while this is 0).
int Count();
/// The index file name ("molvex.ndl" unless `IndexFile:` named another).
const std::string& IndexFileName();
/// The configured nodelists' file names without directories, joined by
/// ", " (template variable Nodelists).
std::string NamesList();

/// True when the index is missing, unreadable, of another version, or
/// describes other nodelist files than those configured. Logs why.
bool CompileNeed();
/// Compiles every configured nodelist into the index file. False after
/// logging why (a nodelist that cannot be read or has a bad line).
bool Compile();
/// The whole start-up step: nothing to do without nodelists; otherwise
/// CompileNeed, Compile when needed, then read the index into memory. An
/// index whose tree turns out damaged is rebuilt once. False after logging.
bool Load();

/// Is the address listed? The node's entry value (its kind tells Down,
/// Hold, Hub, Pvt or ordinary), HOST_VALUE for node 0, NONODE when not
/// listed. With checking off (a nodelist too old) HOST_VALUE for every
/// address; with SoftCheckInNodelists HOST_VALUE for an unknown zone or
/// net; points as CheckPoints: says. No nodelist configured: NONODE, or
/// HOST_VALUE with SoftCheckInNodelists.
uint32_t Find(const FtnAddress& address);
/// The node's status for the masks "P", "H", "D", "U": compare
/// KindOf(result) with PVT, HOLD, DOWN, HUB. 0 with checking off, NONODE
/// when not listed (also when no nodelist is configured), HOST_VALUE for
/// node 0.
uint32_t Status(const FtnAddress& address);
/// The "&" mask: `mask` is zone:net/node; true for that node, its listed
/// points, and listed addresses in its hub run (a hub), among the host's
/// own nodes (node 0 of a net) or in the region (node 0 of a region).
bool Match(const FtnAddress& address, const FtnAddress& mask);

/// Whether an old nodelist switched checking off for this run.
bool CheckingOff();

/// Back to the state before the configuration was read. Tests only.
void Reset();

}  // namespace NodeLists

#endif  // MOLVEX_NODELIST_NODELISTS_H_
