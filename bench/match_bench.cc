// Molvex: netmail tracker and router for FidoNet-technology networks.
// Matching: a block scanned as the program scans it (configuration read,
// then the run over the blocks, at LogLevel: 2) with one mask that never
// matches, and with a block of 200 header masks (names, address masks,
// subject patterns, flags) that no message of the corpus matches, so every
// message is compared with all of them. Each beside the scan floor (opening
// and reading every file) and the base alone (every message read through
// MsgDirBase, as the scan benchmark does), so that what the masks cost
// shows apart from what reading costs; CPU time on a warm page cache, over
// alternating rounds: ratios are the medians of each round's own ratios.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/log.h"
#include "msg_corpus.h"
#include "platform/clock.h"
#include "process/scan_dir.h"
#include "scan_floor.h"

namespace {

constexpr int kRounds = 7;

std::string Header(const std::string& work, const std::string& dir) {
  return "LogFile: \"" + work + "/bench.log\"\n"
         "LogLevel: 2\n"
         "Address: 2:5020/9999\n"
         "NoLogIgnore\n"
         "LoopStr: \"2:5020/9999\"\n"
         "ScanDir: \"" + dir + "\"\n";
}

// Its recipient is an address no message has.
std::string OneMask(const std::string& work, const std::string& dir) {
  return Header(work, dir) + "Mask: * * * 9:9999/9999 * *\nAction: Ignore\n";
}

// 200 groups of one mask and one action each, in five kinds that fail at
// different depths: the recipient's address, the sender's name, a subject
// searched for a word, the recipient's name after the addresses, the
// attribute flags (with a loop count).
std::string ManyMasks(const std::string& work, const std::string& dir) {
  std::string c = Header(work, dir);
  for (int i = 0; i < 200; ++i) {
    std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: c += "Mask: * * * 9:" + n + "/* * *\n"; break;
      case 1: c += "Mask: \"Nobody " + n + "*\" * * * * *\n"; break;
      case 2: c += "Mask: * !1:*/*.* * * \"~zz" + n + "\" *\n"; break;
      case 3: c += "Mask: * * \"!*\" 2:*/*.* \"Re: *\" *\n"; break;
      default: c += "Mask: * * * * * +c-p " + std::to_string(1 + i % 7) + "\n"; break;
    }
    c += "Action: Ignore\n";
  }
  return c;
}

// Reads the configuration, then times the run over every block.
bench::Figures Scan(const std::string& work, const std::string& config) {
  const std::string cfg = work + "/bench.cfg";
  FILE* f = fopen(cfg.c_str(), "w");
  if (!f) exit(1);
  fputs(config.c_str(), f);
  fclose(f);
  TheLog.Close();
  RunConfig run(platform::HostFileSystem());
  ConfigReader reader(&run);
  if (reader.ReadFile(cfg) != 0) {
    fprintf(stderr, "the configuration was refused\n");
    exit(1);
  }
  run.Finish();
  RunContext ctx = run.Context();
  bench::Figures s;
  bench::Clock start;
  RunAllScanDirs(run.blocks, ctx);
  s.seconds = start.CpuSeconds();
  s.wall = start.WallSeconds();
  TheLog.Close();
  return s;
}

void Run(const std::string& work, uint32_t n) {
  const std::string dir = work + "/net" + std::to_string(n);
  bench::GenerateMsgCorpus(dir, n, 20261216);
  const std::string one = OneMask(work, dir), many = ManyMasks(work, dir);
  bench::Floor(dir, n);  // warms the page cache
  bench::Figures floor, alone, oneMask, manyMasks;
  // Ratios of each round's own figures: the machine's busy moments hit the
  // sides of one round alike.
  std::vector<double> aloneRatio, oneRatio, manyRatio, manyFloorRatio;
  for (int round = 0; round < kRounds; ++round) {
    bench::Figures f = bench::Floor(dir, n);
    bench::Figures r = bench::ReadThroughBase(dir);
    bench::Figures a = Scan(work, one);
    bench::Figures b = Scan(work, many);
    aloneRatio.push_back(r.seconds / f.seconds);
    oneRatio.push_back(a.seconds / f.seconds);
    manyRatio.push_back(b.seconds / a.seconds);
    manyFloorRatio.push_back(b.seconds / f.seconds);
    if (f.seconds < floor.seconds) floor = f;
    if (r.seconds < alone.seconds) alone = r;
    if (a.seconds < oneMask.seconds) oneMask = a;
    if (b.seconds < manyMasks.seconds) manyMasks = b;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  printf("N=%-6u floor %6.3f s (%5.2f us/msg); base alone %.2f x floor; "
         "one mask %6.3f s (%5.2f us/msg), "
         "%.2f x floor (target <= 1.50); 200 masks %6.3f s (%5.2f us/msg), "
         "%.2f x one mask (target <= 2.00), %.2f x floor "
         "[ratios: medians of %d paired rounds; best times give %.2f, %.2f, %.2f]\n",
         n, floor.seconds, floor.seconds * 1e6 / n, bench::MedianRatio(aloneRatio),
         oneMask.seconds, oneMask.seconds * 1e6 / n, bench::MedianRatio(oneRatio),
         manyMasks.seconds, manyMasks.seconds * 1e6 / n, bench::MedianRatio(manyRatio),
         bench::MedianRatio(manyFloorRatio), kRounds, alone.seconds / floor.seconds,
         oneMask.seconds / floor.seconds, manyMasks.seconds / oneMask.seconds);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitTimeZone();  // as the program's start-up does
  // The scan's one console line per run would drown the figures.
  static FILE* sink = fopen("/dev/null", "w");
  TheLog.SetConsole(sink);
  const std::string work =
      (std::filesystem::temp_directory_path() /
       ("molvex-match-bench-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
          .string();
  std::filesystem::create_directories(work);
  if (argc > 1) {
    Run(work, static_cast<uint32_t>(std::stoul(argv[1])));
  } else {
    Run(work, 10000);
    Run(work, 100000);
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
