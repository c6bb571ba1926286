// Molvex: netmail tracker and router for FidoNet-technology networks.
// The one little-endian codec of the system: fixed-width numbers go least
// significant byte first on every host. Used by *.MSG, packets, Squish, JAM
// and the nodelist index. Readers never read past the end of their span.
#ifndef MOLVEX_CORE_CODING_H_
#define MOLVEX_CORE_CODING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline void EncodeFixed16(uint8_t* dst, uint16_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeFixed32(uint8_t* dst, uint32_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
  dst[2] = static_cast<uint8_t>(v >> 16);
  dst[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t DecodeFixed16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PutFixed16(std::string* dst, uint16_t v) {
  uint8_t b[2];
  EncodeFixed16(b, v);
  dst->append(reinterpret_cast<char*>(b), 2);
}
inline void PutFixed32(std::string* dst, uint32_t v) {
  uint8_t b[4];
  EncodeFixed32(b, v);
  dst->append(reinterpret_cast<char*>(b), 4);
}
/// Appends exactly `width` bytes: the text cut to width-1 characters (so a
/// terminator always fits) and padded with NULs.
inline void PutFixedText(std::string* dst, const char* text, size_t width) {
  size_t n = text ? strnlen(text, width ? width - 1 : 0) : 0;
  dst->append(text ? text : "", n);
  dst->append(width - n, '\0');
}

/// A bounded reader over a byte span: every Get fails (returns false and
/// leaves the output alone) rather than read past the end.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t Remaining() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* Position() const { return p_; }
  bool GetFixed8(uint8_t* v) {
    if (Remaining() < 1) return false;
    *v = *p_++;
    return true;
  }
  bool GetFixed16(uint16_t* v) {
    if (Remaining() < 2) return false;
    *v = DecodeFixed16(p_);
    p_ += 2;
    return true;
  }
  bool GetFixed32(uint32_t* v) {
    if (Remaining() < 4) return false;
    *v = DecodeFixed32(p_);
    p_ += 4;
    return true;
  }
  bool GetBytes(void* dst, size_t n) {
    if (Remaining() < n) return false;
    memcpy(dst, p_, n);
    p_ += n;
    return true;
  }
  /// Reads a fixed field of `width` bytes into `dst` (capacity `width`),
  /// always terminated; a field without a NUL loses its last byte.
  bool GetFixedText(char* dst, size_t width) {
    if (Remaining() < width || width == 0) return false;
    memcpy(dst, p_, width);
    dst[width - 1] = '\0';
    p_ += width;
    return true;
  }
  bool Skip(size_t n) {
    if (Remaining() < n) return false;
    p_ += n;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

#endif  // MOLVEX_CORE_CODING_H_
