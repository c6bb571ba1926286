// Molvex: netmail tracker and router for FidoNet-technology networks.
// ScanDir: one scan block of the configuration (a base, when and whether it
// is scanned, the per-block values that win over the global settings, and
// its mask groups), and the scan of one block.
#ifndef MOLVEX_PROCESS_SCAN_DIR_H_
#define MOLVEX_PROCESS_SCAN_DIR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bases/msg_base.h"
#include "match/block_limits.h"
#include "match/mask_base.h"
#include "process/mask_group.h"
#include "process/run_context.h"
#include "process/time_slot.h"

class HeaderRefusal;
struct HeaderFields;
struct Message;

/// How the scan of a block ended.
enum class BlockResult {
  /// Go on with the next block.
  kGoOn,
  /// The run was asked to stop, a script said so, or the base could not be
  /// opened: the run stops.
  kStop,
  /// A bad message under `BadMessages: Exit`, or a base that gave up (a
  /// bad packet under `BadPackets: Exit`): the run ends with status -1.
  kExit,
  /// An action, the unpacking or the renumbering failed: the run stops and
  /// ends with status -1, so that cron sees the mail left unhandled.
  kFailed,
};

struct ScanDir {
  /// The block's masks and actions, in configuration order.
  std::vector<MaskGroup> groups;
  /// When the block may run; empty means always.
  std::vector<TimeSlot> Times;
  /// The scanned base. A scan block owns it (ownedBase); the `@BeforeRoute`
  /// and `@AfterRoute` blocks have none and borrow one only while
  /// DoWithRoute runs.
  MsgBase* Base = nullptr;
  std::unique_ptr<MsgBase> ownedBase;
  int Renumber = 0;
  int Unpack = 0;
  int Fresh = 0;
  /// The block's own MaxAge:, MaxAttachSize:, LoopStr: and FileInbound:; 0
  /// or empty when the block does not set them.
  BlockLimits own;
  /// What is in force for the block: its own values over the global ones.
  /// Filled once the configuration has been read.
  BlockLimits limits;
  /// The header's `Flag` file; empty when none. "!name": scan while the
  /// file is absent; "#name": scan while it exists, and delete it after a
  /// scan that found messages; "name": scan while it exists.
  std::string FlagFile;
  std::string ScriptBefore;
  std::string ScriptAfter;

  /// Gives the block its base.
  void SetBase(std::unique_ptr<MsgBase> base) {
    ownedBase = std::move(base);
    Base = ownedBase.get();
  }

  /// Scans the block once: every message is read and handed to the mask
  /// groups.
  BlockResult Run(RunContext& ctx);
  /// Matches one message against the groups in order and carries out the
  /// actions of those that match; false when an action failed.
  bool ProcessMessage(RunContext& ctx, MsgBase* base, Message* message);
  /// The same with the block's match context made already.
  bool ProcessMessage(RunContext& ctx, const MatchContext& matching,
                      MsgBase* base, Message* message);
  /// Processes one message being routed with this `@BeforeRoute` or
  /// `@AfterRoute` block, `base` lent for the call; false when an action
  /// failed or the block is already busy with a message.
  bool DoWithRoute(RunContext& ctx, MsgBase* base, Message* message);
  /// Describes the block in the log (level 105, the detail of LogLevel: 5;
  /// `--check` lists at the default level).
  void Print(uint32_t level = 105) const;
  /// The flag-file condition of the header.
  bool FlagFileAllows(platform::FileSystem& fs) const;
  /// What the block's masks ask besides the message.
  MatchContext Matching(const RunContext& ctx) const;

 private:
  // The steps of Run. Those that may end the scan return how it ends, or
  // nothing to go on.
  bool UnpackInto(RunContext& ctx, const std::string& name);
  std::optional<BlockResult> ScanMessages(RunContext& ctx);
  std::optional<BlockResult> ScanOne(RunContext& ctx, const MatchContext& matching,
                                     const HeaderRefusal& refusal, Message* message,
                                     HeaderFields* header);
  std::optional<BlockResult> Unreadable(RunContext& ctx);
  std::optional<BlockResult> FinishScan(RunContext& ctx, const std::string& name);
};

/// Runs every block in order; stops at the first that does not go on.
/// After each block the deletions it deferred are carried out.
BlockResult RunAllScanDirs(const std::vector<std::unique_ptr<ScanDir>>& blocks, RunContext& ctx);
/// Syncs the directories that received copies and deletes the originals
/// waiting for that; failures count as system write errors of the run.
void FlushRemovals(RunContext& ctx);
/// Lists every block into the log (level 105 unless told otherwise).
void PrintAllScanDirs(const std::vector<std::unique_ptr<ScanDir>>& blocks, uint32_t level = 105);

#endif  // MOLVEX_PROCESS_SCAN_DIR_H_
