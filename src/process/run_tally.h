// Molvex: netmail tracker and router for FidoNet-technology networks.
// RunTally: what a run did to the messages it scanned, counted as it goes
// and told in one summary line at its end.
#ifndef MOLVEX_PROCESS_RUN_TALLY_H_
#define MOLVEX_PROCESS_RUN_TALLY_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// What became of the message being processed, for the run's summary:
/// the action that took it out of its base, or kept there.
enum class MessageFate : uint8_t { kKept, kRouted, kMoved, kDeleted };

/// What a run did, for the summary line at its end.
struct RunTally {
  /// Messages the scan looked at: routed + moved + deleted + kept + bad.
  uint64_t scanned = 0;
  uint64_t routed = 0;
  uint64_t moved = 0;
  uint64_t deleted = 0;
  uint64_t kept = 0;
  /// Messages that could not be read (the `BadMessages:` treatment).
  uint64_t bad = 0;
  /// Every action carried out, by its configuration name, in the order
  /// first seen.
  std::vector<std::pair<const char*, uint64_t>> actions;

  /// One message scanned, and what became of it.
  void Count(MessageFate fate);
  /// One message scanned that could not be read.
  void CountBad() {
    ++scanned;
    ++bad;
  }
  void CountAction(const char* name);
  /// "Scanned 412, routed 397, moved 3, deleted 0, kept 12, bad 0", then
  /// "; actions: Route 400, Copy 5" when any action ran.
  std::string Summary() const;
};

#endif  // MOLVEX_PROCESS_RUN_TALLY_H_
