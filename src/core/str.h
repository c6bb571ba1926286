// Molvex: netmail tracker and router for FidoNet-technology networks.
// Str, the growable text buffer with which addresses, log lines, Via lines
// and template output are built. Positions count from 1. A position outside
// the text is answered with the error text ("Diapason out of range"), never
// by reading or writing past the block.
#ifndef MOLVEX_CORE_STR_H_
#define MOLVEX_CORE_STR_H_

#include <cstdint>
#include <ostream>

class Str {
 public:
  Str();
  Str(const char* s);  // NOLINT: implicit on purpose, as text literals convert
  Str(const Str& other);
  Str(Str&& other) noexcept;
  ~Str();

  Str& operator=(const Str& other);
  Str& operator=(Str&& other) noexcept;
  Str& operator=(const char* s);
  Str& operator=(char c);

  /// Frees the block; the string is then empty with no block at all.
  void Clear();

  /// Writes the terminator at `len` and returns the text.
  const char* c_str() const;
  uint32_t Length() const { return len; }
  uint32_t Capacity() const { return cap; }
  bool Empty() const { return len == 0; }
  /// The characters, not terminated (valid while the string is unchanged).
  const char* Data() const { return buf; }

  Str& operator+=(char c);
  Str& operator+=(int32_t n);
  Str& operator+=(uint32_t n);
  Str& operator+=(const Str& s);
  Str& operator+=(const char* s);
  Str& Append(const char* s, uint32_t n);

  /// Positions from 1; count 0 means up to the end. The characters go to
  /// *out; answers null, or "Diapason out of range" (with *out left alone)
  /// when start is 0 or the range leaves the string.
  const char* Substr(uint32_t start, uint32_t count, Str* out) const;
  /// The same range removed; null or "Diapason out of range".
  const char* Remove(uint32_t start, uint32_t count);
  /// The character at a position from 1 into *out: null, "Index is 0" or
  /// "Index out of range".
  const char* At(uint32_t pos, char* out) const;
  /// Like At, but first "Str is NULL" when there is no block.
  const char* CheckedAt(uint32_t pos, char* out) const;
  /// Position of the first occurrence, from 1; 0 when absent or null.
  uint32_t Find(const char* text) const;
  /// Removes every character of the set from the end, then from the start.
  void Trim(const char* set);
  void ToUpper();

  friend bool operator==(const Str& a, const Str& b);
  friend bool operator==(const Str& a, const char* b);
  friend bool operator==(const char* a, const Str& b);
  friend std::ostream& operator<<(std::ostream& os, const Str& s);

 private:
  void Reserve(uint32_t n);
  void AppendUnsigned(uint64_t n);

  mutable char* buf;
  uint32_t len;
  uint32_t cap;
  uint32_t radix;
};

Str operator+(const Str& a, const Str& b);
Str operator+(const Str& a, const char* b);
Str operator+(const char* a, const Str& b);

#endif  // MOLVEX_CORE_STR_H_
