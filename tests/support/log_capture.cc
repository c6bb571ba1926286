// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/log_capture.h"

#include "core/log.h"

// The log's console output goes into an anonymous file from tmpfile(). The old level is saved
// before anything changes, so the destructor can restore it.
LogCapture::LogCapture() : file_(tmpfile()), oldLevel_(TheLog.Level()) {
  TheLog.SetConsole(file_);
}

// This delegates first, so the console is redirected and the old level saved before the new level
// takes effect.
LogCapture::LogCapture(uint32_t level) : LogCapture() { TheLog.SetLevel(level); }

LogCapture::~LogCapture() {
  TheLog.SetConsole(nullptr);
  TheLog.SetLevel(oldLevel_);
  if (file_) fclose(file_);
}

// It flushes, measures the size with ftell at the end, then rewinds and reads everything. The
// result is trimmed to the bytes actually read. Finally it seeks back to the end, so later log
// output is appended rather than written over the start.
std::string LogCapture::Text() const {
  std::string out;
  if (!file_) return out;
  fflush(file_);
  long end = ftell(file_);
  rewind(file_);
  out.resize(static_cast<size_t>(end));
  size_t n = fread(out.data(), 1, out.size(), file_);
  out.resize(n);
  fseek(file_, 0, SEEK_END);
  return out;
}

std::string ConfigReport(const std::string& file, int lineNo,
                         const std::string& line, int column,
                         const std::string& message) {
  return "\nError in '" + file + "' Line: " + std::to_string(lineNo) + "\n" +
         line + "\n" + std::string(static_cast<size_t>(column), ' ') + "^ " +
         message + "\n";
}

// The first 20 characters of each line are dropped, which is the length of "dd.mm.yyyy hh:mm:ss ".
// Shorter lines are kept whole. Every output line ends in a newline, even an unterminated last
// one, and a trailing newline in the input adds no empty line.
std::string LogText(const std::string& log) {
  std::string out;
  size_t p = 0;
  while (p < log.size()) {
    size_t end = log.find('\n', p);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(p, end - p);
    out += (line.size() >= 20 ? line.substr(20) : line) + "\n";
    p = end + 1;
  }
  return out;
}
