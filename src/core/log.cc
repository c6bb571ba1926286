// Molvex: netmail tracker and router for FidoNet-technology networks.
// Both destinations are flushed after every piece so the log is complete
// when the program dies.
#include "core/log.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"

Log TheLog;

const char* LogTimeStamp() {
  static char stamp[60];
  struct tm tm {};
  if (!platform::LocalTime(platform::Now(), &tm)) {
    stamp[0] = '\0';
    return stamp;
  }
  strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &tm);
  return stamp;
}

Log::Log()
    : file(nullptr), level(0), msgLevel(0), atLineStart(-1), console_(nullptr) {}

Log::~Log() { Close(); }

int Log::Open(const char* path) {
  if (!path || !*path) {
    fprintf(stderr, "Log file is not specified\n");
    return 0;
  }
  Close();
  file = platform::OpenFile(path, "a+t");
  if (!file) {
    fprintf(stderr, "Unable to open log file '%s'\n", path);
    return 0;
  }
  atLineStart = -1;
  return 0;
}

int Log::Close() {
  if (!file) return 0;
  fflush(file);
  int r = fclose(file);
  file = nullptr;
  return r;
}

bool Log::Shows(uint32_t m) const {
  if (m <= 99) return m <= level;
  if (m >= 200) return m - 200 <= level;
  return m - 100 <= level;
}

bool Log::Shown() const { return Shows(msgLevel); }

void Log::Write(const char* format, ...) {
  if (!Shown()) return;
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  char small[512];
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(ap2);
    return;
  }
  std::vector<char> big;
  const char* text = small;
  if (static_cast<size_t>(n) >= sizeof small) {
    big.resize(static_cast<size_t>(n) + 1);
    vsnprintf(big.data(), big.size(), format, ap2);
    text = big.data();
  }
  va_end(ap2);
  WriteText(text, static_cast<size_t>(n));
}

void Log::WriteText(const char* text, size_t n) {
  uint32_t m = msgLevel;
  if (m >= 100) {
    FILE* out = console_ ? console_ : stdout;
    fwrite(text, 1, n, out);
    fflush(out);
  }
  if (m >= 200 || !file) return;
  if (atLineStart) {
    fprintf(file, "%s ", LogTimeStamp());
    atLineStart = 0;
  }
  size_t i = 0;
  while (i < n) {
    if (atLineStart) {
      fprintf(file, "%s ", LogTimeStamp());
      atLineStart = 0;
    }
    size_t j = i;
    while (j < n && text[j] != '\n') ++j;
    if (j > i) fwrite(text + i, 1, j - i, file);
    if (j < n) {
      fputc('\n', file);
      atLineStart = -1;
      ++j;
    }
    i = j;
  }
  fflush(file);
}

Log& Log::operator<<(const char* s) {
  if (Shown()) WriteText(s ? s : "(null)", s ? strlen(s) : 6);
  return *this;
}
Log& Log::operator<<(const std::string& s) {
  if (Shown()) WriteText(s.data(), s.size());
  return *this;
}
Log& Log::operator<<(const Str& s) {
  if (Shown()) {
    const char* t = s.c_str();
    WriteText(t, strlen(t));
  }
  return *this;
}
Log& Log::operator<<(char c) {
  Write("%c", c);
  return *this;
}
Log& Log::operator<<(int16_t n) {
  Write("%d", static_cast<int>(n));
  return *this;
}
Log& Log::operator<<(int n) {
  Write("%d", n);
  return *this;
}
Log& Log::operator<<(unsigned n) {
  Write("%u", n);
  return *this;
}
Log& Log::operator<<(uint16_t n) {
  Write("%u", static_cast<unsigned>(n));
  return *this;
}
Log& Log::operator<<(unsigned long n) {
  Write("%lu", n);
  return *this;
}
Log& Log::operator<<(long n) {
  Write("%ld", n);
  return *this;
}
Log& Log::operator<<(long long n) {
  Write("%lld", n);
  return *this;
}
Log& Log::operator<<(unsigned long long n) {
  Write("%llu", n);
  return *this;
}
