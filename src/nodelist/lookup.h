// Molvex: netmail tracker and router for FidoNet-technology networks.
// The three questions address masks ask of a loaded nodelist tree: is an
// address listed, what status has its node, does it lie at or under a
// given node, hub, net or region.
#ifndef MOLVEX_NODELIST_LOOKUP_H_
#define MOLVEX_NODELIST_LOOKUP_H_

#include <cstdint>

#include "core/ftn_address.h"
#include "nodelist/node_tree.h"

namespace nodelist {

/// CheckPoints: values.
constexpr int kCheckPointsNever = 0;
constexpr int kCheckPointsHard = 1;
constexpr int kCheckPointsSoft = 2;

struct LookupSettings {
  /// Set for a nodelist too old: every address counts as listed.
  bool checkingOff = false;
  /// SoftCheckInNodelists: an unknown zone or net counts as listed.
  bool softCheck = false;
  int checkPoints = kCheckPointsNever;
};

/// The node's entry value; HOST_VALUE for node 0, for everything when
/// checking is off, and (soft check) for an unknown zone or net; NONODE
/// when not listed.
uint32_t FindInTree(const NodeTree& tree, const LookupSettings& s,
                    const FtnAddress& a);
/// The node's entry value, points not looked at; 0 when checking is off,
/// HOST_VALUE for node 0, NONODE when not listed.
uint32_t StatusInTree(const NodeTree& tree, const LookupSettings& s,
                      const FtnAddress& a);
/// Whether `a` is the node of mask `m` (zone:net/node of a ".&" mask), one
/// of its listed points, or a listed address in the hub run of m's node, in
/// net m's nodes before the first hub (m's node 0), or in region m.
bool MatchInTree(const NodeTree& tree, const LookupSettings& s,
                 const FtnAddress& a, const FtnAddress& m);

}  // namespace nodelist

#endif  // MOLVEX_NODELIST_LOOKUP_H_
