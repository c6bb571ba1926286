// Molvex: netmail tracker and router for FidoNet-technology networks.
// Scanning packets as the program does: the configuration read (one
// `ScanDir: "#dir"` block with a mask no message matches) and the run over
// the block, every message read through PKTBASE into a Message and
// compared with the mask, against a floor that only reads every packet
// file whole. The mask names a sender, so the scan passes over each
// message on its names without decoding its text; a second scan, whose
// mask asks an address, shows what every message read whole costs. Two
// parts of the scan are shown alone, so the gap decomposes: the reader
// (views into its buffer, no Message) and the reader with the conversion
// to Message. The corpus is the *.MSG corpus of the other scan
// benchmark packed 100 messages to a packet. Times are the process's CPU
// time, the ratio the median of paired rounds, as in the *.MSG scan
// benchmark.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bases/msg_format.h"
#include "bases/pkt_format.h"
#include "bases/pkt_message.h"
#include "bases/pkt_reader.h"
#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/log.h"
#include "message/message.h"
#include "msg_corpus.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "process/scan_dir.h"
#include "scan_floor.h"

namespace {

constexpr int kRounds = 9;
constexpr uint32_t kPerPacket = 100;

using bench::Clock;
using bench::Figures;

// Packets 1.pkt ... of n messages in all; the total of their sizes.
uint64_t GeneratePackets(const std::string& dir, uint32_t n, uint64_t seed,
                         std::vector<std::string>* paths) {
  std::filesystem::create_directories(dir);
  bench::Rng r(seed);
  PacketHeader header = MakePacketHeader(FtnAddress(2, 450, 1, 0),
                                         FtnAddress(2, 450, 2, 0), "", platform::Now());
  Message m;
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; i += kPerPacket) {
    std::string bytes;
    header.EncodeTo(&bytes);
    for (uint32_t k = i; k < n && k < i + kPerPacket; ++k) {
      DecodeMsgFile(bench::MakeMsgFile(r, k + 1), MessageOptions(), &m);
      AppendPackedMessage(m, MessageOptions(), &bytes);
    }
    PutPacketEnd(&bytes);
    std::string path = dir + "/" + std::to_string(paths->size() + 1) + ".pkt";
    platform::WriteFileAtomic(path.c_str(), bytes.data(), bytes.size());
    paths->push_back(path);
    total += bytes.size();
  }
  return total;
}

Figures Floor(const std::vector<std::string>& paths) {
  Figures f;
  std::string buf;
  bench::ResetPeak();
  Clock start;
  for (const std::string& p : paths) {
    bool opened;
    platform::ReadFileInto(p.c_str(), &buf, &opened, 1u << 30);
    f.bytes += buf.size();
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = bench::PeakKib();
  return f;
}

// The reader over every packet, with or without the conversion.
Figures Parts(const std::vector<std::string>& paths, bool convert) {
  Figures f;
  platform::FileSystem& fs = platform::HostFileSystem();
  bench::ResetPeak();
  Clock start;
  {
    PackedView packed;
    Message m;
    PacketHeader h;
    for (const std::string& p : paths) {
      std::unique_ptr<platform::File> file;
      if (fs.Open(p, platform::OpenMode::kRead, &file) != 0) continue;
      PacketReader reader(*file);
      if (!reader.ReadHeader(&h) || !h.KnownFormat()) continue;
      while (reader.Read(&packed)) {
        ++f.messages;
        if (convert) {
          MessageFromPacked(packed, MessageOptions(), &m);
          f.bytes += m.body.size();
        } else {
          f.bytes += packed.text.size();
        }
      }
    }
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = bench::PeakKib();
  return f;
}

// The program's scan: the configuration read and the run over its block.
// The mask matches no message, so every message is looked at and none is
// touched: by default it names a sender no message has; `mask` replaces it.
Figures Program(const std::string& dir, uint32_t n,
                const char* mask = "Mask: \"Nobody Here\" * * * * *\n") {
  Figures f;
  const std::string config =
      "Address: 2:450/1\n"
      "ScanDir: \"#" + dir + "\"\n" + mask +
      "Action: Delete\n";
  bench::ResetPeak();
  Clock start;
  {
    RunConfig run;
    ConfigReader reader(&run);
    if (reader.ReadText("bench.cfg", config) != 0) {
      printf("  !! the configuration was refused\n");
      return f;
    }
    run.Finish();
    RunContext ctx = run.Context();
    if (RunAllScanDirs(run.blocks, ctx) != BlockResult::kGoOn) printf("  !! the run stopped\n");
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = bench::PeakKib();
  f.messages = n;
  return f;
}

void Run(uint32_t n) {
  std::string dir = (std::filesystem::temp_directory_path() /
                     ("molvex-pkt-bench-" + std::to_string(n) + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                        .string();
  std::vector<std::string> paths;
  uint64_t total = GeneratePackets(dir, n, 20261216, &paths);
  Floor(paths);  // warms the page cache
  Figures floor, scan, raw, converted, whole;
  std::vector<double> ratios, rawRatios, convertRatios, wholeRatios;
  for (int round = 0; round < kRounds; ++round) {
    Figures f = Floor(paths), s = Program(dir, n), w = Parts(paths, false),
            c = Parts(paths, true),
            a = Program(dir, n, "Mask: * 9:9999/9999 * * * *\n");
    ratios.push_back(s.seconds / f.seconds);
    wholeRatios.push_back(a.seconds / f.seconds);
    if (a.seconds < whole.seconds) whole = a;
    rawRatios.push_back(w.seconds / f.seconds);
    convertRatios.push_back(c.seconds / f.seconds);
    if (f.seconds < floor.seconds) floor = f;
    if (s.seconds < scan.seconds) scan = s;
    if (w.seconds < raw.seconds) raw = w;
    if (c.seconds < converted.seconds) converted = c;
  }
  // Nothing matched, so nothing may have changed.
  Figures after = Parts(paths, false);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (after.messages != n) printf("  !! %u of %u messages left after the scans\n", after.messages, n);
  printf("N=%-6u in %zu packets, %5.1f MB: scan %6.3f s CPU (%5.2f us/msg, wall %6.3f s), "
         "floor %6.3f s CPU (%5.2f us/msg); ratio %.2f (target <= 1.30; median of %d "
         "paired rounds); of it the reader alone %.2f, reader and conversion to Message "
         "%.2f; peak RSS scan %.1f MB, floor %.1f MB\n"
         "  with an address mask, every message read whole: scan %6.3f s CPU, ratio %.2f\n",
         n, paths.size(), total / 1e6, scan.seconds, scan.seconds * 1e6 / n, scan.wall,
         floor.seconds, floor.seconds * 1e6 / n, bench::MedianRatio(ratios), kRounds,
         bench::MedianRatio(rawRatios), bench::MedianRatio(convertRatios),
         scan.peakKib / 1024.0, floor.peakKib / 1024.0, whole.seconds,
         bench::MedianRatio(wholeRatios));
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
  return 0;
}
