// Molvex: netmail tracker and router for FidoNet-technology networks.
// The busy flag this run holds on the host's disk, kept where the crash
// handler can reach it: a flag left behind would keep the mailer and every
// other program off that link until someone removed it by hand.
#ifndef MOLVEX_OUTBOUND_BUSY_FLAG_H_
#define MOLVEX_OUTBOUND_BUSY_FLAG_H_

#include <string>

/// Remembers the flag just made (one at a time: a run holds at most one).
void NoteHeldBusyFlag(const std::string& path);
/// Forgets it once it was removed the ordinary way.
void ForgetHeldBusyFlag();
/// Removes the remembered flag, if any. Safe in a signal handler: no
/// allocation, one system call.
void ReleaseHeldBusyFlag();

#endif  // MOLVEX_OUTBOUND_BUSY_FLAG_H_
