// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/pending_handlers.h"

#include "bases/msg_base.h"
#include "config/config_reader.h"

namespace {

int (*g_scan_dir_base_for_testing)(ScanDir*, const char*) = nullptr;
std::unique_ptr<MsgBase> (*g_target_base_for_testing)(const char*,
                                                       std::string*) = nullptr;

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

std::unique_ptr<MsgBase> MakeTargetBase(const char* name, std::string* error) {
  if (g_target_base_for_testing) return g_target_base_for_testing(name, error);
  *error = "Message bases are not available yet.";
  return nullptr;
}

void SetTargetBaseMakerForTesting(
    std::unique_ptr<MsgBase> (*maker)(const char*, std::string*)) {
  g_target_base_for_testing = maker;
}

void SetScanDirBaseForTesting(int (*handler)(ScanDir*, const char*)) {
  g_scan_dir_base_for_testing = handler;
}
