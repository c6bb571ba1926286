// Molvex: netmail tracker and router for FidoNet-technology networks.
// RunContext: what the scan loop and the actions are handed from start-up:
// the few settings they read, the run's shared values (our addresses, the
// nodelists, the bad-message policy) and the file system. Nothing in the
// scan reads a setting any other way.
#ifndef MOLVEX_PROCESS_RUN_CONTEXT_H_
#define MOLVEX_PROCESS_RUN_CONTEXT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "match/block_limits.h"
#include "message/message_options.h"
#include "platform/file_system.h"
#include "process/run_tally.h"

class DeferredRemovals;
class MsgBase;
class NodeLists;
class Outbound;
class OwnAddresses;
class RouteQueue;
struct BadMessagesPolicy;

/// The settings the scan and its actions read.
struct ProcessOptions {
  /// `SetViaAlways`: our Via line also on copy, move and rewrite.
  bool setViaAlways = false;
  /// Cleared by `NoLogIgnore`.
  bool logIgnore = true;
  /// `SkipHiddenFiles`.
  bool skipHiddenFiles = false;
  /// `SysopName:`, `Origin:`, `Tearline:` (empty when not given).
  std::string sysopName;
  std::string origin;
  std::string tearline;
};

struct RunContext {
  const ProcessOptions* options = nullptr;
  const MessageOptions* message = nullptr;
  const OwnAddresses* own = nullptr;
  const NodeLists* nodelists = nullptr;
  /// The global MaxAge:, MaxAttachSize:, LoopStr: and FileInbound:, for
  /// the texts that belong to no block (Display, Call, Rewrite subjects).
  const BlockLimits* globalLimits = nullptr;
  BadMessagesPolicy* badMessages = nullptr;
  platform::FileSystem* fs = &platform::HostFileSystem();
  /// The start of the previous run (timestamp file); 0 when unknown or
  /// when `-t` asks for every timed block.
  int64_t lastRunTime = 0;
  /// The mailer's outbound for Route and Poll; null without `Outbound:`.
  Outbound* outbound = nullptr;
  /// Unpacks the outbound into the base (a block's `Unpack`), the
  /// attached files resolved with the block's limits; false after logging
  /// why. Empty when the run cannot unpack.
  std::function<bool(RunContext& ctx, MsgBase* target, const BlockLimits* limits)> unpack;

  /// Deletions waiting for the copies to be durable, carried out at the
  /// end of each block; null when deletions are done at once.
  DeferredRemovals* removals = nullptr;
  /// Where Route queues the messages it packs, committed as a group before
  /// any original leaves its base (through `removals`); null: each message
  /// is written and synced into its packet at once.
  RouteQueue* routes = nullptr;

  /// Writes of mail or files that failed with a system error (no space, an
  /// I/O error, no permission) during the run; any makes its exit status
  /// 255, so cron reports it.
  int systemWriteErrors = 0;

  /// Asked between messages and between blocks: true once the run was
  /// asked to stop (a signal). The message in hand is finished, the rest
  /// left for the next run. Empty: never.
  std::function<bool()> stopRequested;
  bool Stopping() const { return stopRequested && stopRequested(); }

  /// What the run did so far, and what became of the message in hand (the
  /// actions that take a message out of its base say so).
  RunTally tally;
  MessageFate fate = MessageFate::kKept;
};

#endif  // MOLVEX_PROCESS_RUN_CONTEXT_H_
