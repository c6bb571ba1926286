// Molvex: netmail tracker and router for FidoNet-technology networks.
// The one program log. A message sets its level, then chains pieces; the
// level band decides the destinations (0-99 file, 100-199 console and file,
// 200+ console) and one filter level applies to all bands. On the console,
// errors (level 100) go to standard error and everything else to standard
// output, so that a run from cron with its output discarded still mails its
// failures. Each file line starts with "dd.mm.yyyy hh:mm:ss ". Pieces are
// gathered into whole lines, and each line goes out in one write on a file
// opened for appending, so two runs sharing a log never mix their lines.
#ifndef MOLVEX_CORE_LOG_H_
#define MOLVEX_CORE_LOG_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {
class File;
}

class Log {
 public:
  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  /// Always 0. Reports failures on standard error and stays closed.
  int Open(const char* path);
  /// Writes out a line still unfinished, then closes.
  int Close();
  bool IsOpen() const { return file != nullptr; }
  void SetLevel(uint32_t n) { level = n; }
  uint32_t Level() const { return level; }
  Log& SetMsgLevel(uint32_t n) {
    msgLevel = n;
    announce_ = false;
    return *this;
  }
  /// A message shown at every filter level, like an error, that is no
  /// error: the start and stop lines, the sysop's own Display texts. It
  /// goes where level 100 goes, but to standard output.
  Log& Announce() {
    msgLevel = 100;
    announce_ = true;
    return *this;
  }
  /// Whether a message of that level would be shown anywhere; lets costly
  /// detail be built only when someone will read it.
  bool Shows(uint32_t m) const {
    // Levels 100-199 and 200- are levels 0-99 again, shown alike.
    if (m <= 99) return m <= level;
    if (m >= 200) return m - 200 <= level;
    return m - 100 <= level;
  }
  /// Formats one piece; no length limit.
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Log& operator<<(const char* s);
  Log& operator<<(const std::string& s);
  Log& operator<<(char c);
  Log& operator<<(int16_t n);
  Log& operator<<(int n);
  Log& operator<<(unsigned n);
  Log& operator<<(uint16_t n);
  Log& operator<<(unsigned long n);
  Log& operator<<(long n);
  Log& operator<<(long long n);
  Log& operator<<(unsigned long long n);

  /// Where console output goes: standard output and standard error unless
  /// told otherwise (tests catch it, fuzz targets silence it); null
  /// restores the standard stream. One file takes both.
  void SetConsole(FILE* f) { SetConsole(f, f); }
  void SetConsole(FILE* out, FILE* err) {
    console_ = out;
    errorConsole_ = err;
  }

 private:
  bool Shown() const;
  /// Whether the message being written is an error for the console.
  bool IsError() const { return !announce_ && (msgLevel == 100 || msgLevel == 200); }
  void WriteText(const char* text, size_t n);
  void FlushConsoleLine();
  void FlushFileLine();

  std::unique_ptr<platform::File> file;
  std::string path_;
  uint32_t level;
  uint32_t msgLevel;
  bool announce_ = false;
  FILE* console_;
  FILE* errorConsole_ = nullptr;
  // The lines being gathered for each destination; consoleError_ tells
  // which console stream the gathered console line goes to.
  std::string consoleLine_;
  bool consoleError_ = false;
  std::string fileLine_;
  // A failed write to the log is told on standard error once per file.
  bool writeFailureTold_ = false;
};

/// The program's log, constructed before main runs. Global on purpose: every
/// layer reports through it, the crash report and the exit handler write to
/// it after the run's values are gone.
extern Log TheLog;

/// "%d.%m.%Y %H:%M:%S" of the current local time, in one static buffer.
const char* LogTimeStamp();

#endif  // MOLVEX_CORE_LOG_H_
