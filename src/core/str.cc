// Molvex: netmail tracker and router for FidoNet-technology networks.
// Str: blocks of 513 + k*512 bytes, so a growing string is reallocated once
// per 512 characters and a shrinking one gives back memory.
#include "core/str.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Blocks come in 513 + k*512 bytes: 512 characters per step, plus one byte for the terminator that
// c_str writes.
constexpr uint32_t kBlock = 512;
}  // namespace

Str::Str() : buf(nullptr), len(0), cap(0), radix(10) { Reserve(1); }

Str::Str(const char* s) : buf(nullptr), len(0), cap(0), radix(10) {
  uint32_t n = s ? static_cast<uint32_t>(strlen(s)) : 0;
  Reserve(n + 1);
  if (n) memcpy(buf, s, n);
  len = n;
}

Str::Str(const Str& other) : buf(nullptr), len(0), cap(0), radix(10) {
  Reserve(other.len + 1);
  if (other.len) memcpy(buf, other.buf, other.len);
  len = other.len;
}

// Leaves the source with no block, which c_str answers with an empty text.
Str::Str(Str&& other) noexcept
    : buf(other.buf), len(other.len), cap(other.cap), radix(10) {
  other.buf = nullptr;
  other.len = other.cap = 0;
}

Str::~Str() { free(buf); }

Str& Str::operator=(const Str& other) {
  if (this == &other) return *this;
  Clear();
  Reserve(other.len + 1);
  if (other.len) memcpy(buf, other.buf, other.len);
  len = other.len;
  return *this;
}

Str& Str::operator=(Str&& other) noexcept {
  if (this == &other) return *this;
  free(buf);
  buf = other.buf;
  len = other.len;
  cap = other.cap;
  other.buf = nullptr;
  other.len = other.cap = 0;
  return *this;
}

Str& Str::operator=(const char* s) {
  // The source may live inside our own block.
  Str copy(s);
  return *this = static_cast<Str&&>(copy);
}

Str& Str::operator=(char c) {
  Clear();
  Reserve(2);
  buf[0] = c;
  len = 1;
  return *this;
}

void Str::Clear() {
  free(buf);
  buf = nullptr;
  len = cap = 0;
}

void Str::Reserve(uint32_t n) {
  if (n == 0) n = 1;
  // The block is kept while n lies in [cap-512, cap); otherwise it is sized to fit n, growing or
  // shrinking. For example, Reserve(600) gives 600/512*512+513 = 1025 bytes, which is kept for n
  // from 513 to 1024.
  if (buf && cap >= kBlock && cap - kBlock <= n && n < cap) return;
  uint64_t want = (static_cast<uint64_t>(n) / kBlock) * kBlock + kBlock + 1;
  // Memory running out ends the program as it does for every other
  // container of the system.
  if (want > UINT32_MAX) throw std::bad_alloc();
  char* nb = static_cast<char*>(malloc(want));
  if (!nb) throw std::bad_alloc();
  // When shrinking, characters beyond the new block are dropped, leaving room for the terminator.
  uint32_t keep = len;
  if (keep > want - 1) keep = static_cast<uint32_t>(want - 1);
  if (buf && keep) memcpy(nb, buf, keep);
  free(buf);
  buf = nb;
  cap = static_cast<uint32_t>(want);
  len = keep;
}

const char* Str::c_str() const {
  if (!buf) return "";
  // Reserve keeps len at most cap - 1, so buf[len] lies inside the block.
  buf[len] = '\0';
  return buf;
}

Str& Str::operator+=(char c) {
  Reserve(len + 1);
  buf[len++] = c;
  return *this;
}

Str& Str::Append(const char* s, uint32_t n) {
  if (!s) return *this;
  // An empty append still sizes the block to the current length, which may shrink it.
  if (n == 0) {
    Reserve(len + 1);
    return *this;
  }
  // The source may live inside our own block: copy before reallocating.
  if (buf && s >= buf && s < buf + cap) {
    Str copy;
    copy.Append(s, n);
    return Append(copy.buf, n);
  }
  Reserve(len + n + 1);
  memcpy(buf + len, s, n);
  len += n;
  return *this;
}

Str& Str::operator+=(const char* s) {
  if (!s || !*s) return *this;
  return Append(s, static_cast<uint32_t>(strlen(s)));
}

