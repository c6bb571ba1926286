// Molvex: netmail tracker and router for FidoNet-technology networks.
// Scanning packets as the program does: the configuration read (one
// `ScanDir: "#dir"` block with a mask no message matches) and the run over
// the block, every message read through PKTBASE and compared with the mask.
// The floor it is judged against is the least any reader of packed
// messages does: the packets read block by block and each message's end
// found, which has no length field, so that its date, names, subject and
// whole text must be searched for their NULs. The mask names a sender, so
// the scan passes over each message on its names without decoding its
// text; a second scan, whose mask asks an address, judges each message on
// its header and the leading control lines of its text, and a third,
// whose mask asks the body text, splits every text. Two parts of the scan are shown alone, so the
// gap decomposes: the reader (views into its buffer, no Message) and the
// reader with the conversion to Message; and beneath the floor, the bare
// read of the packets' bytes. The corpus is the *.MSG corpus of the other
// scan benchmark packed 100 messages to a packet. Times are the process's
// CPU time; each ratio is the median of paired rounds, the floor and its
// subject timed back to back, with the middle half of the rounds as its
// noise.
//   pkt_scan_bench [messages [passes per sample]]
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
#include "scan_program.h"

namespace {

constexpr int kRounds = 15;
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
// does. `probe` adds what every safe reader of an inbound also asks before
// it trusts a packet: whether another program holds a lock on it.
Figures FloorAndEnds(const std::vector<std::string>& paths, bool blocks, bool probe = false) {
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
      if (probe && file->ProbeAnyLock() != 0) continue;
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
  const std::string config =
      "Address: 2:450/1\n"
      "ScanDir: \"#" + dir + "\"\n" + mask +
      "Action: Delete\n";
  return bench::ScanProgram(config, n);
}

// A figure timed over `passes` passes, so that each sample lasts long
// enough for the clock and the scheduler; the Figures of the last pass with
// the time of all.
template <typename F>
Figures Timed(int passes, F&& run) {
  Figures f;
  double seconds = 0, wall = 0;
  for (int i = 0; i < passes; ++i) {
    f = run();
    seconds += f.seconds;
    wall += f.wall;
  }
  f.seconds = seconds;
  f.wall = wall;
  return f;
}

const char* Verdict(const bench::Paired& p, double target) {
  return p.Median() <= target ? "met" : "NOT MET";
}

void Run(uint32_t n, int passes) {
  std::string dir = (std::filesystem::temp_directory_path() /
                     ("molvex-pkt-bench-" + std::to_string(n) + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
                        .string();
  std::vector<std::string> paths;
  uint64_t total = GeneratePackets(dir, n, 20261216, &paths);
  Floor(paths);  // warms the page cache
  const char* kAddressMask = "Mask: * 9:9999/9999 * * * *\n";
  const char* kTextMask = "BodyMask: \"*nowhere at all*\" * *\n";
  Figures ends, scan, read, wholeEnds, raw, converted, whole, probed, text;
  bench::Paired scanEnds, rawEnds, convertedEnds, wholeScanEnds, endsRead, wholeEndsRead,
      scanProbed, probedEnds, textEnds;
  uint32_t walked = n;
  auto best = [](Figures* b, const Figures& f) {
    if (f.seconds < b->seconds) *b = f;
  };
  for (int round = 0; round < kRounds; ++round) {
    // The judged pair first and side by side, the floor leading in even
    // rounds and following in odd ones, so neither side always meets the
    // caches the other left.
    Figures e, s;
    if (round % 2 == 0) {
      e = Timed(passes, [&] { return FloorAndEnds(paths, true); });
      s = Timed(passes, [&] { return Program(dir, n); });
    } else {
      s = Timed(passes, [&] { return Program(dir, n); });
      e = Timed(passes, [&] { return FloorAndEnds(paths, true); });
    }
    Figures f = Timed(passes, [&] { return Floor(paths); }),
            we = Timed(passes, [&] { return FloorAndEnds(paths, false); }),
            w = Timed(passes, [&] { return Parts(paths, false); }),
            c = Timed(passes, [&] { return Parts(paths, true); }),
            l = Timed(passes, [&] { return FloorAndEnds(paths, true, true); });
    // The address and text masks, each beside a floor of its own.
    Figures ae = Timed(passes, [&] { return FloorAndEnds(paths, true); }),
            a = Timed(passes, [&] { return Program(dir, n, kAddressMask); }),
            t = Timed(passes, [&] { return Program(dir, n, kTextMask); }),
            te = Timed(passes, [&] { return FloorAndEnds(paths, true); });
    textEnds.Add(t.seconds, te.seconds);
    best(&text, t);
    if (e.messages != n) walked = e.messages;
    if (we.messages != n) walked = we.messages;
    scanEnds.Add(s.seconds, e.seconds);
    rawEnds.Add(w.seconds, e.seconds);
    convertedEnds.Add(c.seconds, e.seconds);
    wholeScanEnds.Add(a.seconds, ae.seconds);
    endsRead.Add(e.seconds, f.seconds);
    wholeEndsRead.Add(we.seconds, f.seconds);
    scanProbed.Add(s.seconds, l.seconds);
    probedEnds.Add(l.seconds, e.seconds);
    best(&probed, l);
    best(&ends, e);
    best(&scan, s);
    best(&read, f);
    best(&wholeEnds, we);
    best(&raw, w);
    best(&converted, c);
    best(&whole, a);
  }
  // Nothing matched, so nothing may have changed.
  Figures after = Parts(paths, false);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (walked != n) printf("  !! a walk from NUL to NUL found %u messages of %u\n", walked, n);
  if (after.messages != n) printf("  !! %u of %u messages left after the scans\n", after.messages, n);
  // Best times per message over one pass; ratios the medians of the pairs.
  const double per = 1e6 / (double(n) * passes);
  printf("N=%u in %zu packets, %.1f MB, %d passes a sample; uptime load %s\n", n,
         paths.size(), total / 1e6, passes, bench::LoadAverage().c_str());
  printf("  floor: read block by block, each message's end found (its NULs)  %6.2f us/msg\n",
         ends.seconds * per);
  printf("  scan, names mask (the program)      %6.2f us/msg  scan/floor %s; target <= 1.10 "
         "%s\n",
         scan.seconds * per, scanEnds.Text().c_str(), Verdict(scanEnds, 1.10));
  printf("  reader alone (views, no Message)    %6.2f us/msg  reader/floor %s\n",
         raw.seconds * per, rawEnds.Text().c_str());
  printf("  reader and conversion to Message    %6.2f us/msg  converted/floor %s\n",
         converted.seconds * per, convertedEnds.Text().c_str());
  printf("  scan, address mask (leading lines)  %6.2f us/msg  scan/floor %s; target <= 2.0 "
         "%s\n",
         whole.seconds * per, wholeScanEnds.Text().c_str(), Verdict(wholeScanEnds, 2.0));
  printf("  scan, text mask (every text split)  %6.2f us/msg  scan/floor %s; target <= 3.0 "
         "%s\n",
         text.seconds * per, textEnds.Text().c_str(), Verdict(textEnds, 3.0));
  printf("  the floor with each packet's lock probe (three calls) %6.2f us/msg: "
         "probed/floor %s; scan/probed floor %s\n",
         probed.seconds * per, probedEnds.Text().c_str(), scanProbed.Text().c_str());
  printf("  beneath the floor, the packets read whole (no NUL search) %6.2f us/msg: "
         "floor/read %s; whole files walked after reading %6.2f us/msg, /read %s\n",
         read.seconds * per, endsRead.Text().c_str(), wholeEnds.seconds * per,
         wholeEndsRead.Text().c_str());
  printf("  peak RSS: scan %.1f MB, floor %.1f MB\n", scan.peakKib / 1024.0,
         ends.peakKib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's start-up sets them; the one "Scanning" line per run
  // goes nowhere.
  platform::InitTimeZone();
  TheLog.SetLevel(2);
  TheLog.SetConsole(fopen("/dev/null", "w"));
  const uint32_t n = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 10000;
  const int passes = argc > 2 ? std::stoi(argv[2]) : 4;
  Run(n, passes < 1 ? 1 : passes);
  return 0;
}
