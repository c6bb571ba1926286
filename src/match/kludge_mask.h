// Molvex: netmail tracker and router for FidoNet-technology networks.
// KludgeMask: patterns for a control line's name and value and a limit on
// how many of the message's control lines match both.
#ifndef MOLVEX_MATCH_KLUDGE_MASK_H_
#define MOLVEX_MATCH_KLUDGE_MASK_H_

#include <cstdint>

#include "match/mask_base.h"
#include "match/text_match.h"

/// How many of the message's control lines (cleared entries skipped) have a
/// name matching `name` and a value matching `value`. Names keep their
/// leading control character.
uint32_t CountKludges(const Message& message, const TextPattern& name,
                      const TextPattern& value);

class KludgeMask : public MaskBase {
 public:
  void Print() const override;
  bool Compare(Message* message, const MatchContext& ctx) override;
  const char* Name() const override { return "KludgeMask"; }
  bool Quiet() const override { return true; }

  TextPattern name;
  TextPattern value;
  /// Limit (match/mask_limit.h) on the number of matching lines.
  int32_t count = 0;
};

#endif  // MOLVEX_MATCH_KLUDGE_MASK_H_
