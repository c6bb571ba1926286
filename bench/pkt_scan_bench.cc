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
// to Message. A third figure bounds what any reader can reach: the floor
// plus finding where each packed message ends, which has no length field,
// so that its date, names, subject and whole text must be searched for
// their NULs. The corpus is the *.MSG corpus of the other scan
// benchmark packed 100 messages to a packet. Times are the process's CPU
// time, the ratio the median of paired rounds, as in the *.MSG scan
// benchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bases/msg_format.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_message.h"
#include "bases/pkt/pkt_reader.h"
#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/log.h"
#include "message/message.h"
#include "msg_corpus.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/file_ops.h"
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
    platform::WriteFileAtomic(platform::HostFileSystem(), path.c_str(), bytes.data(), bytes.size());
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
    platform::ReadFileInto(platform::HostFileSystem(), p.c_str(), &buf, &opened, 1u << 30);
    f.bytes += buf.size();
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = bench::PeakKib();
  return f;
}

// The least that reading packed messages costs: the packets' bytes read,
// and each message's end found, from NUL to NUL (the type word and the
// fixed words skipped, then the NULs of the date, the names, the subject
// and the text). `blocks` reads each packet in blocks of the reader's size
// and searches each block as it arrives, while it is still in the cache;
// else the search walks each packet after reading it whole, as the floor
// does.
Figures FloorAndEnds(const std::vector<std::string>& paths, bool blocks) {
  constexpr size_t kBlock = PacketReader::kBlockSize;
  constexpr int kTexts = 5;
  Figures f;
  std::string buf;
  std::unique_ptr<char[]> block(new char[kBlock]);
  platform::FileSystem& fs = platform::HostFileSystem();
  bench::ResetPeak();
  Clock start;
  for (const std::string& p : paths) {
    // Where a walk stands: bytes still to skip before the next NUL search
    // (a type word 2 and the fixed words), and the NULs still to find.
    size_t skip = pktfmt::kHeaderSize + 2 + pktfmt::kMsgWordsSize;
    int texts = kTexts;
    uint8_t typeLow = 0;
    bool ended = false;
    // One block of bytes walked; false at the closing word.
    auto walk = [&](const char* at, const char* end) {
      while (at < end) {
        if (skip > 0) {
          // The type word is the first two of the bytes skipped.
          const size_t k = std::min(skip, static_cast<size_t>(end - at));
          const size_t typeAt = 2 + pktfmt::kMsgWordsSize;
          for (size_t i = 0; i < k; ++i)
            if (skip - i == typeAt) typeLow = static_cast<uint8_t>(at[i]);
            else if (skip - i == typeAt - 1 && (typeLow != 2 || at[i] != 0)) return false;
          at += k;
          skip -= k;
          continue;
        }
        const void* nul = memchr(at, 0, static_cast<size_t>(end - at));
        if (!nul) return true;
        at = static_cast<const char*>(nul) + 1;
        if (--texts == 0) {
          ++f.messages;
          texts = kTexts;
          skip = 2 + pktfmt::kMsgWordsSize;
        }
      }
      return true;
    };
    if (blocks) {
      std::unique_ptr<platform::File> file;
      if (fs.Open(p, platform::OpenMode::kRead, &file) != 0) continue;
      uint64_t offset = 0;
      size_t got = 0;
      while (!ended && file->ReadAt(offset, block.get(), kBlock, &got) == 0 && got > 0) {
        f.bytes += got;
        offset += got;
        ended = !walk(block.get(), block.get() + got);
      }
    } else {
      bool opened;
      platform::ReadFileInto(platform::HostFileSystem(), p.c_str(), &buf, &opened, 1u << 30);
      f.bytes += buf.size();
      walk(buf.data(), buf.data() + buf.size());
    }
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
    RunConfig run(platform::HostFileSystem());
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
  Figures floor, scan, raw, converted, whole, ends;
  std::vector<double> ratios, rawRatios, convertRatios, wholeRatios, endsRatios,
      wholeEndsRatios;
  for (int round = 0; round < kRounds; ++round) {
    Figures f = Floor(paths), s = Program(dir, n), e = FloorAndEnds(paths, true),
            we = FloorAndEnds(paths, false), w = Parts(paths, false),
            c = Parts(paths, true),
            a = Program(dir, n, "Mask: * 9:9999/9999 * * * *\n");
    if (e.messages != n || we.messages != n)
      printf("  !! the walks from NUL to NUL found %u and %u messages\n", e.messages,
             we.messages);
    endsRatios.push_back(e.seconds / f.seconds);
    wholeEndsRatios.push_back(we.seconds / f.seconds);
    if (e.seconds < ends.seconds) ends = e;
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
         "  reading and finding each message's end (its NULs), block by block as read: "
         "%6.3f s CPU (%5.2f us/msg), ratio %.2f, the least a reader reaches beside the "
         "target 1.30 (the floor's whole files walked after reading: %.2f)\n"
         "  with an address mask, every message read whole: scan %6.3f s CPU, ratio %.2f\n",
         n, paths.size(), total / 1e6, scan.seconds, scan.seconds * 1e6 / n, scan.wall,
         floor.seconds, floor.seconds * 1e6 / n, bench::MedianRatio(ratios), kRounds,
         bench::MedianRatio(rawRatios), bench::MedianRatio(convertRatios),
         scan.peakKib / 1024.0, floor.peakKib / 1024.0, ends.seconds, ends.seconds * 1e6 / n,
         bench::MedianRatio(endsRatios), bench::MedianRatio(wholeEndsRatios), whole.seconds,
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
