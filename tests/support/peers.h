// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: Debian's FTN programs that the interoperability tests run
// (crashmail, crashwrite, crashgetnode, binkd, jamnntpd), unpacked under
// build/peers by scripts/peers.sh and never installed on the machine. The
// tests run these copies only, never programs found on PATH.
#ifndef MOLVEX_TESTS_SUPPORT_PEERS_H_
#define MOLVEX_TESTS_SUPPORT_PEERS_H_

#include <string>

/// The unpacked program `name`, or "" when scripts/peers.sh has not
/// unpacked it.
std::string Peer(const std::string& name);

/// Whether a missing peer fails a test instead of skipping it: `make test`
/// and `make sanitize` unpack the peers first and set MOLVEX_REQUIRE_PEERS,
/// so that the interoperability tests never pass there by skipping.
bool PeersRequired();

/// In a test body or SetUp(): skips the test when the peer is missing,
/// fails it when PeersRequired().
#define REQUIRE_PEER(name)                                                           \
  do {                                                                               \
    if (Peer(name).empty()) {                                                        \
      if (PeersRequired()) FAIL() << name << " is not unpacked under build/peers";   \
      GTEST_SKIP() << name << " is not unpacked (scripts/peers.sh unpacks it)";      \
    }                                                                                \
  } while (0)

#endif  // MOLVEX_TESTS_SUPPORT_PEERS_H_
