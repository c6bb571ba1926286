// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/file_inbound_scope.h"

#include <utility>

#include "config/settings.h"
#include "process/scan_dir.h"

FileInboundScope::FileInboundScope(const ScanDir* block) {
  // Without a block, or with a block that has no value of its own, the scope stays inactive and
  // the global FileInbound is left as it was.
  if (!block || block->FileInbound.empty()) return;
  saved_ = std::move(FileInbound);
  FileInbound = block->FileInbound;
  active_ = true;
}

FileInboundScope::~FileInboundScope() {
  // Only an active scope puts the saved global value back.
  if (active_) FileInbound = std::move(saved_);
}
