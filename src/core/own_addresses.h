// Molvex: netmail tracker and router for FidoNet-technology networks.
// Our own addresses: the main address (`Address:`) and the AKA list
// (`Aka:`), which decides which of our addresses is used towards a given
// remote address.
#ifndef MOLVEX_CORE_OWN_ADDRESSES_H_
#define MOLVEX_CORE_OWN_ADDRESSES_H_

#include <vector>

#include "core/ftn_address.h"

/// One of our addresses and the remote addresses it is used for.
struct AkaEntry {
  FtnAddress aka;
  FtnAddress mask;
};

class OwnAddresses {
 public:
  OwnAddresses() = default;
  OwnAddresses(const OwnAddresses&) = delete;
  OwnAddresses& operator=(const OwnAddresses&) = delete;

  /// Our main address; undefined until `Address:` is read.
  const FtnAddress& main() const { return main_; }
  void SetMain(const FtnAddress& address) { main_ = address; }
  /// Appends an entry (logged at level 105).
  void AddAka(const FtnAddress& aka, const FtnAddress& mask);
  /// Our address to use towards `address`: the first AKA whose mask equals
  /// it, else the main address.
  FtnAddress OurAkaFor(const FtnAddress& address) const;
  bool IsOurAddress(const FtnAddress& address) const;
  /// The AKA list in configuration order.
  const std::vector<AkaEntry>& akas() const { return akas_; }

 private:
  FtnAddress main_;
  std::vector<AkaEntry> akas_;
};

#endif  // MOLVEX_CORE_OWN_ADDRESSES_H_
