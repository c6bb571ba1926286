// Molvex: netmail tracker and router for FidoNet-technology networks.
// Routing: N netmail *.MSG files, each to its own destination among
// thousands of links (nodes of our zone, their points, nodes of other
// zones), routed into a BinkleyTerm outbound by one scan block with
// `Route Normal %`. Beside it: the scan floor (every message file read,
// nothing else) and, when it is installed, crashmail's SCAN of the same
// messages with a route to each destination. Molvex is timed in-process
// (CPU, paired with the floor) and as a program (CPU of the child, as
// crashmail is). Runs on tmpfs where there is one: the syncs that make
// each routed message durable cost nothing there, so the figures show the
// program's own work. A second table runs the same work on the real disk
// (a directory under the build directory) and on tmpfs, by wall time, with
// the syncs paid per message and the peak memory: what a sysop waits for.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bases/pkt/pkt_reader.h"
#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/coding.h"
#include "msg_corpus.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/process.h"
#include "process/scan_dir.h"
#include "scan_floor.h"

namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::Figures;

// The crashmail to run; empty when there is none.
std::string g_crashmail;

struct Link {
  uint16_t zone, net, node, point;
};

struct Corpus {
  std::string dir;  // the pristine messages, 1.msg .. n.msg
  uint32_t n = 0;
  uint64_t bytes = 0;
  size_t links = 0, nodes = 0, points = 0, zones = 0;
  /// The link of message i+1, as an index into the pool.
  std::vector<uint32_t> linkOf;
};

// A pool of destinations: 60% nodes of our zone 2, 25% points of those,
// 15% nodes of zones 1, 3 and 4.
std::vector<Link> MakeLinks(bench::Rng& r, size_t count) {
  std::set<uint64_t> seen;
  std::vector<Link> out;
  while (out.size() < count) {
    Link l{2, static_cast<uint16_t>(100 + r.Below(5000)), static_cast<uint16_t>(1 + r.Below(400)),
           0};
    const uint32_t kind = r.Below(100);
    if (kind >= 60 && kind < 85) l.point = static_cast<uint16_t>(1 + r.Below(50));
    if (kind >= 85) l.zone = static_cast<uint16_t>(kind < 90 ? 1 : kind < 95 ? 3 : 4);
    const uint64_t key = (uint64_t{l.zone} << 48) | (uint64_t{l.net} << 32) |
                         (uint64_t{l.node} << 16) | l.point;
    if (seen.insert(key).second) out.push_back(l);
  }
  return out;
}

// One netmail from our node (or one of its points) to the link, 300 B to
// 4 KB with the kludges a mail editor writes.
std::string MakeNetmail(bench::Rng& r, uint32_t serial, const Link& to) {
  static const char* kWords[] = {"netmail", "hello", "routing", "the", "node",
                                 "point",   "packet", "echo",   "of",  "file",
                                 "request", "and",   "sysop",   "a",   "link"};
  const uint16_t opoint = r.Below(4) == 0 ? static_cast<uint16_t>(1 + r.Below(9)) : 0;
  std::string h;
  PutFixedText(&h, "Demo Sysop", 36);
  PutFixedText(&h, "Remote Sysop", 36);
  PutFixedText(&h, ("Re: routing #" + std::to_string(serial)).c_str(), 72);
  PutFixedText(&h, "05 Mar 04  09:07:02", 20);
  PutFixed16(&h, 0);  // times read
  PutFixed16(&h, to.node);
  PutFixed16(&h, 9999);
  PutFixed16(&h, 0);  // cost
  PutFixed16(&h, 5020);
  PutFixed16(&h, to.net);
  PutFixed16(&h, to.zone);
  PutFixed16(&h, 2);
  PutFixed16(&h, to.point);
  PutFixed16(&h, opoint);
  PutFixed16(&h, 0);       // reply to
  PutFixed16(&h, 0x0101);  // Pvt Loc
  PutFixed16(&h, 0);       // next reply
  char line[160];
  snprintf(line, sizeof line, "\x01INTL %u:%u/%u 2:5020/9999\r", to.zone, to.net, to.node);
  std::string t = line;
  if (to.point) {
    snprintf(line, sizeof line, "\x01TOPT %u\r", to.point);
    t += line;
  }
  if (opoint) {
    snprintf(line, sizeof line, "\x01" "FMPT %u\r", opoint);
    t += line;
  }
  snprintf(line, sizeof line, "\x01MSGID: 2:5020/9999.%u %08x\r\x01PID: BenchGen 1.0\r",
           opoint, r.Next());
  t += line;
  const size_t target = 300 + r.Below(3800);
  while (t.size() + h.size() < target) {
    const size_t words = 5 + r.Below(10);
    for (size_t i = 0; i < words; ++i) {
      if (i) t += ' ';
      t += kWords[r.Below(15)];
    }
    t += '\r';
  }
  return h + t + std::string(1, '\0');
}

