// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/own_addresses.h"

#include "core/log.h"

void OwnAddresses::AddAka(const FtnAddress& aka, const FtnAddress& mask) {
  TheLog.SetMsgLevel(105) << "AddAka: " << aka.ToStr() << " " << mask.ToStr()
                          << "\n";
  akas_.push_back(AkaEntry{aka, mask});
}

FtnAddress OwnAddresses::OurAkaFor(const FtnAddress& address) const {
  // Entries are tried in configuration order and the first whose mask matches wins. Equals honours
  // negation, so a negated mask takes every address it does not cover.
  for (const AkaEntry& e : akas_)
    if (Equals(e.mask, address)) return e.aka;
  return main_;
}

bool OwnAddresses::IsOurAddress(const FtnAddress& address) const {
  for (const AkaEntry& e : akas_)
    if (Equals(e.aka, address)) return true;
  return Equals(main_, address);
}
