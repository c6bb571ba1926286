// Molvex: netmail tracker and router for FidoNet-technology networks.
// RunConfig: everything the configuration read sets up for one run — the
// settings, our addresses, the nodelists, the bad-mail policy, the global
// limits and the scan blocks — and the options values each lower layer is
// handed from it. Start-up owns the one value; tests make their own.
#ifndef MOLVEX_CONFIG_RUN_CONFIG_H_
#define MOLVEX_CONFIG_RUN_CONFIG_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "bases/bad_message.h"
#include "bases/deferred_removals.h"
#include "bases/msg_base.h"
#include "bases/pkt/bad_packet.h"
#include "bases/pkt/pkt_password.h"
#include "config/settings.h"
#include "core/own_addresses.h"
#include "match/block_limits.h"
#include "message/message_options.h"
#include "nodelist/nodelists.h"
#include "outbound/outbound.h"
#include "outbound/outbound_options.h"
#include "outbound/route_queue.h"
#include "platform/file_system.h"
#include "process/run_context.h"
#include "process/scan_dir.h"

struct RunConfig {
  explicit RunConfig(platform::FileSystem& fileSystem)
      : fs(&fileSystem), removals(fileSystem), nodelists(fileSystem) {}
  // Bases and actions keep pointers into it.
  RunConfig(const RunConfig&) = delete;
  RunConfig& operator=(const RunConfig&) = delete;
  /// The bases, closed as they go, must not reach the queue gone before.
  ~RunConfig() { removals.SetPending(nullptr); }

  platform::FileSystem* fs;
  /// `--check`: the configuration is read and checked, and nothing is
  /// created or changed (no log file, no timestamp file, no base).
  bool checkOnly = false;
  /// Deletions of originals waiting for their copies to be durable; the
  /// bases hand theirs in here, so it is made before them.
  DeferredRemovals removals;
  Settings settings;
  OwnAddresses own;
  NodeLists nodelists;
  BadMessagesPolicy badMessages;
  BadPacketsPolicy badPackets;
  /// `Password:` statements.
  PasswordList passwords;
  /// The global `MaxAge:`, `MaxAttachSize:`, `LoopStr:` and `FileInbound:`.
  BlockLimits globalLimits;
  /// Every block, in configuration order.
  std::vector<std::unique_ptr<ScanDir>> blocks;
  /// `TempMail:`, the base `-u` unpacks the outbound into; null when not
  /// given.
  std::unique_ptr<MsgBase> tempMail;
  /// The latest blocks declared `@BeforeRoute` and `@AfterRoute`, or null.
  ScanDir* beforeRoute = nullptr;
  ScanDir* afterRoute = nullptr;
  /// The start of the previous run, from the timestamp file.
  int64_t lastRunTime = 0;

  /// Filled by Finish from the settings.
  MessageOptions message;
  ProcessOptions process;
  OutboundOptions outboundOptions;
  /// The outbound as this run writes it.
  Outbound outbound{&outboundOptions};
  /// The messages routed and not yet committed into `outbound`.
  RouteQueue routes{outbound, removals};

  /// What a base made now is handed (the message options are complete by
  /// the time it reads or writes a message).
  BaseOptions BaseOptionsNow() const;
  /// Works out what depends on the whole configuration: the options of
  /// each layer, the blocks' limits, the nodelist lookup settings.
  /// `ForceINTL` turns `UseOwnZone` on. Run once after the read.
  void Finish();
  /// The context of the scan.
  RunContext Context();
};

#endif  // MOLVEX_CONFIG_RUN_CONFIG_H_