// `pool` links to pick from; 0: one per four messages, at least 1,000.
Corpus MakeCorpus(const std::string& dir, uint32_t n, size_t pool = 0) {
  Corpus c;
  c.dir = dir;
  c.n = n;
  fs::create_directories(dir);
  bench::Rng r(20261216 + n);
  const std::vector<Link> links =
      MakeLinks(r, pool ? pool : std::max<size_t>(1000, n / 4));
  std::set<size_t> used;
  for (uint32_t i = 1; i <= n; ++i) {
    const uint32_t k = r.Below(static_cast<uint32_t>(links.size()));
    used.insert(k);
    c.linkOf.push_back(k);
    const std::string bytes = MakeNetmail(r, i, links[k]);
    std::ofstream f(dir + "/" + std::to_string(i) + ".msg", std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    c.bytes += bytes.size();
  }
  c.links = used.size();
  for (size_t k : used) {
    if (links[k].point) ++c.points;
    else if (links[k].zone != 2) ++c.zones;
    else ++c.nodes;
  }
  return c;
}

// A fresh node directory: the corpus as its netmail, an empty outbound.
void Prepare(const std::string& node, const Corpus& c) {
  std::error_code ec;
  fs::remove_all(node, ec);
  fs::create_directories(node + "/out");
  fs::create_directories(node + "/bad");
  fs::copy(c.dir, node + "/netmail");
}

std::string MolvexConfig(const std::string& node) {
  return "Address: 2:5020/9999\n"
         "Outbound: \"" + node + "/out\"\n"
         "ScanDir: \"" + node + "/netmail\"\n"
         "Mask: * * * * * *\n"
         "Action: Route Normal %\n";
}

// Routes the node's netmail in this process; *syncs (when given) gets the
// files and directories it synced. `grouped` false writes and syncs each
// message into its packet on its own, as routing did before the group
// commit: the figure to compare with.
Figures RouteInProcess(const std::string& node, uint64_t* syncs = nullptr,
                       bool grouped = true) {
  Figures f;
  RunConfig config(platform::HostFileSystem());
  ConfigReader reader(&config);
  if (reader.ReadText("bench.cfg", MolvexConfig(node)) != 0) return f;
  config.Finish();
  RunContext ctx = config.Context();
  if (!grouped) ctx.routes = nullptr;
  bench::ResetPeak();
  const uint64_t before = platform::HostSyncCount();
  Clock start;
  RunAllScanDirs(config.blocks, ctx);
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  f.peakKib = bench::PeakKib();
  if (syncs) *syncs = platform::HostSyncCount() - before;
  return f;
}

// The file work routing cannot do without, with the leanest calls: each
// message file read, its link's busy flag made and removed, its bytes
// appended to the link's packet, the message file removed. No syncs, no
// temporary files, no parsing.
Figures RouteFloor(const std::string& node, const Corpus& c) {
  Figures f;
  platform::FileSystem& host = platform::HostFileSystem();
  std::string buf, path;
  char name[32];
  Clock start;
  for (uint32_t i = 1; i <= c.n; ++i) {
    path.assign(node).append("/netmail/").append(std::to_string(i)).append(".msg");
    bool opened;
    platform::ReadFileInto(platform::HostFileSystem(), path.c_str(), &buf, &opened, 1u << 30);
    snprintf(name, sizeof name, "/out/%08x", c.linkOf[i - 1]);
    const std::string base = node + name;
    std::unique_ptr<platform::File> flag, packet;
    host.Open(base + ".bsy", platform::OpenMode::kCreateExclusive, &flag);
    flag.reset();
    host.Open(base + ".out", platform::OpenMode::kAppend, &packet);
    packet->Write(buf.data(), buf.size());
    packet.reset();
    host.Remove(base + ".bsy");
    host.Remove(path);
  }
  f.seconds = start.CpuSeconds();
  f.wall = start.WallSeconds();
  return f;
}

// Runs a program to the end; its CPU seconds (and wall ones).
Figures RunChild(const std::string& command) {
  Figures f;
  const double before = platform::ChildrenCpuSeconds();
  const auto wall = std::chrono::steady_clock::now();
  platform::RunShell(command.c_str());
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  f.seconds = platform::ChildrenCpuSeconds() - before;
  return f;
}

Figures RouteAsProgram(const std::string& node, const std::string& molvex) {
  std::ofstream(node + "/molvex.cfg") << MolvexConfig(node);
  return RunChild("cd '" + node + "' && '" + molvex + "' -c molvex.cfg >/dev/null 2>&1");
}

Figures CrashmailScan(const std::string& node) {
  const std::string p = node + "/";
  fs::create_directories(p + "tmp");
  fs::create_directories(p + "in");
  std::ofstream(p + "crashmail.prefs")
      << "SYSOP \"Demo Sysop\"\nLOGFILE \"" << p << "crashmail.log\"\nLOGLEVEL 1\n"
      << "DUPEFILE \"" << p << "dupes\" 200\nDUPEMODE IGNORE\nSTATSFILE \"" << p << "stats\"\n"
      << "DEFAULTZONE 2\nINBOUND \"" << p << "in\"\nOUTBOUND \"" << p << "out\"\n"
      << "TEMPDIR \"" << p << "tmp\"\nCREATEPKTDIR \"" << p << "tmp\"\n"
      << "PACKETDIR \"" << p << "out\"\nAKA 2:5020/9999\n"
      << "ROUTE \"*:*/*.*\" \"*:*/*.*\" 2:5020/9999\n"
      << "NETMAIL \"NETMAIL\" 2:5020/9999 MSG \"" << p << "netmail\"\n"
      << "AREA \"BAD\" 2:5020/9999 MSG \"" << p << "bad\"\n";
  return RunChild("cd '" + node + "' && '" + g_crashmail +
                  "' SETTINGS crashmail.prefs SCAN >/dev/null 2>&1");
}

// Packets in the outbound (its zone directories too) and the messages
// they hold.
void CountOutbound(const std::string& node, size_t* packets, uint32_t* messages) {
  *packets = 0;
  *messages = 0;
  platform::FileSystem& host = platform::HostFileSystem();
  for (const auto& e : fs::recursive_directory_iterator(node)) {
    const std::string rel = e.path().string().substr(node.size());
    if (rel.compare(0, 4, "/out") != 0) continue;
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext.size() != 4 || ext.substr(2) != "ut") continue;
    ++*packets;
    std::unique_ptr<platform::File> f;
    if (host.Open(e.path().string(), platform::OpenMode::kRead, &f) != 0) continue;
    PacketReader reader(*f);
    PackedMessage m;
    while (reader.Read(&m)) ++*messages;
  }
}

