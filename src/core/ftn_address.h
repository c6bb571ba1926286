// Molvex: netmail tracker and router for FidoNet-technology networks.
// FtnAddress: zone:net/node.point and, in the same value, an address mask.
// Each part keeps its number in the low 16 bits and mask marks in the high
// bits.
#ifndef MOLVEX_CORE_FTN_ADDRESS_H_
#define MOLVEX_CORE_FTN_ADDRESS_H_

#include <cstdint>
#include <string>

constexpr int32_t AF_NOT = static_cast<int32_t>(0x80000000u);
constexpr int32_t AF_ANY = 0x40000000;
constexpr int32_t AF_LISTED = 0x20000000;
constexpr int32_t AF_UNDEF = 0x10000000;
constexpr int32_t AF_FROM = 0x08000000;
constexpr int32_t AF_TO = 0x04000000;
constexpr int32_t AF_OURS = 0x02000000;
constexpr int32_t AF_BELOW = 0x01000000;
constexpr int32_t AF_DOWN = 0x00800000;
constexpr int32_t AF_PVT = 0x00400000;
constexpr int32_t AF_HUB = 0x00200000;
constexpr int32_t AF_HOLD = 0x00100000;
/// Every mark but AF_UNDEF.
constexpr int32_t AF_MASKBITS = static_cast<int32_t>(0xeff00000u);

struct FtnAddress {
  int32_t zone = AF_UNDEF;
  int32_t net = AF_UNDEF;
  int32_t node = AF_UNDEF;
  int32_t point = AF_UNDEF;

  FtnAddress() = default;
  FtnAddress(int32_t z, int32_t n, int32_t f, int32_t p)
      : zone(z), net(n), node(f), point(p) {}

  /// Parses at *cursor and advances it; 0 (all undefined) for an empty text,
  /// else 1. Bad text gives undefined parts, never a failure.
  int Parse(const char** cursor);
  /// Convenience over Parse for a whole text.
  static FtnAddress FromText(const char* text);
  /// "zone:net/node[.point]", a mark or "*" for each part that is one.
  std::string ToStr() const;
  bool IsDefined() const;
  bool IsMask() const;
  /// True when the address is negated ("!").
  bool Negated() const { return (zone & AF_NOT) != 0; }
};

// Inline: masks compare every scanned message's addresses.

/// True if either part has AF_ANY or their numbers are equal.
inline bool PartMatch(int32_t a, int32_t b) {
  if ((a & AF_ANY) || (b & AF_ANY)) return true;
  return (a & 0xffff) == (b & 0xffff);
}
/// Plain addresses are equal when every part matches; when exactly one
/// side is negated, when some part does not.
inline bool Equals(const FtnAddress& a, const FtnAddress& b) {
  bool same = a.Negated() == b.Negated();
  bool match = PartMatch(a.zone, b.zone) && PartMatch(a.net, b.net) &&
               PartMatch(a.node, b.node) && PartMatch(a.point, b.point);
  return same == match;
}
inline bool NotEquals(const FtnAddress& a, const FtnAddress& b) {
  return !Equals(a, b);
}

#endif  // MOLVEX_CORE_FTN_ADDRESS_H_
