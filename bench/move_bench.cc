// Molvex: netmail tracker and router for FidoNet-technology networks.
// What it costs to make a Move durable: each message is read, stored as a
// new file in the target directory (its data synced, then renamed) and
// deleted from the source. The directory sync between the store and the
// delete is what keeps a power loss from leaving the message nowhere; it
// is timed three ways: left out, done before each deletion, and done once
// for the block with the deletions deferred until then, as runs do.
// Wall-clock time: syncs wait for the disk, not the processor. The
// directories live beside the build, on the disk mail would be on.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bases/deferred_removals.h"
#include "bases/msg_dir_base.h"
#include "message/message.h"
#include "msg_corpus.h"
#include "scan_floor.h"

namespace {

constexpr uint32_t kMessages = 400;

enum class Mode { kNoSync, kSyncEach, kSyncBatch };

double MoveAll(const std::string& root, Mode mode) {
  const std::string from = root + "/net", to = root + "/out";
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  bench::GenerateMsgCorpus(from, kMessages, 20261216);
  std::filesystem::create_directories(to);
  MessageOptions opts;
  DeferredRemovals removals(platform::HostFileSystem());
  BaseOptions options;
  options.message = &opts;
  // As a run does it: each Move notes the target for a sync and defers the
  // deletion; the block's end syncs once and deletes.
  if (mode == Mode::kSyncBatch) options.removals = &removals;
  MsgDirBase source(options), target(options);
  if (!source.Set(from.c_str(), BaseUse::kScan) || !target.Set(to.c_str(), BaseUse::kStore))
    return 0;
  Message m;
  bench::Clock start;
  if (!source.Rewind()) return 0;
  do {
    if (!source.ReadMsg(&m) || !target.WriteNewMsg(&m)) continue;
    if (mode != Mode::kNoSync) target.Sync();
    source.DeleteMsg();
  } while (source.Next());
  removals.Flush();
  double seconds = start.WallSeconds();
  std::filesystem::remove_all(root, ec);
  return seconds;
}

}  // namespace

int main() {
  const std::string root =
      (std::filesystem::current_path() /
       ("molvex-move-bench-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
          .string();
  double best[3] = {1e9, 1e9, 1e9};
  for (int round = 0; round < 3; ++round)
    for (int mode = 0; mode < 3; ++mode) {
      double s = MoveAll(root, static_cast<Mode>(mode));
      if (s > 0 && s < best[mode]) best[mode] = s;
    }
  auto perMsg = [](double s) { return s * 1e3 / kMessages; };
  printf("Move of %u messages (wall, best of 3): no directory sync %.3f ms/msg, "
         "sync before each delete %.3f ms/msg (ratio %.2f), one sync per block as "
         "runs do %.3f ms/msg (ratio %.2f)\n",
         kMessages, perMsg(best[0]), perMsg(best[1]), best[1] / best[0], perMsg(best[2]),
         best[2] / best[0]);
  return 0;
}
