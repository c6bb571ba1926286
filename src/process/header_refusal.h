// Molvex: netmail tracker and router for FidoNet-technology networks.
// HeaderRefusal: whether a block's mask groups are sure to leave a message
// alone, judged on its names and subject before its text is read.
#ifndef MOLVEX_PROCESS_HEADER_REFUSAL_H_
#define MOLVEX_PROCESS_HEADER_REFUSAL_H_

#include <cstdint>
#include <vector>

class MaskBase;
struct HeaderFields;
struct MaskGroup;
struct MatchContext;

/// Made once per scan from the groups, whose masks must not change while
/// it is used: for each chain, only the masks a refusal may consult.
class HeaderRefusal {
 public:
  HeaderRefusal() = default;
  explicit HeaderRefusal(const std::vector<MaskGroup>& groups);
  /// Adds one group; every group added must refuse.
  void Add(const MaskGroup& group);
  /// True when every group is sure to match no chain (MaskGroup::Match
  /// gives 3) whatever the message's text, and nothing asked on the way
  /// would do more than log at level 105: each chain holds a mask that
  /// refuses the header, and only quiet masks come before it.
  bool Refuses(const HeaderFields& header, const MatchContext& ctx) const;
  /// Whether a mask asked may refuse more once the header's addresses and
  /// flags are known, so that finding them is worth it.
  bool AsksAddresses() const { return asksAddresses_; }

 private:
  /// The masks asked, chain after chain: those before the first that is
  /// not quiet, and that one (a chain its answer does not refuse is not
  /// refused, as what follows may log or act).
  std::vector<const MaskBase*> masks_;
  /// Where each chain's masks end in masks_.
  std::vector<uint32_t> chainEnds_;
  /// Where each group's chains end in chainEnds_.
  std::vector<uint32_t> groupEnds_;
  bool asksAddresses_ = false;
};

#endif  // MOLVEX_PROCESS_HEADER_REFUSAL_H_
