// Molvex: netmail tracker and router for FidoNet-technology networks.
// Statements whose work belongs to modules that are not built yet. The
// parser reads their full syntax and hands the values here; for now each
// refuses the statement by name, so such a configuration is never half read.
#ifndef MOLVEX_CONFIG_PENDING_HANDLERS_H_
#define MOLVEX_CONFIG_PENDING_HANDLERS_H_

#include "core/ftn_address.h"

struct ScanDir;

/// Treatments of `BadMessages:` and `BadPackets:`.
enum BadMailTreatment { kBadSkip = 0, kBadExit = 1, kBadMove = 2, kBadDelete = 3 };
/// `FileBoxType:` values.
enum FileBoxKind { kFileBoxLong = 0, kFileBoxTmlong = 1, kFileBoxTmshort = 2 };
/// `KillRoutedMessage:` values.
enum KillRoutedMode { kKillNever = 0, kKillAlways = 1, kKillFlag = 2 };

// Each returns 0, or -1 after ConfigError.

/// The base name of a `ScanDir:` header, read right after it: makes and
/// attaches the block's base (the block is not in the block list yet).
int HandleScanDirBase(ScanDir* block, const char* name);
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
/// `BadMessages:`; `baseName` is null unless the treatment is kBadMove.
int HandleBadMessages(BadMailTreatment treatment, const char* baseName);
/// `BadPackets:`; `dir` is null unless the treatment is kBadMove.
int HandleBadPackets(BadMailTreatment treatment, const char* dir);

/// Replaces HandleScanDirBase (null restores it), so the rest of the block
/// header can be tested before bases exist. Tests only.
void SetScanDirBaseForTesting(int (*handler)(ScanDir* block, const char* name));

#endif  // MOLVEX_CONFIG_PENDING_HANDLERS_H_
