// Molvex: netmail tracker and router for FidoNet-technology networks.
// ScanDir: one scan block of the configuration (a base, when and whether it
// is scanned, and the per-block values that win over the global settings),
// and the program's list of blocks in configuration order.
#ifndef MOLVEX_PROCESS_SCAN_DIR_H_
#define MOLVEX_PROCESS_SCAN_DIR_H_

#include <cstdint>
#include <string>

#include "core/list.h"
#include "process/mask_group.h"
#include "process/time_slot.h"

struct ScanDir {
  /// The block's masks and actions, in configuration order.
  List<MaskGroup> groups;
  /// When the block may run; empty means always.
  List<TimeSlot> Times;
  int Renumber = 0;
  int Unpack = 0;
  int Fresh = 0;
  /// Per-block values of MaxAge:, MaxAttachSize:, LoopStr: and FileInbound:;
  /// 0 or empty when not set, and then the global value applies.
  int32_t MaxAge = 0;
  int32_t MaxAttachSize = 0;
  std::string LoopStr;
  /// The header's `Flag` file; empty when none.
  std::string FlagFile;
  /// Ends in a separator when set.
  std::string FileInbound;
  std::string ScriptBefore;
  std::string ScriptAfter;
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

/// Appends a block whose header is complete (the list takes it) and makes
/// it the current block, and the before- or after-routing block if marked.
void AddScanDir(ScanDir* block, SpecialBlock special);
/// Destroys every block and forgets the current and special blocks.
void ReleaseScanDirs();

#endif  // MOLVEX_PROCESS_SCAN_DIR_H_
