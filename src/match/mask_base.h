// Molvex: netmail tracker and router for FidoNet-technology networks.
// MaskBase: one condition on a message. A block's masks form chains whose
// plain, "*" and "+" forms decide which mask group's actions run.
#ifndef MOLVEX_MATCH_MASK_BASE_H_
#define MOLVEX_MATCH_MASK_BASE_H_

#include <cstdint>

struct ScanDir;
struct Message;

/// How a mask joins its neighbours.
enum MaskKind : int32_t {
  kMaskPlus = 0,   // "+" form: continues the chain before it
  kMaskStar = 1,   // "*" form: a match lets later groups be tried too
  kMaskPlain = 2,  // plain form: a match ends the message's processing
  kMaskUnset = 3,  // what every constructor leaves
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
  virtual bool Compare(Message* message) = 0;
  /// The statement name without its colon ("Mask", "BodyMask", ...).
  virtual const char* Name() const = 0;

  int32_t kind = kMaskUnset;
  /// The block the mask belongs to (its own MaxAge: and similar values win
  /// over the global ones); not owned.
  ScanDir* scanDir = nullptr;
};

#endif  // MOLVEX_MATCH_MASK_BASE_H_
