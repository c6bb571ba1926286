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

/// The `BadMessages:` treatment; kBadExit without the statement.
extern BadMailTreatment BadMessagesMode;
/// Where bad messages go under kBadMove; null otherwise.
extern std::unique_ptr<MsgBase> BadMessagesBase;

/// `BadMessages:`; `baseName` is null unless the treatment is kBadMove.
/// 0, or -1 after ConfigError.
int HandleBadMessages(BadMailTreatment treatment, const char* baseName);

/// Deals with the current message of `base`, which could not be read for a
/// reason other than a lock or its disappearance. Under kBadExit the
/// program ends with status -1 (the shutdown handler runs).
void BadMessage(MsgBase* base);

/// Back to no statement. Tests and fuzzing.
void ResetBadMessagesForTesting();

#endif  // MOLVEX_BASES_BAD_MESSAGE_H_
