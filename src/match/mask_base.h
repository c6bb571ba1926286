// Molvex: netmail tracker and router for FidoNet-technology networks.
// MaskBase: one condition on a message. A block's masks form chains whose
// plain, "*" and "+" forms decide which mask group's actions run.
#ifndef MOLVEX_MATCH_MASK_BASE_H_
#define MOLVEX_MATCH_MASK_BASE_H_

#include <cstdint>

#include "match/block_limits.h"
#include "platform/file_system.h"

class NodeLists;
class OwnAddresses;
struct HeaderFields;
struct Message;

/// How a mask joins its neighbours.
enum MaskKind : int32_t {
  kMaskPlus = 0,   // "+" form: continues the chain before it
  kMaskStar = 1,   // "*" form: a match lets later groups be tried too
  kMaskPlain = 2,  // plain form: a match ends the message's processing
  kMaskUnset = 3,  // what every constructor leaves
};

/// What masks ask besides the message itself, for the block being scanned.
struct MatchContext {
  const OwnAddresses* own = nullptr;
  const NodeLists* nodelists = nullptr;
  /// The block's MaxAge:, MaxAttachSize:, LoopStr: and FileInbound:.
  const BlockLimits* limits = nullptr;
  platform::FileSystem* fs = &platform::HostFileSystem();
  /// `SkipHiddenFiles`.
  bool skipHiddenFiles = false;
};

class MaskBase {
 public:
  MaskBase() = default;
  virtual ~MaskBase() { kind = kMaskUnset; }
  MaskBase(const MaskBase&) = delete;
  MaskBase& operator=(const MaskBase&) = delete;

  /// Appends the mask's text to the log line being written.
  virtual void Print() const = 0;
  /// Whether the message meets the condition; only reads the message.
  virtual bool Compare(Message* message, const MatchContext& ctx) = 0;
  /// The statement name without its colon ("Mask", "BodyMask", ...).
  virtual const char* Name() const = 0;
  /// True only when Compare is sure to answer false whatever the body of
  /// the message holds, judging by what the text can never change (the
  /// names and the subject) and, once header.addressed, by the addresses
  /// and flags, and would do nothing on the way but write level-105 lines.
  /// `header` is what a base's ReadHeaderFields (and ReadHeaderAddresses)
  /// gave. A scan passes over a message without splitting its text when
  /// every mask group is refused so.
  virtual bool RefusesOnHeader(const HeaderFields& /*header*/,
                               const MatchContext& /*ctx*/) const {
    return false;
  }
  /// True when RefusesOnHeader may refuse more messages once the header's
  /// addresses and flags are known.
  virtual bool AsksAddresses() const { return false; }
  /// True when Compare does nothing but answer and write level-105 lines,
  /// so that leaving it unasked changes nothing else. False when unsure.
  virtual bool Quiet() const { return false; }

  /// What a listing writes before the mask's name: "+", "*", nothing, or
  /// an internal-error mark while the kind is unset.
  const char* KindPrefix() const;

  int32_t kind = kMaskUnset;
};

#endif  // MOLVEX_MATCH_MASK_BASE_H_