Str& Str::operator+=(const Str& s) { return Append(s.buf ? s.buf : "", s.len); }

void Str::AppendUnsigned(uint64_t n) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char tmp[72];
  int i = 0;
  // Digits come out lowest first and are appended in reverse: 305 gives "503" in tmp and "305" in
  // the string. 72 bytes hold the 64 digits of the largest value in radix 2.
  do {
    tmp[i++] = kDigits[n % radix];
    n /= radix;
  } while (n);
  while (i) *this += tmp[--i];
}

Str& Str::operator+=(uint32_t n) {
  AppendUnsigned(n);
  return *this;
}

Str& Str::operator+=(int32_t n) {
  // Widening first lets -2147483648 be negated: it becomes '-' followed by 2147483648.
  int64_t v = n;
  if (v < 0) {
    *this += '-';
    v = -v;
  }
  AppendUnsigned(static_cast<uint64_t>(v));
  return *this;
}

namespace {
constexpr const char kDiapason[] = "Diapason out of range";
}  // namespace

const char* Str::Substr(uint32_t start, uint32_t count, Str* out) const {
  // The sum is taken in 64 bits so a huge count cannot wrap past the check. With len 5, start 2
  // and count 3, the result holds positions 2 to 4; count 0 gives positions 2 to 5.
  if (start == 0 || start > len ||
      static_cast<uint64_t>(start) + count - 1 > len)
    return kDiapason;
  uint32_t n = count ? count : len - start + 1;
  Str r;
  r.Append(buf + start - 1, n);
  *out = static_cast<Str&&>(r);
  return nullptr;
}

const char* Str::Remove(uint32_t start, uint32_t count) {
  if (start == 0 || start > len ||
      static_cast<uint64_t>(start) + count - 1 > len)
    return kDiapason;
  if (count == 0) {
    len = start - 1;
  } else {
    // For example, len 10, start 3 and count 4 removes positions 3 to 6 and moves the 4 characters
    // after them down.
    memmove(buf + start - 1, buf + start - 1 + count, len - (start - 1 + count));
    len -= count;
  }
  Reserve(len + 1);
  return nullptr;
}

const char* Str::At(uint32_t pos, char* out) const {
  if (pos == 0) return "Index is 0";
  if (pos > len) return "Index out of range";
  *out = buf[pos - 1];
  return nullptr;
}

const char* Str::CheckedAt(uint32_t pos, char* out) const {
  if (!buf) return "Str is NULL";
  return At(pos, out);
}

uint32_t Str::Find(const char* text) const {
  if (!text || !buf) return 0;
  size_t n = strlen(text);
  // An empty text is found at position 1 of any non-empty string.
  if (n == 0) return len ? 1 : 0;
  if (n > len) return 0;
  for (uint32_t i = 0; i + n <= len; ++i)
    if (memcmp(buf + i, text, n) == 0) return i + 1;
  return 0;
}

void Str::Trim(const char* set) {
  if (!set || !buf) return;
  while (len && buf[len - 1] && strchr(set, buf[len - 1])) --len;
  uint32_t s = 0;
  while (s < len && buf[s] && strchr(set, buf[s])) ++s;
  if (s) {
    memmove(buf, buf + s, len - s);
    len -= s;
  }
  Reserve(len + 1);
}

void Str::ToUpper() {
  for (uint32_t i = 0; i < len; ++i)
    buf[i] = static_cast<char>(toupper(static_cast<unsigned char>(buf[i])));
}

bool operator==(const Str& a, const Str& b) {
  // memcmp is skipped for empty strings, since either of them may have no block.
  return a.len == b.len && (a.len == 0 || memcmp(a.buf, b.buf, a.len) == 0);
}

bool operator==(const Str& a, const char* b) {
  if (!b) return false;
  size_t n = strlen(b);
  return n == a.len && (n == 0 || memcmp(a.buf, b, n) == 0);
}

bool operator==(const char* a, const Str& b) { return b == a; }

std::ostream& operator<<(std::ostream& os, const Str& s) {
  if (s.len) os.write(s.buf, s.len);
  return os;
}

Str operator+(const Str& a, const Str& b) {
  Str r(a);
  r += b;
  return r;
}
Str operator+(const Str& a, const char* b) {
  Str r(a);
  r += b;
  return r;
}
Str operator+(const char* a, const Str& b) {
  Str r(a);
  r += b;
  return r;
}
