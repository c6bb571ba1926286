// Molvex: netmail tracker and router for FidoNet-technology networks.
// FileInboundScope: puts a block's own `FileInbound:` in force while masks
// and actions look at attached files, and restores the global value on
// every way out.
#ifndef MOLVEX_PROCESS_FILE_INBOUND_SCOPE_H_
#define MOLVEX_PROCESS_FILE_INBOUND_SCOPE_H_

#include <string>

struct ScanDir;

class FileInboundScope {
 public:
  /// Changes nothing when the block is null or has no value of its own.
  explicit FileInboundScope(const ScanDir* block);
  ~FileInboundScope();
  FileInboundScope(const FileInboundScope&) = delete;
  FileInboundScope& operator=(const FileInboundScope&) = delete;

 private:
  bool active_ = false;
  std::string saved_;
};

#endif  // MOLVEX_PROCESS_FILE_INBOUND_SCOPE_H_
