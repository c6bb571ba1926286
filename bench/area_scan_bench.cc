// Molvex: netmail tracker and router for FidoNet-technology networks.
// Scanning a Squish and a JAM area as the program does: the configuration
// read (one `ScanDir: "$area"` or `"@area"` block with a mask no message
// matches) and the run over the block, every message read through SQUISH
// into a Message and compared with the mask, against a floor that only
// reads the area's files whole. Two parts of the scan are shown alone, so
// the gap decomposes: the area kit reading every message (header, control
// lines, text) and the base reading them into Messages. The corpus is the
// *.MSG corpus of the other scan benchmarks, written into each area through
// the base. Times are the process's CPU time, the ratio the median of
// paired rounds, as in the other scan benchmarks. Two more scans show the
// masks sysops write most: one asking an address, which the scan judges on
// the stored header and the leading control lines without splitting the
// text, and one asking the body text, for which every text is split.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "bases/msg_format.h"
#include "bases/squish_base.h"
#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/log.h"
#include "message/message.h"
#include "msg_corpus.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/memory_file_system.h"
#include "process/scan_dir.h"
#include "scan_floor.h"
#include "scan_program.h"

namespace {

constexpr int kRounds = 9;

using bench::Clock;
using bench::Figures;

struct Kind {
  char prefix;
  const char* name;
  std::vector<const char*> extensions;
};

const Kind kSquish{'$', "Squish", {".sqd", ".sqi"}};
const Kind kJam{'@', "JAM", {".jhr", ".jdt", ".jdx"}};

// n messages written through the base into an area in memory (where syncs
// cost nothing), then its files copied to `path` on disk; their total size.
uint64_t GenerateArea(const Kind& kind, const std::string& path, uint32_t n, uint64_t seed,
                      std::vector<std::string>* files) {
  platform::MemoryFileSystem mem;
  mem.AddDirectory("area");
  BaseOptions opts;
  opts.fs = &mem;
  opts.createMissingBase = true;
  SQUISH base(kind.prefix, opts);
  if (!base.Set((std::string(1, kind.prefix) + "area/net").c_str(), BaseUse::kStore) ||
      base.Open() != 1) {
    printf("  !! the %s area could not be made\n", kind.name);
    return 0;
  }
  bench::Rng r(seed);
  Message m;
  for (uint32_t i = 0; i < n; ++i) {
    DecodeMsgFile(bench::MakeMsgFile(r, i + 1), MessageOptions(), &m);
    base.WriteNewMsg(&m);
  }
  base.Close();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  uint64_t total = 0;
  for (const char* ext : kind.extensions) {
    const std::string bytes = mem.Content(std::string("area/net") + ext);
    const std::string file = path + ext;
    platform::WriteFileAtomic(platform::HostFileSystem(), file.c_str(), bytes.data(), bytes.size());
    files->push_back(file);
    total += bytes.size();
  }
  return total;
}

Figures Floor(const std::vector<std::string>& files) {
  Figures f;
  std::string buf;
  bench::ResetPeak();
  Clock start;
  for (const std::string& p : files) {
    bool opened;
    platform::ReadFileInto(platform::HostFileSystem(), p.c_str(), &buf, &opened, 1u << 30);
    f.bytes += buf.size();
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = bench::PeakKib();
  return f;
}

// The kit alone (every message read as header, control lines and text), or
// the base reading every message into a Message.
Figures Parts(const Kind& kind, const std::string& path, bool base) {
  Figures f;
  platform::FileSystem& fs = platform::HostFileSystem();
  bench::ResetPeak();
  Clock start;
  if (base) {
    SQUISH b(kind.prefix);
    Message m;
    if (b.Set((std::string(1, kind.prefix) + path).c_str(), BaseUse::kScan) && b.Open() == 1 &&
        b.Rewind()) {
      do {
        if (b.ReadMsg(&m)) {
          ++f.messages;
          f.bytes += m.body.size();
        }
      } while (b.Next());
    }
  } else {
    std::unique_ptr<MessageArea> area;
    AreaMessage m;
    const AreaKind k = kind.prefix == '$' ? AreaKind::kSquish : AreaKind::kJam;
    if (OpenMessageArea(fs, k, path, AreaOptions(), &area).ok()) {
      const uint32_t high = area->HighestNumber();
      for (uint32_t i = 1; i <= high; ++i) {
        if (!area->Read(i, &m).ok()) continue;
        ++f.messages;
        f.bytes += m.text.size();
      }
    }
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = bench::PeakKib();
  return f;
}

const char kNamesMask[] = "Mask: \"Nobody Here\" * * * * *\n";
const char kAddressMask[] = "Mask: * * * 9:9999/9999 * *\n";
const char kTextMask[] = "BodyMask: \"*nowhere at all*\" * *\n";

// The program's scan: the configuration read and the run over its block.
// The mask matches no message, so every message is read and compared and
// none is touched.
Figures Program(const Kind& kind, const std::string& path, uint32_t n,
                const char* mask = kNamesMask) {
  const std::string config =
      "Address: 2:450/1\n"
      "ScanDir: \"" + std::string(1, kind.prefix) + path + "\"\n" + mask +
      "Action: Delete\n";
  return bench::ScanProgram(config, n);
}

void Run(const Kind& kind, uint32_t n) {
  const std::string dir =
      (std::filesystem::temp_directory_path() /
       ("molvex-area-bench-" + std::to_string(n) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
          .string();
  const std::string path = dir + "/net";
  std::vector<std::string> files;
  const uint64_t total = GenerateArea(kind, path, n, 20261216, &files);
  Floor(files);  // warms the page cache
  Figures floor, scan, kit, base, address, text;
  std::vector<double> ratios, kitRatios, baseRatios;
  bench::Paired addressFloor, textFloor;
  for (int round = 0; round < kRounds; ++round) {
    Figures f = Floor(files), s = Program(kind, path, n), k = Parts(kind, path, false),
            b = Parts(kind, path, true);
    ratios.push_back(s.seconds / f.seconds);
    kitRatios.push_back(k.seconds / f.seconds);
    baseRatios.push_back(b.seconds / f.seconds);
    if (f.seconds < floor.seconds) floor = f;
    if (s.seconds < scan.seconds) scan = s;
    if (k.seconds < kit.seconds) kit = k;
    if (b.seconds < base.seconds) base = b;
    // Each of the other two masks beside a floor of its own.
    Figures af = Floor(files), a = Program(kind, path, n, kAddressMask);
    Figures t = Program(kind, path, n, kTextMask), tf = Floor(files);
    addressFloor.Add(a.seconds, af.seconds);
    textFloor.Add(t.seconds, tf.seconds);
    if (a.seconds < address.seconds) address = a;
    if (t.seconds < text.seconds) text = t;
  }
  // Nothing matched, so nothing may have changed.
  Figures after = Parts(kind, path, false);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (after.messages != n)
    printf("  !! %u of %u messages left after the scans\n", after.messages, n);
  printf("%-6s N=%-6u %5.1f MB: scan %6.3f s CPU (%5.2f us/msg, wall %6.3f s), "
         "floor %6.3f s CPU (%5.2f us/msg); ratio %.2f (target <= 1.5; median of %d "
         "paired rounds); of it the kit alone %.2f, the base reading Messages %.2f; "
         "peak RSS scan %.1f MB, floor %.1f MB\n",
         kind.name, n, total / 1e6, scan.seconds, scan.seconds * 1e6 / n, scan.wall,
         floor.seconds, floor.seconds * 1e6 / n, bench::MedianRatio(ratios), kRounds,
         bench::MedianRatio(kitRatios), bench::MedianRatio(baseRatios),
         scan.peakKib / 1024.0, floor.peakKib / 1024.0);
  printf("  %s address mask %5.2f us/msg: scan/floor %s; target <= 2.0 %s\n", kind.name,
         address.seconds * 1e6 / n, addressFloor.Text().c_str(),
         addressFloor.Median() <= 2.0 ? "met" : "NOT MET");
  printf("  %s text mask    %5.2f us/msg: scan/floor %s; target <= 3.0 %s\n", kind.name,
         text.seconds * 1e6 / n, textFloor.Text().c_str(),
         textFloor.Median() <= 3.0 ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's start-up sets them; the one "Scanning" line per run
  // goes nowhere.
  platform::InitTimeZone();
  TheLog.SetLevel(2);
  TheLog.SetConsole(fopen("/dev/null", "w"));
  const uint32_t n = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 10000;
  printf("uptime load %s\n", bench::LoadAverage().c_str());
  Run(kSquish, n);
  Run(kJam, n);
  return 0;
}
