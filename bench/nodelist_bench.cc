// Molvex: netmail tracker and router for FidoNet-technology networks.
// Nodelist compile and index load on a full-size generated nodelist and
// point list (40,000 nodes, 55,000 points), each figure beside its floor.
// The floor is the least any compiler of the text does: the files read in
// 256 KiB blocks into one reused buffer, every line found, split at its
// commas and its number parsed. It runs as a process of its own (this
// program with --floor), and the compile is judged as the sysop meets it:
// the molvex program started on a configuration that names the lists,
// with no index yet, so that it compiles, writes and loads the index and
// exits. Both are timed in the CPU time the child used (user and system,
// from wait4), the ratio the median of paired rounds, the floor and the
// compile run back to back, with the middle half of the rounds as the
// noise. The same two are timed in this process too, where start-up and
// page faults of a fresh process do not count; and Debian's crashlist on
// the same lists when it is installed.
//   nodelist_bench                 the benchmark
//   nodelist_bench --floor FILE... the floor alone, as its own process
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_utils.h"
#include "core/log.h"
#include "nodelist/nodelists.h"
#include "nodelist_gen.h"
#include "platform/file_ops.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "scan_floor.h"

extern char** environ;

namespace {

constexpr int kRounds = 15;

struct FloorCount {
  uint64_t lines = 0;
  uint64_t fields = 0;
  uint64_t sum = 0;  // of the numbers, so that none of the work can be left out
};

// One line: its fields counted at its commas, its second field (the
// number) parsed as decimal digits.
inline void SplitLine(const char* p, const char* end, FloorCount* c) {
  ++c->lines;
  const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
  if (!comma) {
    ++c->fields;
    return;
  }
  c->fields += 2;
  uint32_t number = 0;
  const char* q = comma + 1;
  while (q < end && *q >= '0' && *q <= '9') number = number * 10 + static_cast<uint32_t>(*q++ - '0');
  c->sum += number;
  while ((q = static_cast<const char*>(memchr(q, ',', static_cast<size_t>(end - q))))) {
    ++c->fields;
    ++q;
  }
}

// The floor: every file read in 256 KiB blocks into one buffer, a line cut
// by a block's end moved to the buffer's front and completed by the next
// read.
FloorCount Floor(const std::vector<std::string>& paths) {
  constexpr size_t kBlock = 256u << 10;
  std::unique_ptr<char[]> buf(new char[kBlock]);
  platform::FileSystem& fs = platform::HostFileSystem();
  FloorCount c;
  for (const std::string& path : paths) {
    std::unique_ptr<platform::File> f;
    if (fs.Open(path, platform::OpenMode::kRead, &f) != 0) return FloorCount();
    size_t kept = 0;
    for (;;) {
      size_t got = 0;
      if (f->Read(buf.get() + kept, kBlock - kept, &got) != 0) return FloorCount();
      const char* p = buf.get();
      const char* end = buf.get() + kept + got;
      if (got == 0) {
        if (end > p) SplitLine(p, end, &c);
        break;
      }
      while (const char* nl =
                 static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)))) {
        SplitLine(p, nl, &c);
        p = nl + 1;
      }
      kept = static_cast<size_t>(end - p);
      if (kept == kBlock) kept = 0;  // a line longer than the block: no list has one
      memmove(buf.get(), p, kept);
    }
  }
  return c;
}

int FloorMain(int argc, char** argv) {
  std::vector<std::string> paths(argv + 2, argv + argc);
  FloorCount c = Floor(paths);
  printf("%llu lines, %llu fields, numbers adding up to %llu\n",
         static_cast<unsigned long long>(c.lines), static_cast<unsigned long long>(c.fields),
         static_cast<unsigned long long>(c.sum));
  return c.lines ? 0 : 1;
}

// What a child process used: CPU seconds (user and system), wall seconds,
// minor page faults; its exit status.
struct Child {
  double cpu = 1e9;
  double wall = 1e9;
  long faults = 0;
  int status = -1;
};

