// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/pending_handlers.h"

#include "config/config_reader.h"

namespace {

int (*g_scan_dir_base_for_testing)(ScanDir*, const char*) = nullptr;

int NotAvailable(const char* statement) {
  return ConfigError(std::string(statement) + " is not available yet.");
}

}  // namespace

int HandleScanDirBase(ScanDir* block, const char* name) {
  if (g_scan_dir_base_for_testing) return g_scan_dir_base_for_testing(block, name);
  return NotAvailable("ScanDir:");
}

int HandleTempMail(const char*) { return NotAvailable("TempMail:"); }

int HandleTrafficLog(const char*) { return NotAvailable("TrafficLog:"); }

int HandleFileBoxDir(const char*) { return NotAvailable("FileBoxDir:"); }

int HandleFileBoxType(FileBoxKind) { return NotAvailable("FileBoxType:"); }

int HandleAddToNullPkt() { return NotAvailable("AddToNullPkt"); }

int HandleKillRoutedMessage(KillRoutedMode) {
  return NotAvailable("KillRoutedMessage:");
}

int HandlePassword(const FtnAddress&, const char*) {
  return NotAvailable("Password:");
}

int HandleBadMessages(BadMailTreatment, const char*) {
  return NotAvailable("BadMessages:");
}

int HandleBadPackets(BadMailTreatment, const char*) {
  return NotAvailable("BadPackets:");
}

void SetScanDirBaseForTesting(int (*handler)(ScanDir*, const char*)) {
  g_scan_dir_base_for_testing = handler;
}
