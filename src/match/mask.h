// Molvex: netmail tracker and router for FidoNet-technology networks.
// Mask: the header mask (names, addresses, subject, attribute letters, loop
// count), and AddrMaskMatch, the comparison of an address with an address
// mask that may ask the nodelist or our own addresses. A Mask also serves
// as the header template of the Rewrite and NewMsg actions.
#ifndef MOLVEX_MATCH_MASK_H_
#define MOLVEX_MATCH_MASK_H_

#include <array>
#include <cstdint>

#include "core/ftn_address.h"
#include "match/mask_base.h"
#include "match/text_match.h"

/// Condition codes of an attribute letter or of the loop count.
enum MaskCondition : uint8_t {
  kNoCondition = 0,
  kMustSet = 1,    // "+": set, or at least N loops
  kMustClear = 2,  // "-": clear, or fewer than N loops
};

/// Whether the address meets the mask. The first mark present decides:
/// "@" one of ours, "&" (point) at or below the node in the nodelist, "#"
/// listed, "P"/"H"/"D"/"U" listed with that status, each inverted by "!";
/// without them the plain comparison Equals decides.
bool AddrMaskMatch(const FtnAddress& mask, const FtnAddress& address,
                   const MatchContext& ctx);

class Mask : public MaskBase {
 public:
  /// The attribute letters in listing order.
  static constexpr char kLetters[] = "gxpcrsaioklhfqybudmetjnEAvLS";
  static constexpr int kLetterCount = 28;

  Mask();

  void Print() const override;
  bool Compare(Message* message, const MatchContext& ctx) override;
  const char* Name() const override { return "Mask"; }
  /// By the from and to names and the subject and, when the header has
  /// them, the flags and the addresses: all that Compare tests before
  /// anything that reaches beyond the message.
  bool RefusesOnHeader(const HeaderFields& header, const MatchContext& ctx) const override;
  /// Unless both addresses are "*" and no flag letter has a condition.
  bool AsksAddresses() const override;
  /// Unless the mask asks about attached files, whose failures are logged.
  bool Quiet() const override;

  /// Sets the condition of an attribute letter; false for a letter that is
  /// not one (the letter keeps the last sign given).
  bool SetCondition(char letter, MaskCondition code);
  /// kNoCondition for letters without one (and for non-letters).
  MaskCondition Condition(char letter) const;
  void SetLoop(MaskCondition code, uint32_t limit);
  MaskCondition LoopCondition() const { return loop_; }
  /// Whether the letter is one a mask knows.
  static bool IsLetter(char letter);

  FtnAddress fromAddr;
  FtnAddress toAddr;
  TextPattern fromName;
  TextPattern toName;
  TextPattern subject;
  /// The loop count of the loop condition; all ones when there is none.
  uint32_t loopLimit = 0xFFFFFFFFu;

 private:
  static int IndexOf(char letter);
  void Refresh();

  std::array<MaskCondition, kLetterCount> conditions_{};
  MaskCondition loop_ = kNoCondition;
  // The letters backed by message flags, gathered for one test each.
  uint32_t mustSet_ = 0;
  uint32_t mustClear_ = 0;
  // The letters that look at the clock or the file system.
  bool special_ = false;
};

#endif  // MOLVEX_MATCH_MASK_H_
