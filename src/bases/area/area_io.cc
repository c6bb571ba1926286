// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/area_io.h"

#include <cerrno>

// ENOSPC, EDQUOT and EFBIG all mean the write found no room: on the disk, in the quota, or under
// the file size limit. Any other errno, such as a permission error, reports kAccess.
AreaStatus WriteFailure(int err, const std::string& what) {
  const AreaError code = (err == ENOSPC || err == EDQUOT || err == EFBIG)
                             ? AreaError::kNoDiskSpace
                             : AreaError::kAccess;
  return AreaStatus::Error(code, "cannot write " + what, err);
}

AreaStatus ReadExact(platform::File* f, uint64_t offset, size_t n, std::string* out,
                     const std::string& what) {
  // Sized before the read so ReadAt fills out's own buffer. On a short read out still holds n
  // bytes, with an unread tail.
  out->resize(n);
  size_t got = 0;
  const int err = f->ReadAt(offset, out->data(), n, &got);
  if (err) return AreaStatus::Error(AreaError::kAccess, "cannot read " + what, err);
  // The read itself succeeded but the file ended before offset + n, so this is damage, with no
  // errno.
  if (got != n) return AreaStatus::Error(AreaError::kBadFile, what + " cut short");
  return AreaStatus::Ok();
}

AreaStatus WriteAll(platform::File* f, uint64_t offset, const std::string& bytes,
                    const std::string& what) {
  const int err = f->WriteAt(offset, bytes.data(), bytes.size());
  return err ? WriteFailure(err, what) : AreaStatus::Ok();
}
