// Molvex: netmail tracker and router for FidoNet-technology networks.
// FileSystem: the one interface through which message bases, the outbound,
// nodelists and templates reach files, so that a test or a fuzz target can
// put an in-memory file system (or one that fails on demand) in place of
// the host's. Paths accept "\" and "/"; failures come back as errno values.
#ifndef MOLVEX_PLATFORM_FILE_SYSTEM_H_
#define MOLVEX_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct FileStat {
  bool is_dir = false;
  bool is_regular = false;
  bool is_symlink = false;  // only from LinkStat
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t mtime = 0;
  int64_t atime = 0;
  /// Device and inode: two paths with the same pair name the same file.
  uint64_t dev = 0;
  uint64_t ino = 0;
};

/// How FileSystem::Open opens a file. Every mode opens regular files only:
/// a directory answers EISDIR, any other kind of file (a FIFO, a device)
/// ENODEV, and opening never waits for a writer or a reader.
enum class OpenMode : uint8_t {
  kRead,             // an existing file, for reading
  kReadWrite,        // an existing file, for reading and writing
  kCreate,           // reading and writing; created when missing
  kCreateExclusive,  // reading and writing; EEXIST when the name is taken
  kTruncate,         // writing; created when missing, emptied when not
  kAppend,           // writing at the end; created when missing
};

/// Whether Open follows a symbolic link in the last component of the path.
/// A link refused this way answers ELOOP.
enum class Links : uint8_t { kFollow, kRefuse };

/// An open file. The destructor closes it; Close tells whether that worked.
class File {
 public:
  virtual ~File() = default;

  /// Up to `n` bytes from the current position; *got is less than n only
  /// at the end of the file. 0 or errno.
  virtual int Read(void* buf, size_t n, size_t* got) = 0;
  /// The same at `offset`, leaving the position alone.
  virtual int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  /// All `n` bytes at the current position (at the end in append mode).
  virtual int Write(const void* data, size_t n) = 0;
  virtual int WriteAt(uint64_t offset, const void* data, size_t n) = 0;
  virtual int Seek(uint64_t offset) = 0;
  virtual int Stat(FileStat* st) = 0;
  virtual int Truncate(uint64_t size) = 0;
  /// Permission bits, as chmod takes them.
  virtual int SetMode(uint32_t mode) = 0;
  /// Makes the content durable.
  virtual int Sync() = 0;
  /// Takes an exclusive advisory lock on the byte range without waiting:
  /// EAGAIN when another process holds it. Closing the file releases it.
  virtual int Lock(uint64_t offset, uint64_t length) = 0;
  virtual int Unlock(uint64_t offset, uint64_t length) = 0;
  /// 0 when Lock on the range would succeed now, EAGAIN when another
  /// process holds it; takes nothing. The default takes the lock and gives
  /// it back, which for that moment refuses it to others.
  virtual int ProbeLock(uint64_t offset, uint64_t length) {
    const int err = Lock(offset, length);
    if (err == 0) Unlock(offset, length);
    return err;
  }
  /// 0 when no other process holds a lock of any kind on the file: a
  /// record lock (fcntl, lockf) on any byte, or a whole-file lock (flock);
  /// EAGAIN when one does. What a writer that locks holds while it writes.
  virtual int ProbeAnyLock() { return ProbeLock(0, 0); }
  /// Closes now; later calls fail with EBADF.
  virtual int Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& path, OpenMode mode,
                   std::unique_ptr<File>* out, Links links = Links::kFollow) = 0;
  /// Creates a new file with a fresh name beginning ".molvex-tmp-" in `dir`
  /// ("" is the working directory), open for reading and writing, with the
  /// permissions a new file gets here; its path goes to *path.
  virtual int CreateTemp(const std::string& dir, std::unique_ptr<File>* out,
                         std::string* path) = 0;
  /// Status, following links.
  virtual int Stat(const std::string& path, FileStat* st) = 0;
  /// Status of the entry itself (a link is described, not followed).
  virtual int LinkStat(const std::string& path, FileStat* st) = 0;
  /// 0 when the path exists (and, with `read`/`write`, may be read or
  /// written by this process), else errno.
  virtual int Access(const std::string& path, bool read, bool write) = 0;
  /// Renames, replacing an existing target in one step.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  /// Renames unless the target exists (EEXIST then).
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  /// One directory; EEXIST when it is there.
  virtual int MakeDirectory(const std::string& path) = 0;
  virtual int RemoveDirectory(const std::string& path) = 0;
  /// Calls `fn` with each name in the directory ("." and ".." left out) in
  /// the order of the listing; 0 or the errno of opening the directory.
  virtual int ForEachName(const std::string& dir,
                          const std::function<void(const char* name)>& fn) = 0;
  /// Makes the directory's entries (names created, renamed or removed in
  /// it) durable.
  virtual int SyncDirectory(const std::string& dir) = 0;
  virtual int SetTimes(const std::string& path, int64_t atime, int64_t mtime) = 0;
  /// Whether its paths name files of the host, which outlive the process:
  /// what the crash handler must clean up is noted only for those.
  virtual bool NamesHostFiles() const { return false; }
};

/// The host's file system.
FileSystem& HostFileSystem();
/// How many times this process synced a file or a directory of the host's
/// file system so far: what the benchmarks print per message.
uint64_t HostSyncCount();

}  // namespace platform

#endif  // MOLVEX_PLATFORM_FILE_SYSTEM_H_
