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
