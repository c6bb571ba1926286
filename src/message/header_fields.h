// Molvex: netmail tracker and router for FidoNet-technology networks.
// HeaderFields: what a scan may judge a stored message by before its text
// is read, without copying it out of wherever the base holds it.
#ifndef MOLVEX_MESSAGE_HEADER_FIELDS_H_
#define MOLVEX_MESSAGE_HEADER_FIELDS_H_

#include <cstdint>

#include "core/ftn_address.h"

/// The names and the subject of a message, the fields its text never
/// changes, each a NUL-terminated text as the message would hold it (cut
/// to its field). They point into a Message or into a base's buffer and
/// stay valid only as long as that does.
struct HeaderFields {
  const char* fromName = "";
  const char* toName = "";
  const char* subject = "";
  /// Set when a base's ReadHeaderAddresses found the addresses and flags
  /// below as the whole read will leave them in the message (its leading
  /// control lines applied, the body not split); the three are meaningless
  /// otherwise.
  bool addressed = false;
  FtnAddress fromAddr;
  FtnAddress toAddr;
  uint32_t flags = 0;
};

#endif  // MOLVEX_MESSAGE_HEADER_FIELDS_H_
