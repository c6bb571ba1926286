// Molvex: netmail tracker and router for FidoNet-technology networks.
// The masks of a group form chains: a chain begins with the group's first
// mask or with any mask not of the "+" form, and takes the "+" masks that
// directly follow. The first chain whose masks all match decides.
#include "process/mask_group.h"

#include "core/checkpoint.h"

int MaskGroup::Match(Message* message, const MatchContext& ctx) {
  CrashCheckpoint = 390001;
  for (size_t first = 0; first < masks.size();) {
    MaskBase& head = *masks[first];
    // The end of the chain: the next mask that is not a "+".
    size_t end = first + 1;
    while (end < masks.size() && masks[end]->kind == kMaskPlus) ++end;
    CrashCheckpoint = 390002;
    bool matched = head.Compare(message, ctx);
    for (size_t n = first + 1; matched && n < end; ++n)
      matched = masks[n]->Compare(message, ctx);
    if (matched) return head.kind == kMaskStar ? 1 : 2;
    first = end;
  }
  return 3;
}

bool MaskGroup::Execute(RunContext& ctx, MsgBase* base, Message* message) {
  CrashCheckpoint = 390010;
  for (const std::unique_ptr<Action>& action : actions) {
    // An action outside its time is left out without a word.
    if (!TimesAllow(action->times, ctx.lastRunTime)) continue;
    CrashCheckpoint = 390011;
    if (!action->Execute(ctx, base, message)) return false;
    if (action->kind) ctx.tally.CountAction(action->kind->name);
  }
  return true;
}
