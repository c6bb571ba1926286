// Molvex: netmail tracker and router for FidoNet-technology networks.
// MessageOptions: the settings that decide how message text is read and
// made (own zone, INTL) and how our Via line looks. Start-up fills one from
// the configuration; every reader and writer of messages is handed it.
#ifndef MOLVEX_MESSAGE_MESSAGE_OPTIONS_H_
#define MOLVEX_MESSAGE_MESSAGE_OPTIONS_H_

#include <cstdint>

class OwnAddresses;

struct MessageOptions {
  /// Our addresses: the zone for addresses that lack one, and the address
  /// our Via lines name. Null when none is known (no zone is given then).
  const OwnAddresses* own = nullptr;
  /// `UseOwnZone` (also on with `ForceINTL`).
  bool useOwnZone = false;
  /// `ForceINTL`.
  bool forceIntl = false;
  /// `UseNewVia`.
  bool useNewVia = false;
  /// Hours for Via lines: `UTC:`, else the system's offset at start-up.
  int32_t utcOffset = 0;
};

#endif  // MOLVEX_MESSAGE_MESSAGE_OPTIONS_H_
