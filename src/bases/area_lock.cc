// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area_lock.h"

#include <cerrno>

AreaStatus AreaLock::Acquire() {
  // Locks only the first byte. The three "busy" errors are reported as kLocked and any other error
  // as kAccess; held_ is set only on success.
  const int err = file_->Lock(0, 1);
  if (err == EAGAIN || err == EACCES || err == EWOULDBLOCK)
    return AreaStatus::Error(AreaError::kLocked, "area locked by another process", err);
  if (err) return AreaStatus::Error(AreaError::kAccess, "cannot lock the area", err);
  held_ = true;
  return AreaStatus::Ok();
}

void AreaLock::Release() {
  // Unlocks only what Acquire took, so a second call, or a call after a failed Acquire, does
  // nothing.
  if (held_) file_->Unlock(0, 1);
  held_ = false;
}
