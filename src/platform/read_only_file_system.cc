// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "platform/read_only_file_system.h"

#include <cerrno>

#include "platform/file_ops.h"
#include "platform/files.h"

namespace platform {

// The scratch directory is held in native form without trailing separators, so "idx/" and "idx//"
// are both kept as "idx"; a lone "/" is kept as it is.
ReadOnlyFileSystem::ReadOnlyFileSystem(FileSystem& base, std::string scratch)
    : base_(base), scratch_(NativePath(scratch)) {
  while (scratch_.size() > 1 && scratch_.back() == '/') scratch_.pop_back();
}

bool ReadOnlyFileSystem::InScratch(const std::string& path) const {
  // Only names directly inside it: "scratch/../x" must not count.
  if (scratch_.empty()) return false;
  const std::string p = NativePath(path);
  // The "/.." test also turns away a name that merely begins with two dots, such as "scratch/..x".
  return DirectoryOf(p) == scratch_ && p.find("/..") == std::string::npos;
}

int ReadOnlyFileSystem::Open(const std::string& path, OpenMode mode,
                             std::unique_ptr<File>* out, Links links) {
  // Only kRead passes everywhere. Any other mode, even one that also reads, gets EROFS outside the
  // scratch directory.
  if (mode != OpenMode::kRead && !InScratch(path)) return EROFS;
  return base_.Open(path, mode, out, links);
}

int ReadOnlyFileSystem::CreateTemp(const std::string& dir, std::unique_ptr<File>* out,
                                   std::string* path) {
  // A temporary file may be made only in the scratch directory itself, not in one below it. With
  // no scratch directory, none may be made at all.
  if (scratch_.empty() || NativePath(dir) != scratch_) return EROFS;
  return base_.CreateTemp(dir, out, path);
}

int ReadOnlyFileSystem::Stat(const std::string& path, FileStat* st) {
  return base_.Stat(path, st);
}

int ReadOnlyFileSystem::LinkStat(const std::string& path, FileStat* st) {
  return base_.LinkStat(path, st);
}

int ReadOnlyFileSystem::Access(const std::string& path, bool read, bool write) {
  // Asking changes nothing: what the run would be allowed is the answer.
  return base_.Access(path, read, write);
}

int ReadOnlyFileSystem::Rename(const std::string& from, const std::string& to) {
  // Both names must lie in the scratch directory. Otherwise a rename could take a file away from
  // its place outside it, or overwrite one there.
  if (!InScratch(from) || !InScratch(to)) return EROFS;
  return base_.Rename(from, to);
}

int ReadOnlyFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  if (!InScratch(from) || !InScratch(to)) return EROFS;
  return base_.RenameNoReplace(from, to);
}

int ReadOnlyFileSystem::Remove(const std::string& path) {
  if (!InScratch(path)) return EROFS;
  return base_.Remove(path);
}

// Directories are never made or removed, not even inside the scratch directory.
int ReadOnlyFileSystem::MakeDirectory(const std::string&) { return EROFS; }

int ReadOnlyFileSystem::RemoveDirectory(const std::string&) { return EROFS; }

int ReadOnlyFileSystem::ForEachName(const std::string& dir,
                                    const std::function<void(const char* name)>& fn) {
  return base_.ForEachName(dir, fn);
}

int ReadOnlyFileSystem::SyncDirectory(const std::string& dir) {
  return base_.SyncDirectory(dir);
}

// Times change only for files in the scratch directory, like any other write.
int ReadOnlyFileSystem::SetTimes(const std::string& path, int64_t atime, int64_t mtime) {
  if (!InScratch(path)) return EROFS;
  return base_.SetTimes(path, atime, mtime);
}

}  // namespace platform
