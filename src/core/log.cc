// Molvex: netmail tracker and router for FidoNet-technology networks.
// A line is written as soon as it is complete, so the log holds every whole
// line when the program dies.
#include "core/log.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/files.h"

// The single instance every layer writes to; console_ starts null, so console output goes to the
// standard streams until SetConsole is called.
Log TheLog;

const char* LogTimeStamp() {
  // One buffer is shared by every call, so the next call overwrites the text; a caller keeps it
  // only until it has been appended.
  static char stamp[60];
  struct tm tm {};
  // When local time cannot be had, the stamp is empty and file lines then start with just the
  // separating space.
  if (!platform::LocalTime(platform::Now(), &tm)) {
    stamp[0] = '\0';
    return stamp;
  }
  strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &tm);
  return stamp;
}

Log::Log() : level(0), msgLevel(0), console_(nullptr) {}

Log::~Log() { Close(); }

int Log::Open(const char* path) {
  if (!path || !*path) {
    fprintf(stderr, "Log file is not specified\n");
    return 0;
  }
  // Closing first writes out the previous file's unfinished line, so a reopen never carries a
  // partial line into the new file.
  Close();
  std::unique_ptr<platform::File> f;
  int err = platform::HostFileSystem().Open(path, platform::OpenMode::kAppend, &f);
  if (err) {
    fprintf(stderr, "Unable to open log file '%s'\n", path);
    return 0;
  }
  file = std::move(f);
  path_ = path;
  writeFailureTold_ = false;
  return 0;
}

int Log::Close() {
  if (!consoleLine_.empty()) FlushConsoleLine();
  if (!file) return 0;
  if (!fileLine_.empty()) FlushFileLine();
  int r = file->Close();
  file.reset();
  return r;
}

bool Log::Shown() const { return Shows(msgLevel); }

void Log::Write(const char* format, ...) {
  if (!Shown()) return;
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  // The first vsnprintf consumes ap, so the copy is kept to format again at full length. A
  // 700-character result gives n = 700, and the second pass writes into a 701-byte vector.
  va_copy(ap2, ap);
  char small[512];
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  // A formatting error writes nothing at all.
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

void Log::FlushConsoleLine() {
  // The stream follows consoleError_, the kind the line had when it was gathered, not the current
  // message. A null override falls back to standard error or standard output.
  FILE* out = consoleError_ ? (errorConsole_ ? errorConsole_ : stderr)
                            : (console_ ? console_ : stdout);
  fwrite(consoleLine_.data(), 1, consoleLine_.size(), out);
  fflush(out);
  consoleLine_.clear();
}

void Log::FlushFileLine() {
  int err = file->Write(fileLine_.data(), fileLine_.size());
  fileLine_.clear();
  if (err && !writeFailureTold_) {
    // The log is where failures are told; when it fails itself, standard
    // error is all that is left, and once is enough.
    writeFailureTold_ = true;
    fprintf(stderr, "Unable to write log file '%s': %s\n", path_.c_str(),
            platform::SystemErrorText(err).c_str());
  }
}

void Log::WriteText(const char* text, size_t n) {
  const uint32_t m = msgLevel;
  // Traced through the bands: level 50 goes to the file only, 150 to console and file, and 250 to
  // the console only. The file also needs to be open.
  const bool toConsole = m >= 100;
  const bool toFile = m < 200 && file;
  size_t i = 0;
  while (i < n) {
    // Text is cut at each newline. A piece without one stays gathered until a later piece ends the
    // line, so one line leaves in one write.
    const char* nl = static_cast<const char*>(memchr(text + i, '\n', n - i));
    const size_t j = nl ? static_cast<size_t>(nl - text) + 1 : n;
    if (toConsole) {
      // A line is not split between the streams: what was gathered for
      // the other one goes out first.
      if (!consoleLine_.empty() && consoleError_ != IsError()) FlushConsoleLine();
      consoleError_ = IsError();
      consoleLine_.append(text + i, j - i);
      if (nl) FlushConsoleLine();
    }
    if (toFile) {
      // The stamp is added only at the start of a line, not before each piece.
      if (fileLine_.empty()) fileLine_.append(LogTimeStamp()).append(1, ' ');
      fileLine_.append(text + i, j - i);
      if (nl) FlushFileLine();
    }
    i = j;
  }
}

Log& Log::operator<<(const char* s) {
  // A null text is written as the six characters "(null)".
  if (Shown()) WriteText(s ? s : "(null)", s ? strlen(s) : 6);
  return *this;
}
Log& Log::operator<<(const std::string& s) {
  if (Shown()) WriteText(s.data(), s.size());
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
