// Molvex: netmail tracker and router for FidoNet-technology networks.
// The program's own scan, run in this process on a configuration text:
// what the scan benchmarks set against their floors.
#ifndef MOLVEX_BENCH_SCAN_PROGRAM_H_
#define MOLVEX_BENCH_SCAN_PROGRAM_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/config_reader.h"
#include "config/run_config.h"
#include "platform/file_ops.h"
#include "process/scan_dir.h"
#include "scan_floor.h"

namespace bench {

/// Reads `config` and runs its blocks over the `n` messages they scan;
/// a refused configuration or a stopped run is said on standard output.
inline Figures ScanProgram(const std::string& config, uint32_t n) {
  Figures f;
  ResetPeak();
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
  f.peakKib = PeakKib();
  f.messages = n;
  return f;
}

}  // namespace bench

#endif  // MOLVEX_BENCH_SCAN_PROGRAM_H_
