// Molvex: netmail tracker and router for FidoNet-technology networks.
// AreaLock: the region lock on byte 0 of an area's main file that every
// program changing a Squish or JAM area takes first, held for one change.
#ifndef MOLVEX_BASES_AREA_AREA_LOCK_H_
#define MOLVEX_BASES_AREA_AREA_LOCK_H_

#include "bases/area/area_status.h"
#include "platform/file_system.h"

class AreaLock {
 public:
  explicit AreaLock(platform::File* file) : file_(file) {}
  ~AreaLock() { Release(); }
  AreaLock(const AreaLock&) = delete;
  AreaLock& operator=(const AreaLock&) = delete;

  /// Takes the lock without waiting: kLocked when another process holds
  /// it. Waiting is the caller's choice; a tracker run simply leaves the
  /// area for the next run.
  AreaStatus Acquire();
  void Release();
  /// Ok when no other process holds the lock at this moment, kLocked when
  /// one does; takes nothing.
  static AreaStatus Probe(platform::File* file);

 private:
  platform::File* file_;
  bool held_ = false;
};

#endif  // MOLVEX_BASES_AREA_AREA_LOCK_H_
