// Molvex: netmail tracker and router for FidoNet-technology networks.
// RouteQueue: the messages routed since the last commit, packed and kept
// per link, and their commit into the outbound as one group. A message
// synced into its packet on its own costs a sync or two each; a group pays
// two sync waves over the packets it touched and one sync per directory.
// Its originals leave their bases only after that.
#ifndef MOLVEX_OUTBOUND_ROUTE_QUEUE_H_
#define MOLVEX_OUTBOUND_ROUTE_QUEUE_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bases/deferred_removals.h"
#include "core/flavour.h"
#include "core/ftn_address.h"
#include "outbound/outbound.h"

struct RunContext;

class RouteQueue : public PendingCopies {
 public:
  /// What a group holds at most before it is due.
  static constexpr size_t kMaxMessages = 2000;
  static constexpr size_t kMaxBytes = 16u << 20;
  static constexpr std::chrono::seconds kMaxAge{5};

  /// `removals` gets the originals of the messages committed.
  RouteQueue(Outbound& outbound, DeferredRemovals& removals)
      : out_(outbound), removals_(removals) {}
  RouteQueue(const RouteQueue&) = delete;
  RouteQueue& operator=(const RouteQueue&) = delete;

  /// Queues `packed` (a packed message, type word first) for the link and
  /// flavour; `via` and `name` name the link and the message in the log,
  /// `traffic` is its traffic log entry (empty: none). Answers where the
  /// original's path goes (DeferredRemovals::Catch) to be removed once the
  /// message is committed; valid until the next Add.
  std::string* Add(const FtnAddress& link, Flavour flavour, const std::string& via,
                   std::string_view packed, const std::string& name, std::string traffic,
                   RunContext& ctx);

  /// Per link: the flag taken, the messages written behind the closing
  /// word (or into a temporary file), the flag released; one sync wave;
  /// per link under its flag again, the closing word turned (or the new
  /// packet named); a second sync wave and the directories' syncs; then
  /// the traffic log entries and the originals handed to the removals. A
  /// link that fails keeps its messages in their bases.
  int Commit() override;
  bool Empty() const override { return links_.empty(); }
  bool KeepOriginal(const std::string& path) override;
  bool Due() const override;

 private:
  struct Entry {
    std::string name;
    std::string original;
    std::string traffic;
  };
  struct LinkQueue {
    FtnAddress address;
    Flavour flavour = Flavour::kDirect;
    std::string via;
    /// The packed messages, one after another.
    std::string packed;
    std::vector<Entry> entries;
  };
  struct Staged;

  /// Commits every link queued; the failures.
  int CommitLinks();
  /// Logs, for each of the link's messages, that it stays where it is.
  void Failed(const LinkQueue& q, const std::string& what, int err);

  Outbound& out_;
  DeferredRemovals& removals_;
  RunContext* ctx_ = nullptr;
  std::vector<LinkQueue> links_;
  /// By link and flavour: its place in links_.
  std::unordered_map<std::string, size_t> index_;
  size_t messages_ = 0;
  size_t bytes_ = 0;
  std::chrono::steady_clock::time_point since_;
};

#endif  // MOLVEX_OUTBOUND_ROUTE_QUEUE_H_