size_t OpenFiles() {
  size_t n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it)
    ++n;
  return n;
}

// crashmail on the PATH, else where the interoperability tests unpack it;
// empty when neither has it.
std::string FindCrashmail() {
  const std::string unpacked = std::string(MOLVEX_PEERS_DIR) + "/bin/crashmail";
  std::error_code ec;
  if (fs::exists(unpacked, ec)) return unpacked;
  if (platform::RunShell("command -v crashmail >/dev/null 2>&1") == 0) return "crashmail";
  return std::string();
}

std::string Scratch(const std::string& base, uint32_t n) {
  return (fs::path(base) / ("molvex-route-bench-" + std::to_string(n) + "-" +
                            std::to_string(platform::ProcessId())))
      .string();
}

void Run(uint32_t n, int rounds, const std::string& base, const std::string& molvex,
         bool crashmail) {
  const std::string top = Scratch(base, n);
  const Corpus c = MakeCorpus(top + "/corpus", n);
  const std::string node = top + "/node";
  Figures floor, route, program, cm, work;
  std::vector<double> ratios, workRatios;
  const size_t filesBefore = OpenFiles();
  size_t packets = 0;
  uint32_t routed = 0;
  for (int round = 0; round < rounds; ++round) {
    Prepare(node, c);
    bench::Floor(node + "/netmail", n);  // warms the page cache
    Figures fl = bench::Floor(node + "/netmail", n);
    Figures ro = RouteInProcess(node);
    ratios.push_back(ro.seconds / fl.seconds);
    if (fl.seconds < floor.seconds) floor = fl;
    if (ro.seconds < route.seconds) route = ro;
    if (round == 0) CountOutbound(node, &packets, &routed);
    Prepare(node, c);
    bench::Floor(node + "/netmail", n);
    Figures wo = RouteFloor(node, c);
    workRatios.push_back(ro.seconds / wo.seconds);
    if (wo.seconds < work.seconds) work = wo;
    Prepare(node, c);
    Figures pr = RouteAsProgram(node, molvex);
    if (pr.seconds < program.seconds) program = pr;
    if (crashmail) {
      Prepare(node, c);
      Figures s = CrashmailScan(node);
      if (s.seconds < cm.seconds) cm = s;
    }
  }
  const size_t filesAfter = OpenFiles();
  std::error_code ec;
  fs::remove_all(top, ec);

  printf("N=%-6u %5.1f MB to %zu links (%zu nodes, %zu points, %zu in other zones):\n", n,
         c.bytes / 1e6, c.links, c.nodes, c.points, c.zones);
  printf("  route    %7.3f s CPU %6.2f us/msg (wall %7.3f s), peak RSS %.1f MB\n",
         route.seconds, route.seconds * 1e6 / n, route.wall, route.peakKib / 1024.0);
  printf("  floor    %7.3f s CPU %6.2f us/msg; route/floor %.2f (median of %d paired "
         "rounds)\n",
         floor.seconds, floor.seconds * 1e6 / n, bench::MedianRatio(ratios), rounds);
  printf("  file work %6.3f s CPU %6.2f us/msg (flag, append, delete; no syncs); "
         "route/file work %.2f\n",
         work.seconds, work.seconds * 1e6 / n, bench::MedianRatio(workRatios));
  printf("  program  %7.3f s CPU %6.2f us/msg (wall %7.3f s)\n", program.seconds,
         program.seconds * 1e6 / n, program.wall);
  if (crashmail)
    printf("  crashmail SCAN %7.3f s CPU %6.2f us/msg (wall %7.3f s); Molvex %.1fx faster "
           "(target >= 20)\n",
           cm.seconds, cm.seconds * 1e6 / n, cm.wall, cm.seconds / program.seconds);
  printf("  outbound: %zu packets holding %u messages%s; open files %zu before, %zu after\n",
         packets, routed, routed == n ? "" : " (!! not every message)", filesBefore,
         filesAfter);
  fflush(stdout);
}

