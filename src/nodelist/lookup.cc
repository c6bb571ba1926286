// Molvex: netmail tracker and router for FidoNet-technology networks.
// Lookups in the loaded nodelist tree. Address parts are compared on their
// low 16 bits, so mask marks in the high bits never disturb them.
#include "nodelist/lookup.h"

namespace nodelist {

namespace {

uint32_t Num(int32_t part) { return static_cast<uint32_t>(part) & 0xFFFFu; }

}  // namespace

uint32_t FindInTree(const NodeTree& tree, const LookupSettings& s,
                    const FtnAddress& a) {
  if (s.checkingOff) return HOST_VALUE;
  uint32_t zone = tree.LookUp(tree.zones(), Num(a.zone));
  uint32_t net = zone ? tree.LookUp(tree.at(zone).children, Num(a.net)) : 0;
  if (!net) return s.softCheck ? HOST_VALUE : NONODE;
  if (Num(a.node) == 0) return HOST_VALUE;
  uint32_t node = tree.LookUp(tree.at(net).children, Num(a.node));
  if (!node) return NONODE;
  uint32_t points = tree.at(node).children;
  if (Num(a.point) != 0 &&
      (s.checkPoints == kCheckPointsHard ||
       (s.checkPoints == kCheckPointsSoft && points != 0)) &&
      !tree.LookUp(points, Num(a.point)))
    return NONODE;
  return tree.at(node).value;
}

uint32_t StatusInTree(const NodeTree& tree, const LookupSettings& s,
                      const FtnAddress& a) {
  if (s.checkingOff) return 0;
  uint32_t zone = tree.LookUp(tree.zones(), Num(a.zone));
  uint32_t net = zone ? tree.LookUp(tree.at(zone).children, Num(a.net)) : 0;
  if (!net) return NONODE;
  if (Num(a.node) == 0) return HOST_VALUE;
  uint32_t node = tree.LookUp(tree.at(net).children, Num(a.node));
  return node ? tree.at(node).value : NONODE;
}

bool MatchInTree(const NodeTree& tree, const LookupSettings& s,
                 const FtnAddress& a, const FtnAddress& m) {
  bool listed = FindInTree(tree, s, a) != NONODE;
  // The node itself always matches; its points when they are listed.
  if (Num(a.zone) == Num(m.zone) && Num(a.net) == Num(m.net) &&
      Num(a.node) == Num(m.node))
    return Num(a.point) == 0 || listed;
  if (!listed || Num(a.zone) != Num(m.zone)) return false;
  uint32_t zone = tree.LookUp(tree.zones(), Num(m.zone));
  if (!zone || !tree.at(zone).children) return false;
  uint32_t net = tree.LookUp(tree.at(zone).children, Num(m.net));
  if (!net) return false;

  if (KindOf(tree.at(net).value) == REGION && Num(m.node) == 0) {
    // The region's nets follow it in the zone's list up to the next region;
    // the region entry itself comes first, so its own nodes count.
    for (uint32_t i = net; tree.at(i).value != NONODE; ++i) {
      uint32_t v = tree.at(i).value;
      if (i != net && KindOf(v) == REGION) break;
      if (NumberOf(v) != Num(a.net)) continue;
      uint32_t nodes = tree.at(i).children;
      if (!nodes) return false;
      return Num(a.node) == 0 || tree.LookUp(nodes, Num(a.node)) != 0;
    }
    return false;
  }

  if (Num(a.net) != Num(m.net)) return false;
  uint32_t nodes = tree.at(net).children;
  if (!nodes) return false;
  uint32_t start = nodes;
  if (Num(m.node) != 0) {
    uint32_t hub = tree.LookUp(nodes, Num(m.node));
    if (!hub || KindOf(tree.at(hub).value) != HUB) return false;
    start = hub + 1;
  }
  // A hub's run, or the host's own nodes before the first hub.
  for (uint32_t i = start; tree.at(i).value != NONODE; ++i) {
    uint32_t v = tree.at(i).value;
    if (KindOf(v) == HUB) break;
    if (NumberOf(v) == Num(a.node)) return true;
  }
  return false;
}

}  // namespace nodelist
