// Molvex: netmail tracker and router for FidoNet-technology networks.
// MemoryFileSystem: a whole file system in memory, for tests and fuzz
// targets, that can also fail on demand (a full disk after so many bytes, a
// file another program holds). It behaves as the host's does where the
// system relies on it: names are case-sensitive, a parent directory must
// exist, renames replace or refuse as asked, only regular files open.
#ifndef MOLVEX_PLATFORM_MEMORY_FILE_SYSTEM_H_
#define MOLVEX_PLATFORM_MEMORY_FILE_SYSTEM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;

  int Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* out,
           Links links = Links::kFollow) override;
  int CreateTemp(const std::string& dir, std::unique_ptr<File>* out,
                 std::string* path) override;
  int Stat(const std::string& path, FileStat* st) override;
  int LinkStat(const std::string& path, FileStat* st) override;
  int Access(const std::string& path, bool read, bool write) override;
  int Rename(const std::string& from, const std::string& to) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  int MakeDirectory(const std::string& path) override;
  int RemoveDirectory(const std::string& path) override;
  int ForEachName(const std::string& dir,
                  const std::function<void(const char*)>& fn) override;
  int SyncDirectory(const std::string& dir) override;
  int SetTimes(const std::string& path, int64_t atime, int64_t mtime) override;

  // Setting up and looking at the contents.

  /// Creates or replaces a file (its directories are created too).
  void AddFile(const std::string& path, const std::string& content,
               int64_t mtime = 0);
  /// Creates the directory and every missing level above it.
  void AddDirectory(const std::string& path);
  /// A FIFO (or any entry that is neither file nor directory).
  void AddSpecial(const std::string& path);
  /// A symbolic link to `target`.
  void AddLink(const std::string& path, const std::string& target);
  bool Exists(const std::string& path) const;
  /// The file's content; empty when there is no such file.
  std::string Content(const std::string& path) const;
  /// The names in the directory, sorted.
  std::vector<std::string> Names(const std::string& dir) const;

  // Faults.

  /// Every write fails with `err` once `bytes` bytes were written in all,
  /// counted from now (a full disk); 0 bytes turns it off.
  void FailWritesAfter(size_t bytes, int err);
  /// Opening a file whose last path component is `name` fails with `err`
  /// (a file another program holds); an empty name turns it off.
  void FailOpen(const std::string& name, int err);
  /// Locks on that file fail as if another process held them.
  void HoldLock(const std::string& path);
  /// Syncs of directories done so far, for tests of durability order.
  const std::vector<std::string>& DirectorySyncs() const { return dir_syncs_; }

 private:
  struct Node;
  class MemFile;
  friend class MemFile;

  static std::string Normal(const std::string& path);
  static std::string Parent(const std::string& normal);
  Node* Find(const std::string& normal);
  const Node* Find(const std::string& normal) const;
  /// Follows links (a few levels) from a normal path.
  std::string Resolve(const std::string& normal) const;
  /// Counts `n` bytes against the write fault; 0 or the fault's errno
  /// (`*allowed` then tells how many may still be written).
  int Charge(size_t n, size_t* allowed);

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  uint64_t next_ino_ = 1;
  uint64_t temp_counter_ = 0;
  size_t write_budget_ = 0;
  bool write_fault_ = false;
  int write_errno_ = 0;
  std::string open_fault_name_;
  int open_fault_errno_ = 0;
  std::set<std::string> held_locks_;
  std::map<const Node*, const File*> locks_;
  std::vector<std::string> dir_syncs_;
};

}  // namespace platform

#endif  // MOLVEX_PLATFORM_MEMORY_FILE_SYSTEM_H_
