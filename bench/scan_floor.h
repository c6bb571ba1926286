// Molvex: netmail tracker and router for FidoNet-technology networks.
// The scan floor shared by the scan benchmarks: opening and reading every
// *.MSG file of a corpus with the leanest calls there are, and the read
// through MsgDirBase that is measured against it; timed in the process's
// CPU time (and on the wall clock), with the resident high-water mark.
#ifndef MOLVEX_BENCH_SCAN_FLOOR_H_
#define MOLVEX_BENCH_SCAN_FLOOR_H_

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bases/msg_dir_base.h"
#include "message/message.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace bench {

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  double WallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  }
  double CpuSeconds() const { return double(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

// The kernel's resident high-water mark of this process, in KiB, and its
// reset; Linux only, 0 elsewhere.
inline long PeakKib() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Figures {
  double seconds = 1e9;  // CPU
  double wall = 1e9;
  long peakKib = 0;
  uint64_t bytes = 0;
  uint32_t messages = 0;
};

/// The median of per-round ratios. Each round times both sides back to
/// back, so a busy moment of a shared machine slows both alike; the median
/// of such pairs varies far less than the ratio of two best times taken at
/// different moments.
inline double MedianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  const size_t mid = ratios.size() / 2;
  return ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
}

/// The machine's load averages over 1, 5 and 15 minutes, as uptime shows
/// them ("?" where /proc is missing): a figure from a shared machine says
/// how busy it was.
inline std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(f >> one >> five >> fifteen)) return "?";
  return one + ", " + five + ", " + fifteen;
}

/// The ratios of paired rounds, subject over floor, with their spread: the
/// median is the figure, the middle half of the rounds (first to third
/// quartile) the noise it carries. On a quiet machine the middle half is a
/// few hundredths wide; a wide one says the figure is the load's.
class Paired {
 public:
  void Add(double subject, double floor) {
    if (floor > 0) ratios_.push_back(subject / floor);
  }
  double Median() const { return MedianRatio(ratios_); }
  /// The q-quantile (0 to 1) by the nearest rank.
  double Quantile(double q) const {
    if (ratios_.empty()) return 0;
    std::vector<double> r = ratios_;
    std::sort(r.begin(), r.end());
    const size_t i = static_cast<size_t>(q * double(r.size() - 1) + 0.5);
    return r[std::min(i, r.size() - 1)];
  }
  /// "1.08 (noise 1.05-1.11, 15 paired rounds)"
  std::string Text() const {
    char out[96];
    snprintf(out, sizeof out, "%.2f (noise %.2f-%.2f, %zu paired rounds)", Median(),
             Quantile(0.25), Quantile(0.75), ratios_.size());
    return out;
  }

 private:
  std::vector<double> ratios_;
};

/// Reads 1.msg .. n.msg of the directory and nothing else.
inline Figures Floor(const std::string& dir, uint32_t n) {
  Figures f;
  std::string buf, path;
  ResetPeak();
  uint64_t bytes = 0;
  Clock start;
  for (uint32_t i = 1; i <= n; ++i) {
    path.assign(dir).append("/").append(std::to_string(i)).append(".msg");
    bool opened;
    platform::ReadFileInto(platform::HostFileSystem(), path.c_str(), &buf, &opened, 1u << 30);
    bytes += buf.size();
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = PeakKib();
  f.bytes = bytes;
  f.messages = n;
  return f;
}

/// Reads every message of the directory through MsgDirBase (Rewind,
/// ReadMsg, Next), nothing else.
inline Figures ReadThroughBase(const std::string& dir) {
  Figures f;
  ResetPeak();
  uint64_t bytes = 0;
  uint32_t messages = 0;
  Clock start;
  {
    MsgDirBase base;
    base.Set(dir.c_str(), BaseUse::kScan);
    Message m;
    if (base.Rewind()) {
      do {
        if (base.ReadMsg(&m)) {
          ++messages;
          bytes += m.body.size();
        }
      } while (base.Next());
    }
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = PeakKib();
  f.bytes = bytes;
  f.messages = messages;
  return f;
}

}  // namespace bench

#endif  // MOLVEX_BENCH_SCAN_FLOOR_H_
