// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/area_lock.h"

#include <cerrno>

namespace {

// EAGAIN, EACCES and EWOULDBLOCK are the ways a region lock held elsewhere is refused.
AreaStatus LockStatus(int err) {
  if (err == EAGAIN || err == EACCES || err == EWOULDBLOCK)
    return AreaStatus::Error(AreaError::kLocked, "area locked by another process", err);
  if (err) return AreaStatus::Error(AreaError::kAccess, "cannot lock the area", err);
  return AreaStatus::Ok();
}

}  // namespace

AreaStatus AreaLock::Probe(platform::File* file) { return LockStatus(file->ProbeLock(0, 1)); }

AreaStatus AreaLock::Acquire() {
  AreaStatus s = LockStatus(file_->Lock(0, 1));
  // Set only on success, so Release and the destructor unlock only a lock this object took.
  held_ = s.ok();
  return s;
}

void AreaLock::Release() {
  if (held_) file_->Unlock(0, 1);
  // Calling Release again does nothing.
  held_ = false;
}
