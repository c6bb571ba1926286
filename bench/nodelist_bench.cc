// Molvex: netmail tracker and router for FidoNet-technology networks.
// Nodelist compile and index load on a full-size generated nodelist and
// point list, each figure beside its reference: a floor program that only
// reads the lines, the compile itself, and Debian's crashlist when present.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/file_utils.h"
#include "core/log.h"
#include "nodelist/nodelists.h"
#include "nodelist_gen.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

double BestMs(int runs, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (ms < best) best = ms;
  }
  return best;
}

// The least any nodelist reader does: read every line of the files.
size_t ReadLinesOnly(const std::string& a, const std::string& b) {
  size_t lines = 0;
  char buf[1024];
  for (const std::string* path : {&a, &b}) {
    FILE* f = platform::OpenFile(path->c_str(), "rb");
    if (!f) return 0;
    while (fgets(buf, sizeof buf, f)) lines += buf[0] != '\0';
    fclose(f);
  }
  return lines;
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

}  // namespace

int main() {
  namespace fs = std::filesystem;
  TheLog.SetLevel(0);  // errors only: the compile's progress lines stay quiet
  fs::path base =
      fs::temp_directory_path() /
      ("molvex-nodelist-bench-" +
       std::to_string(
           std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(base);
  std::string dir = base.string();

  nodelist_gen::Generated g = nodelist_gen::Generate();
  std::string nl = dir + "/NODELIST.065", pts = dir + "/POINTS.065";
  if (platform::WriteFileAtomic(platform::HostFileSystem(), nl.c_str(), g.nodelist.data(),
                                g.nodelist.size()) ||
      platform::WriteFileAtomic(platform::HostFileSystem(), pts.c_str(), g.pointlist.data(),
                                g.pointlist.size())) {
    fprintf(stderr, "nodelist_bench: cannot write the generated lists\n");
    return 1;
  }
  printf(
      "generated: %d nodes, %d points; %.1f MB nodelist + %.1f MB point list\n",
      g.nodes, g.points, g.nodelist.size() / 1e6, g.pointlist.size() / 1e6);

  size_t lines = 0;
  double floorMs = BestMs(7, [&] { lines = ReadLinesOnly(nl, pts); });

  NodeLists lists(platform::HostFileSystem());
  Configure(&lists, dir);
  bool ok = true;
  double compileMs = BestMs(7, [&] { ok = ok && lists.Compile(); });
  if (!ok) {
    fprintf(stderr, "nodelist_bench: compile failed\n");
    return 1;
  }
  // What start-up does after the statements: decide, then load.
  double loadMs = BestMs(21, [&] { ok = ok && lists.Prepare(); });
  if (!ok) {
    fprintf(stderr, "nodelist_bench: load failed\n");
    return 1;
  }
  FtnAddress probe = FtnAddress::FromText("2:2001/1");
  printf("index: %lld bytes; 2:2001/1 is %s\n",
         static_cast<long long>(fs::file_size(dir + "/molvex.ndl")),
         lists.Find(probe) != nodelist::NONODE ? "listed" : "NOT LISTED");

  printf("%-44s %9.2f ms\n", "floor: read the lines only", floorMs);
  printf("%-44s %9.2f ms   compile/floor  = %.2f (target <= 3)\n",
         "compile (text to index file)", compileMs, compileMs / floorMs);
  printf("%-44s %9.2f ms   load/compile   = %.3f (target <= 0.1)\n",
         "index load at start-up (check + load)", loadMs, loadMs / compileMs);
  (void)lines;

  if (RunCommand("command -v crashlist >/dev/null 2>&1") == 0) {
    std::string prefs = "NODELIST.065\nPOINTS.065\n";
    platform::WriteFileAtomic(platform::HostFileSystem(), dir + "/cmnodelist.prefs", prefs.data(),
                              prefs.size());
    std::string cmd = "cd '" + dir + "' && crashlist . >/dev/null 2>&1";
    int status = 0;
    double crashMs = BestMs(3, [&] { status = RunCommand(cmd.c_str()); });
    if (status == 0)
      printf("%-44s %9.2f ms   compile/crashlist = %.2f\n",
             "crashlist (Debian crashmail), same lists", crashMs,
             compileMs / crashMs);
    else
      printf(
          "crashlist: failed on the generated lists (status %d), no figure\n",
          status);
  } else {
    printf(
        "crashlist: not installed (apt-get install crashmail), no side-by-side "
        "figure\n");
  }

  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
