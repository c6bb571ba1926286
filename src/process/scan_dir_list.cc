// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/scan_dir_list.h"

// No block can be configured yet: the run has nothing to do.
bool RunAllScanDirs() { return true; }

void PrintAllScanDirs() {}
