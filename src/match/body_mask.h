// Molvex: netmail tracker and router for FidoNet-technology networks.
// BodyMask: a pattern for the message text and limits on its line count
// and its length in bytes.
#ifndef MOLVEX_MATCH_BODY_MASK_H_
#define MOLVEX_MATCH_BODY_MASK_H_

#include <cstdint>

#include "match/mask_base.h"
#include "match/text_match.h"

class BodyMask : public MaskBase {
 public:
  void Print() const override;
  bool Compare(Message* message, const MatchContext& ctx) override;
  const char* Name() const override { return "BodyMask"; }
  bool Quiet() const override { return true; }

  TextPattern text;
  /// Limits (match/mask_limit.h); 0 passes every message.
  int32_t lines = 0;
  int32_t bytes = 0;
};

#endif  // MOLVEX_MATCH_BODY_MASK_H_
