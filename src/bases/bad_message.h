// Molvex: netmail tracker and router for FidoNet-technology networks.
// Messages a scan cannot read: the `BadMessages:` statement chooses whether
// such a message is skipped, deleted, moved into a *.MSG base, or ends the
// run (the default).
#ifndef MOLVEX_BASES_BAD_MESSAGE_H_
#define MOLVEX_BASES_BAD_MESSAGE_H_

#include <memory>

class MsgBase;

/// Treatments of `BadMessages:` and `BadPackets:`.
enum BadMailTreatment { kBadSkip = 0, kBadExit = 1, kBadMove = 2, kBadDelete = 3 };

/// `BadMessages:` as configured.
struct BadMessagesPolicy {
  BadMailTreatment treatment = kBadExit;
  /// Where bad messages go under kBadMove; null otherwise.
  std::unique_ptr<MsgBase> base;
  /// Whether the statement was given (it may be given once).
  bool given = false;
};

/// Deals with the current message of `base`, which could not be read for a
/// reason other than a lock or its disappearance. False under kBadExit,
/// after "Message NAME is bad. Exit.": the run then ends with status -1.
/// A delete or move that failed is logged with its reason; the system's
/// error goes to *writeError (0 when none).
bool BadMessage(MsgBase* base, BadMessagesPolicy& policy, int* writeError = nullptr);

#endif  // MOLVEX_BASES_BAD_MESSAGE_H_
