// Molvex: netmail tracker and router for FidoNet-technology networks.
// The configured scan blocks, run once each in configuration order.
#ifndef MOLVEX_PROCESS_SCAN_DIR_LIST_H_
#define MOLVEX_PROCESS_SCAN_DIR_LIST_H_

/// Runs every block; stops at the first that fails. False when one failed.
bool RunAllScanDirs();
/// Lists every block into the log (level 105).
void PrintAllScanDirs();

#endif  // MOLVEX_PROCESS_SCAN_DIR_LIST_H_
