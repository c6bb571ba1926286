// Molvex: netmail tracker and router for FidoNet-technology networks.
// MaskGroup: a run of masks followed by the actions carried out on a
// message that the masks match.
#ifndef MOLVEX_PROCESS_MASK_GROUP_H_
#define MOLVEX_PROCESS_MASK_GROUP_H_

#include <memory>
#include <vector>

#include "match/mask_base.h"
#include "process/action.h"
#include "process/run_context.h"

class MsgBase;
struct Message;

struct MaskGroup {
  /// In configuration order; the group owns them.
  std::vector<std::unique_ptr<MaskBase>> masks;
  std::vector<std::unique_ptr<Action>> actions;

  /// 1: a "*" chain matched; 2: a plain chain matched; 3: no chain matched.
  int Match(Message* message, const MatchContext& ctx);
  /// Carries out the actions whose times allow; false when one failed.
  bool Execute(RunContext& ctx, MsgBase* base, Message* message);
};

#endif  // MOLVEX_PROCESS_MASK_GROUP_H_
