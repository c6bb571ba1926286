// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/read_window.h"

#include <algorithm>

ReadWindow::ReadWindow(size_t smallest, size_t largest)
    : smallest_(smallest), largest_(std::max(smallest, largest)), next_(largest_) {}

const uint8_t* ReadWindow::Get(platform::File* f, uint64_t offset, size_t n) {
  if (Has(offset, n)) {
    ++served_;
    return buf_.get() + (offset - start_);
  }
  if (len_ != 0 || served_ != 0)
    next_ = served_ > 1 ? std::min(largest_, next_ * 2) : std::max(smallest_, next_ / 4);
  const size_t want = std::max(next_, n);
  if (want > capacity_) {
    // Not zero-filled: only the bytes the read delivers are ever looked at.
    buf_.reset(new uint8_t[want]);
    capacity_ = want;
  }
  start_ = offset;
  len_ = 0;
  served_ = 1;
  size_t got = 0;
  if (f->ReadAt(offset, buf_.get(), want, &got) != 0) return nullptr;
  len_ = got;
  return got >= n ? buf_.get() : nullptr;
}
