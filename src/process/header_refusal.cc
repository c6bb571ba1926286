// Molvex: netmail tracker and router for FidoNet-technology networks.
// The chains are cut where MaskGroup::Match cuts them: a chain begins with
// the group's first mask or with any mask not of the "+" form.
#include "process/header_refusal.h"

#include "match/mask_base.h"
#include "process/mask_group.h"

HeaderRefusal::HeaderRefusal(const std::vector<MaskGroup>& groups) {
  for (const MaskGroup& group : groups) Add(group);
}

void HeaderRefusal::Add(const MaskGroup& group) {
  const auto& masks = group.masks;
  for (size_t head = 0; head < masks.size();) {
    size_t end = head + 1;
    while (end < masks.size() && masks[end]->kind == kMaskPlus) ++end;
    for (size_t n = head; n < end; ++n) {
      masks_.push_back(masks[n].get());
      asksAddresses_ = asksAddresses_ || masks[n]->AsksAddresses();
      if (!masks[n]->Quiet()) break;
    }
    chainEnds_.push_back(static_cast<uint32_t>(masks_.size()));
    head = end;
  }
  groupEnds_.push_back(static_cast<uint32_t>(chainEnds_.size()));
}

bool HeaderRefusal::Refuses(const HeaderFields& header, const MatchContext& ctx) const {
  uint32_t chain = 0, mask = 0;
  for (const uint32_t groupEnd : groupEnds_) {
    for (; chain < groupEnd; ++chain) {
      const uint32_t chainEnd = chainEnds_[chain];
      bool refused = false;
      for (; mask < chainEnd; ++mask) {
        if (masks_[mask]->RefusesOnHeader(header, ctx)) {
          refused = true;
          break;
        }
      }
      if (!refused) return false;
      mask = chainEnd;
    }
  }
  return true;
}
