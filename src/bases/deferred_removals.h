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

/// Copies written but not yet durable that must be before any original
/// leaves its base: the messages routed into the outbound, whose packets
/// are written and synced together. DeferredRemovals commits them first
/// whenever it is about to let an original go.
class PendingCopies {
 public:
  virtual ~PendingCopies() = default;
  /// Writes and syncs what is pending; the originals of what was stored
  /// go to the removals. Answers the failures (logged, the originals kept).
  virtual int Commit() = 0;
  virtual bool Empty() const = 0;
  /// The original was written again and is to stay; false when no
  /// pending copy waits to remove it.
  virtual bool KeepOriginal(const std::string& path) = 0;
  /// The group is full: it should be committed (and its originals
  /// removed) before the next message.
  virtual bool Due() const = 0;
};

class DeferredRemovals {
 public:
  explicit DeferredRemovals(platform::FileSystem& fs) : fs_(fs) {}
  DeferredRemovals(const DeferredRemovals&) = delete;
  DeferredRemovals& operator=(const DeferredRemovals&) = delete;

  /// The directory received files that must be durable before the next
  /// removal.
  void NoteDirectory(const std::string& dir) { dirs_.insert(dir); }
  /// The file is to be removed at the next Flush.
  void Defer(const std::string& path) {
    if (catch_) {
      *catch_ = path;
      catch_ = nullptr;
      return;
    }
    paths_.push_back(path);
  }
  /// The file was written again and is to stay; false when it was not
  /// deferred.
  bool Cancel(const std::string& path);
  bool Empty() const {
    return paths_.empty() && dirs_.empty() && (!pending_ || pending_->Empty());
  }

  /// The copies committed before every sync and removal; null for none.
  void SetPending(PendingCopies* pending) { pending_ = pending; }
  /// `pending` is what is committed before every sync and removal.
  bool CommitsFirst(const PendingCopies* pending) const {
    return pending && pending_ == pending;
  }
  /// The pending copies' group is full.
  bool Due() const { return pending_ && pending_->Due(); }
  /// While set, the next file deferred goes to *to instead (and the catch
  /// ends): a deletion that must wait for its own copy's commit.
  void Catch(std::string* to) { catch_ = to; }

  /// Syncs the noted directories now, for a deletion that cannot wait (a
  /// packet rewritten without the messages moved out of it): 0, or the
  /// first error (logged; that directory stays noted). The pending copies
  /// are committed first; their failures count at the next Flush.
  int SyncDirectories();

  /// Syncs the noted directories, then removes the deferred files. When a
  /// sync fails every deferred file stays (the messages are then stored
  /// twice). Failures are logged with the system's reason; answers how
  /// many there were, those of committing the pending copies included.
  int Flush();

 private:
  int CommitPending();

  platform::FileSystem& fs_;
  PendingCopies* pending_ = nullptr;
  std::string* catch_ = nullptr;
  int pendingFailures_ = 0;
  std::set<std::string> dirs_;
  std::vector<std::string> paths_;
};

#endif  // MOLVEX_BASES_DEFERRED_REMOVALS_H_
