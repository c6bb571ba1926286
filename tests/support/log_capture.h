// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: collects what the program log shows on the console while it
// lives, instead of printing it.
#ifndef MOLVEX_TESTS_SUPPORT_LOG_CAPTURE_H_
#define MOLVEX_TESTS_SUPPORT_LOG_CAPTURE_H_

#include <cstdint>
#include <cstdio>
#include <string>

class LogCapture {
 public:
  /// Keeps the log's filter level.
  LogCapture();
  /// Sets the filter level for the capture's life.
  explicit LogCapture(uint32_t level);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Everything shown since the capture started.
  std::string Text() const;

 private:
  FILE* file_;
  uint32_t oldLevel_;
};

/// The configuration error report as the reader prints it.
std::string ConfigReport(const std::string& file, int lineNo,
                         const std::string& line, int column,
                         const std::string& message);

/// A log file's text without the time stamps ("dd.mm.yyyy hh:mm:ss ")
/// that start its lines.
std::string LogText(const std::string& log);

#endif  // MOLVEX_TESTS_SUPPORT_LOG_CAPTURE_H_
