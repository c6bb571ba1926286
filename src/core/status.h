// Molvex: netmail tracker and router for FidoNet-technology networks.
// Status: how a step that can fail tells its caller, so that an error is
// reported once, by whoever owns the report (the configuration reader's
// file, line and caret; the log line of the run), and nothing below the
// program frame ends the process.
#ifndef MOLVEX_CORE_STATUS_H_
#define MOLVEX_CORE_STATUS_H_

#include <string>
#include <utility>

class [[nodiscard]] Status {
 public:
  /// Success.
  Status() = default;
  /// A failure whose message the caller reports.
  static Status Error(std::string message) {
    Status s;
    s.failed_ = true;
    s.message_ = std::move(message);
    return s;
  }
  /// A failure that was logged already where it happened (a message base
  /// that names its own reason): the caller only fails.
  static Status Reported() {
    Status s;
    s.failed_ = true;
    return s;
  }

  bool ok() const { return !failed_; }
  /// Empty for success and for a failure already reported.
  const std::string& message() const { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};

#endif  // MOLVEX_CORE_STATUS_H_
