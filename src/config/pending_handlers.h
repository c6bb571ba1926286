// Molvex: netmail tracker and router for FidoNet-technology networks.
// Statements whose work belongs to modules that are not built yet. The
// parser reads their full syntax and hands the values here; for now each
// refuses the statement by name, so such a configuration is never half read.
#ifndef MOLVEX_CONFIG_PENDING_HANDLERS_H_
#define MOLVEX_CONFIG_PENDING_HANDLERS_H_

#include "bases/bad_message.h"
#include "core/ftn_address.h"

/// `FileBoxType:` values.
enum FileBoxKind { kFileBoxLong = 0, kFileBoxTmlong = 1, kFileBoxTmshort = 2 };
/// `KillRoutedMessage:` values.
enum KillRoutedMode { kKillNever = 0, kKillAlways = 1, kKillFlag = 2 };

// Each returns 0, or -1 after ConfigError.

/// `TempMail:` base name.
int HandleTempMail(const char* name);
/// `TrafficLog:` file name.
int HandleTrafficLog(const char* name);
/// `FileBoxDir:` directory (stores FileBoxDir of settings.h).
int HandleFileBoxDir(const char* dir);
int HandleFileBoxType(FileBoxKind kind);
int HandleAddToNullPkt();
int HandleKillRoutedMessage(KillRoutedMode mode);
/// `Password:`; the password (at most 8 characters, checked by the parser)
/// is as written.
int HandlePassword(const FtnAddress& address, const char* password);
/// `BadPackets:`; `dir` is null unless the treatment is kBadMove.
int HandleBadPackets(BadMailTreatment treatment, const char* dir);

#endif  // MOLVEX_CONFIG_PENDING_HANDLERS_H_
