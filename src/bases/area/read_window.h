// Molvex: netmail tracker and router for FidoNet-technology networks.
// ReadWindow: reads at offsets of one file, served from a buffer that a
// single large read refills. A scan over an area asks for a few hundred
// bytes per message, mostly moving forward; one system call per window
// instead of one per record is what makes it cost little more than
// reading the file.
#ifndef MOLVEX_BASES_AREA_READ_WINDOW_H_
#define MOLVEX_BASES_AREA_READ_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_system.h"

class ReadWindow {
 public:
  /// Refills read between `smallest` and `largest` bytes: a window that
  /// served a single request (the file is read out of order) makes the
  /// next one smaller, one that served more makes it larger again.
  ReadWindow(size_t smallest, size_t largest);

  /// Whether the `n` bytes at `offset` are in the window now.
  bool Has(uint64_t offset, size_t n) const {
    return offset >= start_ && offset - start_ <= len_ && n <= len_ - (offset - start_);
  }
  /// The `n` bytes at `offset`, read into the window when they are not
  /// there; nullptr when the file ends before them or cannot be read.
  /// Valid until the next call.
  const uint8_t* Get(platform::File* f, uint64_t offset, size_t n);
  /// Forgets the bytes held, so that the next Get reads the file.
  void Drop() { len_ = 0; }

 private:
  size_t smallest_, largest_, next_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t capacity_ = 0;
  uint64_t start_ = 0;
  size_t len_ = 0;
  /// Requests the current window served.
  uint32_t served_ = 0;
};

#endif  // MOLVEX_BASES_AREA_READ_WINDOW_H_
