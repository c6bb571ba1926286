// Molvex: netmail tracker and router for FidoNet-technology networks.
// The message header that Squish and JAM areas hand out and take: the
// fields of the classic XMSG record, whatever the area stores underneath,
// plus the wall-clock date both formats keep. Attribute bits are XMSG's.
#ifndef MOLVEX_BASES_AREA_AREA_HEADER_H_
#define MOLVEX_BASES_AREA_AREA_HEADER_H_

#include <cstdint>
#include <ctime>
#include <string>

/// XMSG attribute bits. The low 16 are the FTS-0001 attribute word.
namespace xmsg {
constexpr uint32_t kPrivate = 0x00000001;
constexpr uint32_t kCrash = 0x00000002;
constexpr uint32_t kRead = 0x00000004;
constexpr uint32_t kSent = 0x00000008;
constexpr uint32_t kFile = 0x00000010;
constexpr uint32_t kForward = 0x00000020;
constexpr uint32_t kOrphan = 0x00000040;
constexpr uint32_t kKill = 0x00000080;
constexpr uint32_t kLocal = 0x00000100;
constexpr uint32_t kHold = 0x00000200;
constexpr uint32_t kDirect = 0x00000400;  // unused by FTS-0001
constexpr uint32_t kFileRequest = 0x00000800;
constexpr uint32_t kReceiptRequest = 0x00001000;
constexpr uint32_t kIsReceipt = 0x00002000;
constexpr uint32_t kAuditRequest = 0x00004000;
constexpr uint32_t kUpdateRequest = 0x00008000;
constexpr uint32_t kScanned = 0x00010000;
constexpr uint32_t kUid = 0x00020000;  // umsgid is valid (Squish)
constexpr uint32_t kImmediate = 0x00040000;
constexpr uint32_t kLocked = 0x40000000;
}  // namespace xmsg

/// A date as the clock on the wall showed it, with no zone: both formats
/// store local time. All zero means "no date".
struct WallClock {
  int year = 0;    // e.g. 2004
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59

  /// Every field in its range (days not checked against the month).
  bool valid() const;
  bool operator==(const WallClock&) const = default;
};

/// The local wall clock at `t` (seconds since 1970); no date when the
/// system cannot break it down.
WallClock WallClockFromTime(int64_t t);
/// The fields of a broken-down time (a leap second reads as 59).
WallClock WallClockFromTm(const struct tm& tm);
/// "DD Mon YY  HH:MM:SS", the FTS-0001 date text; empty for no date.
std::string FtsDateText(const WallClock& w);

/// zone:net/node.point, each as stored: 16 bits.
struct AreaAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool operator==(const AreaAddress&) const = default;
};

struct AreaHeader {
  uint32_t attr = 0;  // xmsg bits
  std::string from;   // at most 35 bytes are kept by Squish
  std::string to;
  std::string subj;   // at most 71 bytes are kept by Squish
  AreaAddress orig;
  AreaAddress dest;
  WallClock date_written;  // the sender's clock
  WallClock date_arrived;  // this system's clock at import
  uint32_t replyto = 0;    // unique id of the message answered, 0 = none
  std::string ftsc_date;   // FTS-0001 date text as received (19 bytes)
  /// Read only: the message's unique id (Squish UMSGID, JAM message
  /// number). Ignored on write.
  uint32_t umsgid = 0;
};

/// One message as an area stores it. `ctrl` holds the control lines, each
/// introduced by ^A and not ended by CR, without a final NUL; `text` is
/// the body with CR line ends and the trailing SEEN-BY/PATH/Via lines,
/// without a NUL.
struct AreaMessage {
  AreaHeader header;
  std::string ctrl;
  std::string text;
};

#endif  // MOLVEX_BASES_AREA_AREA_HEADER_H_
