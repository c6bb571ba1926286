// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/deferred_removals.h"

#include <algorithm>
#include <cerrno>

#include "core/log.h"
#include "platform/files.h"

bool DeferredRemovals::Cancel(const std::string& path) {
  // Moves every copy of `path` to the tail. When there was none, the pending copies are asked
  // whether they would remove it.
  auto it = std::remove(paths_.begin(), paths_.end(), path);
  if (it == paths_.end()) return pending_ && pending_->KeepOriginal(path);
  paths_.erase(it, paths_.end());
  return true;
}

int DeferredRemovals::CommitPending() {
  if (!pending_ || pending_->Empty()) return 0;
  return pending_->Commit();
}

int DeferredRemovals::SyncDirectories() {
  // Committing first puts the originals of those copies into paths_ before any directory is
  // synced. Each directory leaves the set only after its own sync succeeds, so a later call
  // resumes at the one that failed.
  pendingFailures_ += CommitPending();
  while (!dirs_.empty()) {
    const std::string& dir = *dirs_.begin();
    if (int err = fs_.SyncDirectory(dir)) {
      TheLog.SetMsgLevel(100) << "Unable to sync directory '" << dir << "': "
                              << platform::SystemErrorText(err)
                              << ". Originals of the messages stored there are kept.\n";
      return err;
    }
    dirs_.erase(dirs_.begin());
  }
  return 0;
}

int DeferredRemovals::Flush() {
  // The commit runs before the swap, so the originals it defers are included. Failures carried
  // over from SyncDirectories are counted here and reset.
  int failures = CommitPending() + pendingFailures_;
  pendingFailures_ = 0;
  std::vector<std::string> paths;
  paths.swap(paths_);
  // On a failed sync the taken paths are dropped unremoved and the noted directories are
  // forgotten; the sync failure counts as one more.
  if (SyncDirectories() != 0) {
    dirs_.clear();
    return failures + 1;
  }
  for (const std::string& path : paths) {
    int err = fs_.Remove(path);
    // A file that is already gone is not counted as a failure.
    if (err && err != ENOENT) {
      TheLog.SetMsgLevel(100) << "Error deleting message " << path << ": "
                              << platform::SystemErrorText(err) << "\n";
      ++failures;
    }
  }
  return failures;
}
