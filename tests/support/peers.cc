// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/peers.h"

#include <unistd.h>

#include <cstdlib>

// The path is returned only if it is executable; otherwise the result is empty, which REQUIRE_PEER
// treats as missing.
std::string Peer(const std::string& name) {
  const std::string path = std::string(MOLVEX_PEERS_DIR) + "/bin/" + name;
  return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

// An unset, empty or "0" value means peers are optional; any other value, even "no", requires
// them.
bool PeersRequired() {
  const char* v = std::getenv("MOLVEX_REQUIRE_PEERS");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}
