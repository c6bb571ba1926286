// Molvex: netmail tracker and router for FidoNet-technology networks.
// The flavour of outbound mail: how urgently a link's mail goes out, as the
// names of its packets and attach lists say it.
#ifndef MOLVEX_CORE_FLAVOUR_H_
#define MOLVEX_CORE_FLAVOUR_H_

#include <cstdint>

/// Flavours of Route and Poll, and the attach packet made for a message
/// with files when `APktDir:` is set. The values index the outbound's
/// table of extensions.
enum class Flavour : uint8_t {
  kDirect = 0,
  kCrash = 1,
  kHold = 2,
  kNormal = 3,
  kAttachPacket = 4,
};

#endif  // MOLVEX_CORE_FLAVOUR_H_
