// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/scan_dir.h"

List<ScanDir> ScanDirs;
ScanDir* CurrentScanDir = nullptr;
ScanDir* BeforeRouteScanDir = nullptr;
ScanDir* AfterRouteScanDir = nullptr;

void AddScanDir(ScanDir* block, SpecialBlock special) {
  ScanDirs.Append(block);
  CurrentScanDir = block;
  if (special == SpecialBlock::kBeforeRoute) BeforeRouteScanDir = block;
  if (special == SpecialBlock::kAfterRoute) AfterRouteScanDir = block;
}

void ReleaseScanDirs() {
  CurrentScanDir = BeforeRouteScanDir = AfterRouteScanDir = nullptr;
  ScanDirs.Clear();
}
