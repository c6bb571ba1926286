// Molvex: netmail tracker and router for FidoNet-technology networks.
// A deterministic corpus of netmail *.MSG files for benchmarks: realistic
// sizes (300 B to 4 KB), INTL/MSGID/FMPT/TOPT/Via kludges, mixed zones and
// points, the same bytes for the same seed.
#ifndef MOLVEX_BENCH_MSG_CORPUS_H_
#define MOLVEX_BENCH_MSG_CORPUS_H_

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/coding.h"

namespace bench {

// This is a xorshift generator with shifts 13, 7 and 17. Seed 0 starts from state 1, because a
// zero state would stay zero.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    // The result is bits 11 to 42 of the state.
    return static_cast<uint32_t>(s_ >> 11);
  }
  // Returns a value in 0..n-1. n must not be zero, since the modulo would then divide by zero.
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint64_t s_;
};

// Builds one *.MSG file: a fixed header, then text with control lines, body and Via lines, then a
// NUL. The bytes depend on the generator's state on entry, so a corpus repeats only when its
// messages are made in the same order from the same seed.
inline std::string MakeMsgFile(Rng& r, uint32_t serial) {
  static const char* kNames[] = {"John Doe",   "Ivan Petrov", "Sysop",
                                 "Areafix",    "Mary Smith",  "Node Keeper",
                                 "Robert Roe", "Anna Ivanova"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* kWords[] = {"netmail", "hello", "routing", "the", "node",
                                 "point",   "packet", "echo",   "of",  "file",
                                 "request", "and",   "sysop",   "a",   "link"};
  uint16_t ozone = static_cast<uint16_t>(1 + r.Below(4));
  uint16_t onet = static_cast<uint16_t>(100 + r.Below(5000));
  uint16_t onode = static_cast<uint16_t>(1 + r.Below(400));
  // About one origin in three is a point and one destination in four (575); point numbers run from
  // 1 to 50.
  uint16_t opoint = r.Below(3) == 0 ? static_cast<uint16_t>(1 + r.Below(50)) : 0;
  uint16_t dzone = static_cast<uint16_t>(1 + r.Below(4));
  uint16_t dnet = static_cast<uint16_t>(100 + r.Below(5000));
  uint16_t dnode = static_cast<uint16_t>(1 + r.Below(400));
  uint16_t dpoint = r.Below(4) == 0 ? static_cast<uint16_t>(1 + r.Below(50)) : 0;

  std::string h;
  PutFixedText(&h, kNames[r.Below(8)], 36);
  PutFixedText(&h, kNames[r.Below(8)], 36);
  // The serial makes each subject in a corpus distinct.
  std::string subj = "Re: " + std::string(kWords[r.Below(15)]) + " " +
                     kWords[r.Below(15)] + " #" + std::to_string(serial);
  PutFixedText(&h, subj.c_str(), 72);
  char date[32];
  snprintf(date, sizeof date, "%02u %s %02u  %02u:%02u:%02u", 1 + r.Below(28),
           kMonths[r.Below(12)], r.Below(100), r.Below(24), r.Below(60),
           r.Below(60));
  PutFixedText(&h, date, 20);
  PutFixedText(&h, "", 2);  // times read
  PutFixed16(&h, dnode);
  PutFixed16(&h, onode);
  PutFixed16(&h, 0);  // cost
  PutFixed16(&h, onet);
  PutFixed16(&h, dnet);
  PutFixed16(&h, dzone);
  PutFixed16(&h, ozone);
  PutFixed16(&h, dpoint);
  PutFixed16(&h, opoint);
  PutFixed16(&h, 0);                                      // reply to
  PutFixed16(&h, static_cast<uint16_t>(0x0001 | 0x0100));  // Pvt Loc
  PutFixed16(&h, 0);                                      // next reply

  char line[160];
  std::string t;
  // INTL names the destination first, then the origin, both without points; TOPT and FMPT follow
  // only for a nonzero point.
  snprintf(line, sizeof line, "\x01INTL %u:%u/%u %u:%u/%u\r", dzone, dnet,
           dnode, ozone, onet, onode);
  t += line;
  if (dpoint) {
    snprintf(line, sizeof line, "\x01TOPT %u\r", dpoint);
    t += line;
  }
  if (opoint) {
    snprintf(line, sizeof line, "\x01" "FMPT %u\r", opoint);
    t += line;
  }
  // The origin point is always printed, so a node's MSGID ends in ".0", as in 2:5020/1.0 followed
  // by the hex number.
  snprintf(line, sizeof line, "\x01MSGID: %u:%u/%u.%u %08x\r", ozone, onet,
           onode, opoint, r.Next());
  t += line;
  t += "\x01PID: BenchGen 1.0\r";
  // Body lines are added until header and text together reach a target of 300 to 4099 bytes. The
  // last line may overshoot it, and the Via lines come on top.
  size_t target = 300 + r.Below(3800);
  while (t.size() + h.size() < target) {
    size_t words = 5 + r.Below(10);
    for (size_t i = 0; i < words; ++i) {
      if (i) t += ' ';
      t += kWords[r.Below(15)];
    }
    t += '\r';
  }
  // There are 0 to 3 Via lines, all in the origin's zone.
  unsigned hops = r.Below(4);
  for (unsigned i = 0; i < hops; ++i) {
    snprintf(line, sizeof line,
             "\x01Via %u:%u/%u @20261216.%02u%02u%02u.UTC BenchRouter 1.0\r",
             ozone, 100 + r.Below(5000), 1 + r.Below(400), r.Below(24),
             r.Below(60), r.Below(60));
    t += line;
  }
  return h + t + std::string(1, '\0');
}

/// Writes n messages 1.msg .. n.msg into dir (created); total bytes written.
inline uint64_t GenerateMsgCorpus(const std::string& dir, uint32_t n,
                                  uint64_t seed) {
  std::filesystem::create_directories(dir);
  // One generator serves the whole corpus, so file i is the same only for the same seed. Its
  // subject's "#i" matches its name.
  Rng r(seed);
  uint64_t total = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    std::string bytes = MakeMsgFile(r, i);
    std::ofstream f(dir + "/" + std::to_string(i) + ".msg", std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    total += bytes.size();
  }
  return total;
}

}  // namespace bench

#endif  // MOLVEX_BENCH_MSG_CORPUS_H_
