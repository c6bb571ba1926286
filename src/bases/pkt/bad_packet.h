// Molvex: netmail tracker and router for FidoNet-technology networks.
// Packet files a packet-directory base rejects: the `BadPackets:` statement
// chooses whether such a packet is skipped, deleted, moved aside into a
// directory of its own, or ends the run (the default).
#ifndef MOLVEX_BASES_PKT_BAD_PACKET_H_
#define MOLVEX_BASES_PKT_BAD_PACKET_H_

#include <string>

#include "bases/bad_message.h"
#include "platform/file_system.h"

/// `BadPackets:` as configured.
struct BadPacketsPolicy {
  BadMailTreatment treatment = kBadExit;
  /// Where bad packets go under kBadMove; empty otherwise.
  std::string dir;
  /// Whether the statement was given (it may be given once).
  bool given = false;
};

/// Deals with the packet file at `path`, which the caller has closed: 0
/// when done as the policy says, -1 when moving or deleting it failed (the
/// file then stays where it is). Every line goes to the log at level 100.
/// Under kBadMove the file gets the first free name "%08x.pkt" in the
/// policy's directory, free in every case, and never replaces a file there.
/// kBadExit is the caller's to handle; here it does nothing and answers 0.
int BadPacket(const std::string& path, const BadPacketsPolicy& policy,
              platform::FileSystem& fs);

#endif  // MOLVEX_BASES_PKT_BAD_PACKET_H_
