// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "platform/posix_file.h"

#include <atomic>

namespace platform {

namespace {
// Relaxed order: only the count matters, and nothing else is published with it.
std::atomic<uint64_t> g_syncs{0};
}  // namespace

// PosixFile::Sync calls this before fsync, so failed syncs count too.
void CountSync() { g_syncs.fetch_add(1, std::memory_order_relaxed); }
uint64_t HostSyncCount() { return g_syncs.load(std::memory_order_relaxed); }

void FillStat(const struct stat& s, FileStat* st) {
  st->is_dir = S_ISDIR(s.st_mode);
  st->is_regular = S_ISREG(s.st_mode);
  st->is_symlink = S_ISLNK(s.st_mode);
  // mode keeps the type bits, and the times are whole seconds.
  st->mode = s.st_mode;
  st->size = s.st_size;
  st->mtime = s.st_mtime;
  st->atime = s.st_atime;
  st->dev = static_cast<uint64_t>(s.st_dev);
  st->ino = static_cast<uint64_t>(s.st_ino);
}

}  // namespace platform
