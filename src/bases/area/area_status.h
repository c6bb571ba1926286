// Molvex: netmail tracker and router for FidoNet-technology networks.
// AreaStatus: what a Squish or JAM area operation answers. The codes keep
// the numbers message-base kits have always reported, so a log line
// "code: 5" means what sysops expect; errno rides along for the log.
#ifndef MOLVEX_BASES_AREA_AREA_STATUS_H_
#define MOLVEX_BASES_AREA_AREA_STATUS_H_

#include <cstdint>
#include <string>
#include <utility>

enum class AreaError : uint16_t {
  kNone = 0,
  kBadHandle = 1,    // the area is closed
  kBadFile = 2,      // the files are damaged or not an area of this kind
  kNoMemory = 3,
  kNoDiskSpace = 4,  // a write failed; what was there before is intact
  kNoEntry = 5,      // no message has that number, or no such area
  kBadArgument = 6,
  kLocked = 9,       // another process holds the area's lock
  kAccess = 10,      // the files could not be opened or read
  kBadMessage = 11,  // this one message is damaged; the others may be fine
  kTooBig = 12,      // a message or an area beyond the sizes handled
  kChanged = 13,     // the area changed since the message was read
};

/// The result of an area operation: ok, or a code with the system's error
/// number (0 when none) and a short text saying what was wrong.
class AreaStatus {
 public:
  AreaStatus() = default;
  AreaStatus(AreaError code, int sys_errno, std::string detail)
      : code_(code), sys_errno_(sys_errno), detail_(std::move(detail)) {}

  static AreaStatus Ok() { return AreaStatus(); }
  static AreaStatus Error(AreaError code, std::string detail, int sys_errno = 0) {
    return AreaStatus(code, sys_errno, std::move(detail));
  }

  bool ok() const { return code_ == AreaError::kNone; }
  AreaError code() const { return code_; }
  int sys_errno() const { return sys_errno_; }
  const std::string& detail() const { return detail_; }
  /// "detail (code N, errno E)", or "ok".
  std::string ToString() const;

 private:
  AreaError code_ = AreaError::kNone;
  int sys_errno_ = 0;
  std::string detail_;
};

#endif  // MOLVEX_BASES_AREA_AREA_STATUS_H_
