// Molvex: netmail tracker and router for FidoNet-technology networks.
// ScanDir: one scan block of the configuration (a base, when and whether it
// is scanned, the per-block values that win over the global settings, and
// its mask groups), the scan of one block, and the program's list of blocks
// in configuration order.
#ifndef MOLVEX_PROCESS_SCAN_DIR_H_
#define MOLVEX_PROCESS_SCAN_DIR_H_

#include <cstdint>
#include <memory>
#include <string>

#include "bases/msg_base.h"
#include "core/list.h"
#include "process/mask_group.h"
#include "process/time_slot.h"

struct Message;

struct ScanDir {
  /// The block's masks and actions, in configuration order.
  List<MaskGroup> groups;
  /// When the block may run; empty means always.
  List<TimeSlot> Times;
  /// The scanned base. A scan block owns it (ownedBase); the `@BeforeRoute`
  /// and `@AfterRoute` blocks have none and borrow one only while
  /// DoWithRoute runs.
  MsgBase* Base = nullptr;
  std::unique_ptr<MsgBase> ownedBase;
  int Renumber = 0;
  int Unpack = 0;
  int Fresh = 0;
  /// Per-block values of MaxAge:, MaxAttachSize:, LoopStr: and FileInbound:;
  /// 0 or empty when not set, and then the global value applies.
  int32_t MaxAge = 0;
  int32_t MaxAttachSize = 0;
  std::string LoopStr;
  /// The header's `Flag` file; empty when none. "!name": scan while the
  /// file is absent; "#name": scan while it exists, and delete it after a
  /// scan that found messages; "name": scan while it exists.
  std::string FlagFile;
  /// Ends in a separator when set.
  std::string FileInbound;
  std::string ScriptBefore;
  std::string ScriptAfter;

  /// Gives the block its base.
  void SetBase(std::unique_ptr<MsgBase> base) {
    ownedBase = std::move(base);
    Base = ownedBase.get();
  }

  /// Scans the block once: every message is read and handed to the mask
  /// groups. True: go on with the next block; false: stop the whole run (an
  /// action, the unpacking or the renumbering failed).
  bool Run();
  /// Matches one message against the groups in order and carries out the
  /// actions of those that match; false when an action failed.
  bool ProcessMessage(MsgBase* base, Message* message);
  /// Processes one message being routed with this `@BeforeRoute` or
  /// `@AfterRoute` block, `base` lent for the call; false when an action
  /// failed or the block is already busy with a message.
  bool DoWithRoute(MsgBase* base, Message* message);
  /// Describes the block in the log (level 105, only above `LogLevel:` 4).
  void Print() const;
  /// The flag-file condition of the header.
  bool FlagFileAllows() const;
};

/// Which special block a header declares.
enum class SpecialBlock { kNone, kBeforeRoute, kAfterRoute };

/// Every block, in configuration order; the list owns them.
extern List<ScanDir> ScanDirs;
/// The block whose header was read last; null before the first `ScanDir:`.
/// The per-block statements act on it.
extern ScanDir* CurrentScanDir;
/// The latest blocks declared `@BeforeRoute` and `@AfterRoute`, or null.
extern ScanDir* BeforeRouteScanDir;
extern ScanDir* AfterRouteScanDir;

/// The base name of a `ScanDir:` header, read right after it: makes the
/// block's base and attaches it for scanning (the block is not in the block
/// list yet). 0, or -1 after ConfigError.
int HandleScanDirBase(ScanDir* block, const char* name);
/// Appends a block whose header is complete (the list takes it) and makes
/// it the current block, and the before- or after-routing block if marked.
void AddScanDir(ScanDir* block, SpecialBlock special);
/// Destroys every block and forgets the current and special blocks.
void ReleaseScanDirs();

#endif  // MOLVEX_PROCESS_SCAN_DIR_H_
