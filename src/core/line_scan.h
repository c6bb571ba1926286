// Molvex: netmail tracker and router for FidoNet-technology networks.
// Finding where a line of stored text ends. Every message read walks its
// text line by line, so this is the innermost loop of a scan: sixteen bytes
// are tested at a time (GCC/Clang vector extensions, plain code on any
// target), and only the block holding a hit is looked at byte by byte.
#ifndef MOLVEX_CORE_LINE_SCAN_H_
#define MOLVEX_CORE_LINE_SCAN_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// The first CR, LF or NUL in [p, end), or end when there is none. Never
/// reads outside the range.
inline const char* FindLineBreak(const char* p, const char* end) {
  typedef unsigned char Bytes16 __attribute__((vector_size(16)));
  typedef signed char Mask16 __attribute__((vector_size(16)));
  const Bytes16 zero = {};
  const Bytes16 cr = zero + '\r';
  const Bytes16 lf = zero + '\n';
  // A hit is a byte of all ones; its place in the half is the count of
  // bytes before it in memory order.
  auto place = [](uint64_t half) {
    return static_cast<size_t>(std::endian::native == std::endian::little
                                   ? std::countr_zero(half)
                                   : std::countl_zero(half)) /
           8;
  };
  while (end - p >= 16) {
    Bytes16 block;
    memcpy(&block, p, sizeof block);
    Mask16 hit = (block == cr) | (block == lf) | (block == zero);
    uint64_t halves[2];
    memcpy(halves, &hit, sizeof halves);
    if (halves[0]) return p + place(halves[0]);
    if (halves[1]) return p + 8 + place(halves[1]);
    p += 16;
  }
  while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
  return p;
}

/// Bit i set when p[i] is a CR, for the n (at most 64) bytes at p.
inline uint64_t CrMaskPortable(const char* p, size_t n) {
  uint64_t mask = 0;
  for (size_t i = 0; i < n; ++i) mask |= static_cast<uint64_t>(p[i] == '\r') << i;
  return mask;
}

/// The same for 64 readable bytes, sixteen at a time where the target has
/// SSE2 (every x86-64).
inline uint64_t CrMask64(const char* p) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
    mask |= static_cast<uint64_t>(bits) << (16 * i);
  }
  return mask;
#else
  return CrMaskPortable(p, 64);
#endif
}

/// Walks the CRs of [begin, end) in order, 64 bytes tested at a time: for a
/// text whose lines end in lone CRs, finding the next line costs a few
/// instructions instead of a search.
class CrScanner {
 public:
  CrScanner(const char* begin, const char* end) : end_(end), chunk_(begin) {
    Load(begin);
  }
  /// The first CR at or after `from`, or end.
  const char* Next(const char* from) {
    for (;;) {
      if (from >= end_) return end_;
      if (from < chunk_ || from - chunk_ >= 64) Load(from);
      const uint64_t ahead = mask_ & (~uint64_t{0} << (from - chunk_));
      if (ahead) return chunk_ + std::countr_zero(ahead);
      from = chunk_ + 64;
    }
  }

 private:
  void Load(const char* at) {
    chunk_ = at;
    const size_t left = static_cast<size_t>(end_ - at);
    mask_ = left >= 64 ? CrMask64(at) : CrMaskPortable(at, left);
  }

  const char* end_;
  const char* chunk_;
  uint64_t mask_ = 0;
};

#endif  // MOLVEX_CORE_LINE_SCAN_H_
