// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/pending_handlers.h"

#include <string>

namespace {

Status NotAvailable(const char* statement) {
  return Status::Error(std::string(statement) + " is not available yet.");
}

}  // namespace

Status HandleTempMail(const char*, const StatementTarget&) {
  return NotAvailable("TempMail:");
}

Status HandleTrafficLog(const char*, const StatementTarget&) {
  return NotAvailable("TrafficLog:");
}

Status HandleFileBoxDir(const char*, const StatementTarget&) {
  return NotAvailable("FileBoxDir:");
}

Status HandleFileBoxType(FileBoxKind, const StatementTarget&) {
  return NotAvailable("FileBoxType:");
}

Status HandleAddToNullPkt(const StatementTarget&) { return NotAvailable("AddToNullPkt"); }

Status HandleKillRoutedMessage(KillRoutedMode, const StatementTarget&) {
  return NotAvailable("KillRoutedMessage:");
}
