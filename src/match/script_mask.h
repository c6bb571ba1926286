// Molvex: netmail tracker and router for FidoNet-technology networks.
// ScriptMask: a condition decided by a script function. Without a script
// system the configuration refuses every one, so none reaches a scan.
#ifndef MOLVEX_MATCH_SCRIPT_MASK_H_
#define MOLVEX_MATCH_SCRIPT_MASK_H_

#include <string>

#include "match/mask_base.h"

class ScriptMask : public MaskBase {
 public:
  void Print() const override;
  /// Always false ("Message is not equal to mask." at level 105).
  bool Compare(Message* message, const MatchContext& ctx) override;
  const char* Name() const override { return "ScriptMask"; }
  bool Quiet() const override { return true; }

  std::string function;
};

#endif  // MOLVEX_MATCH_SCRIPT_MASK_H_