// Runs argv[0] with the arguments, its output to /dev/null, in `dir`
// when given.
Child RunChild(const std::vector<std::string>& args) {
  Child r;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return r;
  int status = 0;
  struct rusage use {};
  if (wait4(pid, &status, 0, &use) != pid) return r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec +
          use.ru_stime.tv_usec / 1e6;
  r.faults = use.ru_minflt;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

void Configure(NodeLists* lists, const std::string& dir) {
  *lists = NodeLists(platform::HostFileSystem());
  lists->SetIndexFile((dir + "/molvex.ndl").c_str());
  if (!lists->Add((dir + "/NODELIST.*").c_str(), -3, "").ok() ||
      !lists->Add((dir + "/POINTS.065").c_str(), -3, "").ok()) {
    fprintf(stderr, "nodelist_bench: cannot configure the nodelists\n");
    exit(1);
  }
}

double CpuSeconds(const std::function<bool()>& f, bool* ok) {
  bench::Clock c;
  *ok = f() && *ok;
  return c.CpuSeconds();
}

// The best of the rounds, and the figures of that round.
void Keep(Child* best, const Child& c) {
  if (c.cpu < best->cpu) *best = c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--floor") == 0) return FloorMain(argc, argv);
  namespace fs = std::filesystem;
  TheLog.SetLevel(0);  // errors only: the compile's progress lines stay quiet
  fs::path base =
      fs::temp_directory_path() /
      ("molvex-nodelist-bench-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(base);
  std::string dir = base.string();

  nodelist_gen::Generated g = nodelist_gen::Generate(40000, 55000);
  std::string nl = dir + "/NODELIST.065", pts = dir + "/POINTS.065";
  if (platform::WriteFileAtomic(platform::HostFileSystem(), nl.c_str(), g.nodelist.data(),
                                g.nodelist.size()) ||
      platform::WriteFileAtomic(platform::HostFileSystem(), pts.c_str(), g.pointlist.data(),
                                g.pointlist.size())) {
    fprintf(stderr, "nodelist_bench: cannot write the generated lists\n");
    return 1;
  }
  printf("generated: %d nodes, %d points; %.1f MB nodelist + %.1f MB point list; "
         "uptime load %s\n",
         g.nodes, g.points, g.nodelist.size() / 1e6, g.pointlist.size() / 1e6,
         bench::LoadAverage().c_str());
  const std::vector<std::string> paths = {nl, pts};
  const std::string index = dir + "/molvex.ndl";

  NodeLists lists(platform::HostFileSystem());
  Configure(&lists, dir);
  bool ok = true;
  FloorCount count;
  bench::Paired inProcess, loadCompile;
  double floorBest = 1e9, compileBest = 1e9, loadBest = 1e9;
  Floor(paths);  // warms the page cache
  for (int round = 0; round < kRounds; ++round) {
    const double f = CpuSeconds([&] { return (count = Floor(paths)).lines > 0; }, &ok);
    const double c = CpuSeconds([&] { return lists.Compile(); }, &ok);
    // What start-up does after the statements: decide, then load.
    const double l = CpuSeconds([&] { return lists.Prepare(); }, &ok);
    inProcess.Add(c, f);
    loadCompile.Add(l, c);
    floorBest = std::min(floorBest, f);
    compileBest = std::min(compileBest, c);
    loadBest = std::min(loadBest, l);
  }
  if (!ok) {
    fprintf(stderr, "nodelist_bench: compile or load failed\n");
    return 1;
  }
  FtnAddress probe = FtnAddress::FromText("2:2001/1");
  printf("index: %lld bytes; 2:2001/1 is %s; the floor found %llu lines, %llu fields\n",
         static_cast<long long>(fs::file_size(index)),
         lists.Find(probe) != nodelist::NONODE ? "listed" : "NOT LISTED",
         static_cast<unsigned long long>(count.lines),
         static_cast<unsigned long long>(count.fields));

  // As whole processes: the floor, molvex compiling, molvex starting with
  // the index built.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string molvex = (fs::path(self).parent_path() / "molvex").string();
  const std::string config = dir + "/molvex.cfg";
  const std::string text = "Address: 2:5020/9999\n"
                           "Nodelist: \"" + nl + "\"\n"
                           "Nodelist: \"" + pts + "\"\n"
                           "IndexFile: \"" + index + "\"\n";
  platform::WriteFileAtomic(platform::HostFileSystem(), config, text.data(), text.size());
  const bool haveMolvex = fs::exists(molvex);
  Child floorProc, compileProc, startProc;
  bench::Paired wholeProcess, startFloor;
  bool childOk = true;
  if (haveMolvex) {
    const std::vector<std::string> floorArgs = {self, "--floor", nl, pts};
    const std::vector<std::string> molvexArgs = {molvex, "-c", config};
    for (int round = 0; round < kRounds; ++round) {
      Child f, c;
      auto compile = [&] {
        fs::remove(index);
        return RunChild(molvexArgs);
      };
      if (round % 2 == 0) {
        f = RunChild(floorArgs);
        c = compile();
      } else {
        c = compile();
        f = RunChild(floorArgs);
      }
      Child s = RunChild(molvexArgs);  // the index is there now
      childOk = childOk && f.status == 0 && c.status == 0 && s.status == 0 && fs::exists(index);
      wholeProcess.Add(c.cpu, f.cpu);
      startFloor.Add(s.cpu, f.cpu);
      Keep(&floorProc, f);
      Keep(&compileProc, c);
      Keep(&startProc, s);
    }
  }

  printf("In this process (CPU, best of %d):\n", kRounds);
  printf("  %-46s %7.2f ms\n", "floor: read in blocks, split lines, parse numbers",
         floorBest * 1e3);
  printf("  %-46s %7.2f ms  compile/floor %s\n", "compile (text to index file)",
         compileBest * 1e3, inProcess.Text().c_str());
  printf("  %-46s %7.2f ms  load/compile %s; target <= 0.10 %s\n",
         "index load at start-up (check + load)", loadBest * 1e3, loadCompile.Text().c_str(),
         loadCompile.Median() <= 0.10 ? "met" : "NOT MET");
  if (!haveMolvex) {
    printf("As whole processes: %s not built, no figure\n", molvex.c_str());
  } else if (!childOk) {
    printf("As whole processes: !! a child failed (floor %d, compile %d, start %d)\n",
           floorProc.status, compileProc.status, startProc.status);
  } else {
    printf("As whole processes (the child's CPU, best of %d; minor page faults):\n", kRounds);
    printf("  %-46s %7.2f ms  %5ld faults\n", "floor: nodelist_bench --floor", floorProc.cpu * 1e3,
           floorProc.faults);
    printf("  %-46s %7.2f ms  %5ld faults  compile/floor %s; target <= 1.50 %s\n",
           "molvex compiling, writing, loading the index", compileProc.cpu * 1e3,
           compileProc.faults, wholeProcess.Text().c_str(),
           wholeProcess.Median() <= 1.50 ? "met" : "NOT MET");
    printf("  %-46s %7.2f ms  %5ld faults  start/floor %s\n",
           "molvex starting with the index built", startProc.cpu * 1e3, startProc.faults,
           startFloor.Text().c_str());
  }

  if (RunCommand("command -v crashlist >/dev/null 2>&1") == 0) {
    std::string prefs = "NODELIST.065\nPOINTS.065\n";
    platform::WriteFileAtomic(platform::HostFileSystem(), dir + "/cmnodelist.prefs", prefs.data(),
                              prefs.size());
    std::string cmd = "cd '" + dir + "' && crashlist . >/dev/null 2>&1";
    int status = 0;
    double crashMs = 1e30;
    for (int i = 0; i < 3 && status == 0; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      status = RunCommand(cmd.c_str());
      crashMs = std::min(crashMs, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - t0)
                                      .count());
    }
    if (status == 0 && haveMolvex && childOk)
      printf("crashlist (Debian crashmail), same lists: %.2f ms wall, best of 3; molvex "
             "compiling %.2f ms wall, molvex/crashlist %.2f\n",
             crashMs, compileProc.wall * 1e3, compileProc.wall * 1e3 / crashMs);
    else if (status == 0)
      printf("crashlist (Debian crashmail), same lists: %.2f ms wall, best of 3\n", crashMs);
    else
      printf("crashlist: failed on the generated lists (status %d), no figure\n", status);
  } else {
    printf("crashlist: not installed (apt-get install crashmail), no side-by-side figure\n");
  }

  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
