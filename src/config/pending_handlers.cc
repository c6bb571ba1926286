// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/pending_handlers.h"

#include "config/config_reader.h"

namespace {

int NotAvailable(const char* statement) {
  return ConfigError(std::string(statement) + " is not available yet.");
}

}  // namespace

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

int HandleBadPackets(BadMailTreatment, const char*) {
  return NotAvailable("BadPackets:");
}
