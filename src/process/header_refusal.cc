// Molvex: netmail tracker and router for FidoNet-technology networks.
// The chains are cut where MaskGroup::Match cuts them: a chain begins with
// the group's first mask or with any mask not of the "+" form.
#include "process/header_refusal.h"

#include "match/mask_base.h"
#include "process/mask_group.h"

HeaderRefusal::HeaderRefusal(const List<MaskGroup>& groups) {
  for (const MaskGroup* group : groups) Add(*group);
}

void HeaderRefusal::Add(const MaskGroup& group) {
  const ListNode<MaskBase>* node = group.masks.first;
  while (node) {
    const ListNode<MaskBase>* end = node->Next();
    while (end && end->item->kind == kMaskPlus) end = end->Next();
    for (const ListNode<MaskBase>* n = node; n != end; n = n->Next()) {
      masks_.push_back(n->item);
      asksAddresses_ = asksAddresses_ || n->item->AsksAddresses();
      if (!n->item->Quiet()) break;
    }
    chainEnds_.push_back(static_cast<uint32_t>(masks_.size()));
    node = end;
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
