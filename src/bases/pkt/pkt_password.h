// Molvex: netmail tracker and router for FidoNet-technology networks.
// PasswordList: the packet passwords of the links, one per `Password:`
// statement in configuration order. The packet-directory base checks
// incoming packets against them; the outbound writes them into the packets
// it makes. A password never goes to the log.
#ifndef MOLVEX_BASES_PKT_PKT_PASSWORD_H_
#define MOLVEX_BASES_PKT_PKT_PASSWORD_H_

#include <string>
#include <vector>

#include "core/ftn_address.h"

class PasswordList {
 public:
  /// The longest password a packet header holds.
  static constexpr size_t kMaxLength = 8;

  /// Appends an entry; the password is kept upper-cased (CP866).
  void Add(const FtnAddress& address, const std::string& password);
  /// The password of the first entry whose address `Equals` the given one;
  /// null when there is none.
  const std::string* FindPassword(const FtnAddress& address) const;
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    FtnAddress address;
    std::string password;
  };
  std::vector<Entry> entries_;
};

#endif  // MOLVEX_BASES_PKT_PKT_PASSWORD_H_
