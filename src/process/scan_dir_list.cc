// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/scan_dir_list.h"

#include "core/checkpoint.h"
#include "process/scan_dir.h"

bool RunAllScanDirs() {
  for (ScanDir* block : ScanDirs) {
    CrashCheckpoint = 75;
    if (!block->Run()) return false;
  }
  return true;
}

void PrintAllScanDirs() {
  for (const ScanDir* block : ScanDirs) block->Print();
}
