// Molvex: netmail tracker and router for FidoNet-technology networks.
// Deleting an original whose copy was just stored elsewhere is safe only
// once the copy's directory entry is durable, which takes a sync of that
// directory: one per message doubles what a Move costs. So the run defers
// such deletions: the directories that received copies are noted, and at
// the end of each scan block they are synced once, then the originals go.
// A crash before that leaves a message twice, never nowhere.
#ifndef MOLVEX_BASES_DEFERRED_REMOVALS_H_
#define MOLVEX_BASES_DEFERRED_REMOVALS_H_

#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

class DeferredRemovals {
 public:
  explicit DeferredRemovals(platform::FileSystem& fs) : fs_(fs) {}
  DeferredRemovals(const DeferredRemovals&) = delete;
  DeferredRemovals& operator=(const DeferredRemovals&) = delete;

  /// The directory received files that must be durable before the next
  /// removal.
  void NoteDirectory(const std::string& dir) { dirs_.insert(dir); }
  /// The file is to be removed at the next Flush.
  void Defer(const std::string& path) { paths_.push_back(path); }
  /// The file was written again and is to stay; false when it was not
  /// deferred.
  bool Cancel(const std::string& path);
  bool Empty() const { return paths_.empty() && dirs_.empty(); }

  /// Syncs the noted directories now, for a deletion that cannot wait (a
  /// packet rewritten without the messages moved out of it): 0, or the
  /// first error (logged; that directory stays noted).
  int SyncDirectories();

  /// Syncs the noted directories, then removes the deferred files. When a
  /// sync fails every deferred file stays (the messages are then stored
  /// twice). Failures are logged with the system's reason; answers how
  /// many there were.
  int Flush();

 private:
  platform::FileSystem& fs_;
  std::set<std::string> dirs_;
  std::vector<std::string> paths_;
};

#endif  // MOLVEX_BASES_DEFERRED_REMOVALS_H_
