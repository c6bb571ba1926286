// Molvex: netmail tracker and router for FidoNet-technology networks.
// Scanning a netmail directory: every message read through MsgDirBase
// (Rewind, ReadMsg, Next) against a floor that only opens and reads every
// file with the leanest calls there are. Both run on a warm page cache,
// best of several alternating rounds; times are the process's CPU time
// (user and system), which a busy shared machine disturbs less than the
// clock on the wall (shown too). The ratio is the median of the rounds'
// own ratios. Peak memory is the process's resident high-water mark, reset
// before each scan. A second figure is the program's scan with a mask
// asking an address (the configuration read and the run over the block;
// no message matches), which judges every message on its header and the
// leading control lines of its text, beside the same floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/log.h"
#include "msg_corpus.h"
#include "scan_floor.h"
#include "scan_program.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "process/scan_dir.h"

namespace {

constexpr int kRounds = 9;

using bench::Clock;
using bench::Figures;
using bench::Floor;

// Listing the directory, which the floor (knowing the names) never does
// and every scan must: shown so that the gap between the two decomposes.
double ListingSeconds(const std::string& dir) {
  Clock start;
  platform::HostFileSystem().ForEachName(dir.c_str(), [](const char*) {});
  return start.CpuSeconds();
}

// The program's scan of the directory with one address mask.
Figures AddressScan(const std::string& dir, uint32_t n) {
  const std::string config = "Address: 2:450/1\nScanDir: \"" + dir +
                             "\"\nMask: * * * 9:9999/9999 * *\nAction: Delete\n";
  return bench::ScanProgram(config, n);
}

void Run(uint32_t n) {
  std::string dir = (std::filesystem::temp_directory_path() /
                     ("molvex-bench-" + std::to_string(n) + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                        .string();
  uint64_t total = bench::GenerateMsgCorpus(dir, n, 20261216);
  Floor(dir, n);  // warms the page cache
  // Rounds alternate, so a busy moment of the machine hits both alike.
  Figures floor, scan, address;
  std::vector<double> ratios;
  bench::Paired addressFloor;
  double listing = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    listing = std::min(listing, ListingSeconds(dir));
    Figures f = Floor(dir, n), s = bench::ReadThroughBase(dir);
    ratios.push_back(s.seconds / f.seconds);
    if (f.seconds < floor.seconds) floor = f;
    if (s.seconds < scan.seconds) scan = s;
    Figures a = AddressScan(dir, n), af = Floor(dir, n);
    addressFloor.Add(a.seconds, af.seconds);
    if (a.seconds < address.seconds) address = a;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (scan.messages != n) printf("  !! read %u of %u messages\n", scan.messages, n);
  printf("N=%-6u corpus %5.1f MB: scan %6.3f s CPU (%5.2f us/msg, wall %6.3f s), "
         "floor %6.3f s CPU (%5.2f us/msg, wall %6.3f s), ratio %.2f (target <= 1.30; "
         "median of %d paired rounds, best times give %.2f); "
         "listing the directory %5.2f us/msg; peak RSS scan %.1f MB, floor %.1f MB\n",
         n, total / 1e6, scan.seconds, scan.seconds * 1e6 / n, scan.wall, floor.seconds,
         floor.seconds * 1e6 / n, floor.wall, bench::MedianRatio(ratios), kRounds,
         scan.seconds / floor.seconds, listing * 1e6 / n, scan.peakKib / 1024.0,
         floor.peakKib / 1024.0);
  printf("  the program's scan with an address mask %5.2f us/msg: scan/floor %s; "
         "target <= 1.30 %s; uptime load %s\n",
         address.seconds * 1e6 / n, addressFloor.Text().c_str(),
         addressFloor.Median() <= 1.30 ? "met" : "NOT MET", bench::LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's start-up sets them; the one "Scanning" line per run
  // goes nowhere.
  platform::InitTimeZone();
  TheLog.SetLevel(2);
  TheLog.SetConsole(fopen("/dev/null", "w"));
  if (argc > 1) {
    Run(static_cast<uint32_t>(std::stoul(argv[1])));
    return 0;
  }
  Run(10000);
  Run(100000);
  return 0;
}
