// Molvex: netmail tracker and router for FidoNet-technology networks.
// The 32-bit value of a nodelist entry: the zone, net, node or point number
// in the low 16 bits and the kind of the entry in the high byte.
#ifndef MOLVEX_NODELIST_NODE_VALUE_H_
#define MOLVEX_NODELIST_NODE_VALUE_H_

#include <cstdint>

namespace nodelist {

/// Kinds, as stored in the high byte of a value (and in the index file).
constexpr uint32_t ORDINARY = 0;
constexpr uint32_t DOWN = 1;
constexpr uint32_t HOLD = 2;
constexpr uint32_t HUB = 3;
/// Never stored: the lookup's answer for a net itself (node 0).
constexpr uint32_t HOST = 4;
constexpr uint32_t PVT = 5;
/// Stored at the net level for a Region line.
constexpr uint32_t REGION = 6;

/// All ones: "not listed" as an answer; a removed entry while compiling; the
/// terminator of a loaded array.
constexpr uint32_t NONODE = 0xFFFFFFFFu;

constexpr uint32_t MakeValue(uint32_t kind, uint32_t number) {
  return (kind << 24) | (number & 0xFFFFu);
}
constexpr uint32_t KindOf(uint32_t value) { return value >> 24; }
constexpr uint32_t NumberOf(uint32_t value) { return value & 0xFFFFu; }

/// The answer for a net itself, or where the nodelist cannot tell.
constexpr uint32_t HOST_VALUE = MakeValue(HOST, 0);

}  // namespace nodelist

#endif  // MOLVEX_NODELIST_NODE_VALUE_H_
