// Molvex: netmail tracker and router for FidoNet-technology networks.
// The count limits of body and kludge masks: a number of at most 65535,
// optionally inverted with "!", or "*" for no limit.
#ifndef MOLVEX_MATCH_MASK_LIMIT_H_
#define MOLVEX_MATCH_MASK_LIMIT_H_

#include <cstdint>

/// "*": no limit.
constexpr int32_t kLimitAny = -1;
/// The "!" flag: the count must stay below the number.
constexpr int32_t kLimitBelow = 0x8000000;
/// The largest number a limit takes.
constexpr int32_t kLimitMax = 65535;

/// Whether a count passes the limit: "*" always; a number N needs at least
/// N; "!N" needs fewer than N.
inline bool LimitAllows(int32_t limit, uint32_t count) {
  if (limit == kLimitAny) return true;
  const uint32_t n = static_cast<uint32_t>(limit) & 0xFFFFu;
  return (limit & kLimitBelow) ? count < n : count >= n;
}

/// Appends the limit as the listing writes it: "*", or "!" and the number.
void PrintLimit(int32_t limit);

#endif  // MOLVEX_MATCH_MASK_LIMIT_H_
