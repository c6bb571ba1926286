// Molvex: netmail tracker and router for FidoNet-technology networks.
// ReadOnlyFileSystem: another file system seen without the right to change
// it, for a run that must only look (`--check`). Everything that reads is
// handed on; everything that would create, write, rename or remove answers
// EROFS, as a read-only mount would, so code that falls back to reading
// (an area opened for reading and writing) keeps working. One scratch
// directory may still be written: the temporary nodelist index lives there.
#ifndef MOLVEX_PLATFORM_READ_ONLY_FILE_SYSTEM_H_
#define MOLVEX_PLATFORM_READ_ONLY_FILE_SYSTEM_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace platform {

class ReadOnlyFileSystem : public FileSystem {
 public:
  /// `scratch`: a directory whose files may be written; empty for none.
  explicit ReadOnlyFileSystem(FileSystem& base, std::string scratch = std::string());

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
                  const std::function<void(const char* name)>& fn) override;
  int SyncDirectory(const std::string& dir) override;
  int SetTimes(const std::string& path, int64_t atime, int64_t mtime) override;
  bool NamesHostFiles() const override { return base_.NamesHostFiles(); }

 private:
  /// Whether the path names a file directly in the scratch directory.
  bool InScratch(const std::string& path) const;

  FileSystem& base_;
  std::string scratch_;
};

}  // namespace platform

#endif  // MOLVEX_PLATFORM_READ_ONLY_FILE_SYSTEM_H_
