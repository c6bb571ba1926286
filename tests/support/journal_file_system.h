// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: a file system that notes the steps that decide durability
// (renames, removals, directory syncs) in their order, over another one,
// and can fail the directory syncs.
#ifndef MOLVEX_TESTS_SUPPORT_JOURNAL_FILE_SYSTEM_H_
#define MOLVEX_TESTS_SUPPORT_JOURNAL_FILE_SYSTEM_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/forwarding_file_system.h"

class JournalFileSystem : public ForwardingFileSystem {
 public:
  explicit JournalFileSystem(platform::FileSystem& base) : ForwardingFileSystem(base) {}

  /// "rename A B", "remove P", "sync D", in the order done.
  std::vector<std::string> journal;
  /// Directory syncs fail with this error (0: they succeed).
  int syncError = 0;

  int Rename(const std::string& from, const std::string& to) override {
    journal.push_back("rename " + from + " " + to);
    return base_.Rename(from, to);
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    journal.push_back("rename " + from + " " + to);
    return base_.RenameNoReplace(from, to);
  }
  int Remove(const std::string& path) override {
    journal.push_back("remove " + path);
    return base_.Remove(path);
  }
  int SyncDirectory(const std::string& dir) override {
    journal.push_back("sync " + dir);
    return syncError ? syncError : base_.SyncDirectory(dir);
  }
};

#endif  // MOLVEX_TESTS_SUPPORT_JOURNAL_FILE_SYSTEM_H_
