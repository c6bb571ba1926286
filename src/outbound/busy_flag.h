// Molvex: netmail tracker and router for FidoNet-technology networks.
// Busy flags: the ".bsy" file that keeps the mailer and every other
// program off a link's files while one of them works on them. The flag
// this run holds on the host's disk is also kept where the crash handler
// can reach it: a flag left behind would keep the mailer and every other
// program off that link until someone removed it by hand.
#ifndef MOLVEX_OUTBOUND_BUSY_FLAG_H_
#define MOLVEX_OUTBOUND_BUSY_FLAG_H_

#include <string>

#include "platform/file_system.h"

/// How taking a busy flag went.
enum class LockResult { kHeld, kBusy, kFailed };

/// Creates the flag `bsy` (a name ending in ".bsy", as the mailer here
/// makes and reads it) exclusively, with the directories it lies in, and
/// writes this process's id into it, as the mailer does. kBusy when it
/// exists, or when a flag another program wrote in capitals (".BSY") lies
/// beside it; kFailed, the errno in *err, when it cannot be made for
/// another reason. Checked after ours exists, so that a program looking
/// for ours in any spelling sees it as well. A flag that names a process
/// not running on this host was left by a run that was killed: it is
/// removed (logged) and the link taken; one without a readable process id
/// counts as held.
LockResult TakeBusyFlag(platform::FileSystem& fs, const std::string& bsy, int* err);
/// Whether another program holds the link's flag now, by its presence
/// alone (nothing is made): `bsy`, or a flag in capitals beside it, that
/// does not name a process which is no longer running here (such a flag
/// is removed when one in capitals, and left to TakeBusyFlag otherwise).
/// `capitals` false spares looking for one in capitals, for a caller that
/// knows from the directory's listing that there is none.
bool BusyFlagPresent(platform::FileSystem& fs, const std::string& bsy, bool capitals = true);
/// The process id a busy flag holds: its text is the decimal id, blanks
/// and line ends around it allowed. False when the flag cannot be read or
/// holds anything else.
bool ReadBusyFlagHolder(platform::FileSystem& fs, const std::string& path, int* pid);
/// Removes a flag TakeBusyFlag made.
void DropBusyFlag(platform::FileSystem& fs, const std::string& bsy);

/// Remembers the flag just made (one at a time: a run holds at most one).
void NoteHeldBusyFlag(const std::string& path);
/// Forgets it once it was removed the ordinary way.
void ForgetHeldBusyFlag();
/// Removes the remembered flag, if any. Safe in a signal handler: no
/// allocation, one system call.
void ReleaseHeldBusyFlag();

#endif  // MOLVEX_OUTBOUND_BUSY_FLAG_H_
