// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_password.h"

#include "core/oem.h"

void PasswordList::Add(const FtnAddress& address, const std::string& password) {
  std::string upper = password;
  // Upper-cased in the copy, so the caller's string is unchanged.
  OemUpper(upper.data());
  entries_.push_back(Entry{address, upper});
}

const std::string* PasswordList::FindPassword(const FtnAddress& address) const {
  // Linear scan in order of addition, so with duplicate addresses the first entry wins.
  for (const Entry& e : entries_)
    if (Equals(e.address, address)) return &e.password;
  return nullptr;
}