// The same messages by wall time in one place (the disk or tmpfs): Molvex
// as a program, the file work without syncs, crashmail's SCAN; Molvex in
// this process for the syncs per message and the peak memory. Each round
// runs them back to back; the ratios are medians of the rounds.
void Side(uint32_t n, size_t pool, int rounds, const std::string& base, const char* where,
          const std::string& molvex) {
  const std::string top = Scratch(base, n);
  const Corpus c = MakeCorpus(top + "/corpus", n, pool);
  const std::string node = top + "/node";
  Figures program, work, cm, inproc, single;
  std::vector<double> workRatios, cmRatios;
  uint64_t syncs = 0, singleSyncs = 0;
  for (int round = 0; round < rounds; ++round) {
    Prepare(node, c);
    Figures pr = RouteAsProgram(node, molvex);
    Prepare(node, c);
    Figures wo = RouteFloor(node, c);
    workRatios.push_back(pr.wall / wo.wall);
    if (!g_crashmail.empty()) {
      Prepare(node, c);
      Figures s = CrashmailScan(node);
      cmRatios.push_back(s.wall / pr.wall);
      if (s.wall < cm.wall) cm = s;
    }
    Prepare(node, c);
    uint64_t sy = 0;
    Figures ip = RouteInProcess(node, &sy);
    if (ip.wall < inproc.wall) inproc = ip;
    syncs = sy;
    Prepare(node, c);
    Figures one = RouteInProcess(node, &singleSyncs, false);
    if (one.wall < single.wall) single = one;
    if (pr.wall < program.wall) program = pr;
    if (wo.wall < work.wall) work = wo;
  }
  std::error_code ec;
  fs::remove_all(top, ec);
  printf("%-6s N=%-6u to %5zu links: Molvex %7.3f s wall (%5.2f ms/msg), %.2f syncs/msg, "
         "peak %.1f MB; file work %7.3f s, Molvex/file work %.2f (target <= 1.3)",
         where, n, c.links, program.wall, program.wall * 1e3 / n, double(syncs) / n,
         inproc.peakKib / 1024.0, work.wall, bench::MedianRatio(workRatios));
  if (!g_crashmail.empty())
    printf("; crashmail SCAN %7.3f s, crashmail/Molvex %.2f (target > 1)", cm.wall,
           bench::MedianRatio(cmRatios));
  printf("\n%-6s         message by message (before the group commit), in-process: %7.3f s "
         "wall, %.2f syncs/msg; grouped in-process %7.3f s\n",
         "", single.wall, double(singleSyncs) / n, inproc.wall);
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitTimeZone();
  const std::string self = fs::absolute(argv[0]).parent_path().string();
  const std::string molvex = self + "/molvex";
  const std::string shm = "/dev/shm";
  std::error_code ec;
  const bool tmpfs = fs::is_directory(shm, ec);
  const std::string base = tmpfs ? shm : fs::temp_directory_path().string();
  g_crashmail = FindCrashmail();
  const bool crashmail = !g_crashmail.empty();
  // The disk: beside the build, the file system the sysop's node lies on.
  const std::string disk = self;
  printf("Routing netmail into the outbound, in %s%s\n", base.c_str(),
         crashmail ? "; beside crashmail 1.7's SCAN" : " (crashmail is not installed)");
  if (argc > 1 && std::string(argv[1]) == "walls") {
    // The wall-time table alone, without 100k: route_bench walls
    printf("By wall time, on the disk (%s) and on tmpfs:\n", disk.c_str());
    Side(2000, 60, 3, disk, "disk", molvex);
    for (uint32_t n : {1000u, 10000u}) {
      Side(n, 0, n >= 10000 ? 1 : 3, disk, "disk", molvex);
      if (tmpfs) Side(n, 0, n >= 10000 ? 1 : 3, shm, "tmpfs", molvex);
    }
    return 0;
  }
  if (argc > 1) {
    const uint32_t n = static_cast<uint32_t>(std::stoul(argv[1]));
    Run(n, 3, base, molvex, crashmail);
    Side(n, 0, 1, disk, "disk", molvex);
    if (tmpfs) Side(n, 0, 1, shm, "tmpfs", molvex);
    return 0;
  }
  Run(1000, 5, base, molvex, crashmail);
  Run(10000, 3, base, molvex, crashmail);
  Run(100000, 1, base, molvex, crashmail);
  printf("By wall time, on the disk (%s) and on tmpfs:\n", disk.c_str());
  Side(2000, 60, 3, disk, "disk", molvex);
  for (uint32_t n : {1000u, 10000u, 100000u}) {
    Side(n, 0, n >= 100000 ? 1 : 3, disk, "disk", molvex);
    if (tmpfs) Side(n, 0, n >= 100000 ? 1 : 3, shm, "tmpfs", molvex);
  }
  return 0;
}
