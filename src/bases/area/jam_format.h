// Molvex: netmail tracker and router for FidoNet-technology networks.
// The records of a JAM area (JAM-001): the 1024-byte header-info block at
// the start of the .jhr, message headers (76 fixed bytes and subfields)
// after it, and the 8-byte .jdx index record; the JAM CRC-32, dates and
// attribute bits. Little-endian throughout.
#ifndef MOLVEX_BASES_AREA_JAM_FORMAT_H_
#define MOLVEX_BASES_AREA_JAM_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bases/area/area_header.h"

class ByteReader;

// Header-info block (.jhr offset 0):
//   0 Signature "JAM\0", 4 DateCreated, 8 ModCounter, 12 ActiveMsgs,
//   16 PasswordCRC, 20 BaseMsgNum, 24 reserved[1000].
// Message header, fixed part:
//   0 Signature, 4 Revision u16, 6 ReservedWord u16, 8 SubfieldLen,
//   12 TimesRead, 16 MsgIdCRC, 20 ReplyCRC, 24 ReplyTo, 28 Reply1st,
//   32 ReplyNext, 36 DateWritten, 40 DateReceived, 44 DateProcessed,
//   48 MessageNumber, 52 Attribute, 56 Attribute2, 60 TxtOffset,
//   64 TxtLen, 68 PasswordCRC, 72 Cost; then SubfieldLen bytes of
//   subfields, each 0 LoID u16, 2 HiID u16, 4 DatLen, 8 data.
// Index record (.jdx): 0 ToCRC, 4 HdrOffset.
namespace jamfmt {
constexpr size_t kHeaderInfoSize = 1024;
constexpr size_t kReservedSize = 1000;
constexpr size_t kFixedHeaderSize = 76;
constexpr size_t kSubfieldHeadSize = 8;
constexpr size_t kIndexRecordSize = 8;
constexpr char kSignature[4] = {'J', 'A', 'M', '\0'};
constexpr uint16_t kRevision = 1;
constexpr uint32_t kNone = 0xFFFFFFFFu;  // no CRC, no password, no record

// Offsets for in-place updates.
constexpr size_t kInfoModCounter = 8;   // ModCounter, then ActiveMsgs
constexpr size_t kHeaderAttribute = 52;
constexpr size_t kHeaderTxtLen = 64;

// Attribute bits.
constexpr uint32_t kLocal = 0x00000001;
constexpr uint32_t kInTransit = 0x00000002;
constexpr uint32_t kPrivate = 0x00000004;
constexpr uint32_t kRead = 0x00000008;
constexpr uint32_t kSent = 0x00000010;
constexpr uint32_t kKillSent = 0x00000020;
constexpr uint32_t kArchiveSent = 0x00000040;
constexpr uint32_t kHold = 0x00000080;
constexpr uint32_t kCrash = 0x00000100;
constexpr uint32_t kImmediate = 0x00000200;
constexpr uint32_t kDirect = 0x00000400;
constexpr uint32_t kGate = 0x00000800;
constexpr uint32_t kFileRequest = 0x00001000;
constexpr uint32_t kFileAttach = 0x00002000;
constexpr uint32_t kTruncFile = 0x00004000;
constexpr uint32_t kKillFile = 0x00008000;
constexpr uint32_t kReceiptReq = 0x00010000;
constexpr uint32_t kConfirmReq = 0x00020000;
constexpr uint32_t kOrphan = 0x00040000;
constexpr uint32_t kTypeLocal = 0x00800000;
constexpr uint32_t kTypeEcho = 0x01000000;
constexpr uint32_t kTypeNet = 0x02000000;
constexpr uint32_t kLocked = 0x40000000;
constexpr uint32_t kDeleted = 0x80000000u;

// Subfield kinds (LoID).
constexpr uint16_t kOAddress = 0;
constexpr uint16_t kDAddress = 1;
constexpr uint16_t kSenderName = 2;
constexpr uint16_t kReceiverName = 3;
constexpr uint16_t kMsgId = 4;
constexpr uint16_t kReplyId = 5;
constexpr uint16_t kSubject = 6;
constexpr uint16_t kPid = 7;
constexpr uint16_t kTrace = 8;
constexpr uint16_t kFtsKludge = 2000;
constexpr uint16_t kSeenBy = 2001;
constexpr uint16_t kPath = 2002;
constexpr uint16_t kFlags = 2003;
constexpr uint16_t kTzUtc = 2004;
}  // namespace jamfmt

struct JamHeaderInfo {
  uint32_t DateCreated = 0;
  uint32_t ModCounter = 0;
  uint32_t ActiveMsgs = 0;
  uint32_t PasswordCRC = jamfmt::kNone;
  uint32_t BaseMsgNum = 1;
  /// Kept as read: one kit keeps a private mark here.
  std::string reserved = std::string(jamfmt::kReservedSize, '\0');

  /// Appends exactly kHeaderInfoSize bytes.
  void EncodeTo(std::string* dst) const;
  /// False when the bytes are short or the signature is wrong.
  bool DecodeFrom(ByteReader* in);
};

struct JamSubfield {
  uint16_t LoID = 0;
  uint16_t HiID = 0;
  std::string data;
};

struct JamMessageHeader {
  uint16_t Revision = jamfmt::kRevision;
  uint16_t ReservedWord = 0;
  uint32_t SubfieldLen = 0;  // as read; EncodeTo computes its own
  uint32_t TimesRead = 0;
  uint32_t MsgIdCRC = jamfmt::kNone;
  uint32_t ReplyCRC = jamfmt::kNone;
  uint32_t ReplyTo = 0;
  uint32_t Reply1st = 0;
  uint32_t ReplyNext = 0;
  uint32_t DateWritten = 0;
  uint32_t DateReceived = 0;
  uint32_t DateProcessed = 0;
  uint32_t MessageNumber = 0;
  uint32_t Attribute = 0;
  uint32_t Attribute2 = 0;
  uint32_t TxtOffset = 0;
  uint32_t TxtLen = 0;
  uint32_t PasswordCRC = jamfmt::kNone;
  uint32_t Cost = 0;
  std::vector<JamSubfield> subfields;

  /// The fixed part and the subfields, with SubfieldLen computed from them.
  void EncodeTo(std::string* dst) const;
  /// The fixed part only; false when short or the signature is wrong.
  bool DecodeFixed(ByteReader* in);
  /// Parses SubfieldLen bytes of subfields. A subfield whose DatLen runs
  /// past the end is cut to what is there and ends the list; false then.
  bool DecodeSubfields(const uint8_t* data, size_t size);
  /// The data of the first subfield of that kind, or null.
  const std::string* Find(uint16_t lo_id) const;
};

struct JamIndexRecord {
  uint32_t ToCRC = jamfmt::kNone;
  uint32_t HdrOffset = jamfmt::kNone;

  void EncodeTo(std::string* dst) const;
  bool DecodeFrom(ByteReader* in);
  /// Both words all ones: the record has no message.
  bool empty() const { return ToCRC == jamfmt::kNone && HdrOffset == jamfmt::kNone; }
};

/// JAM's CRC-32: reflected 0xEDB88320, start 0xFFFFFFFF, no final XOR,
/// with only 'A'-'Z' lowered first.
uint32_t JamCrc(std::string_view s);

/// JAM dates are the local wall clock counted as if it were UTC.
uint32_t JamTimeFromWallClock(const WallClock& w);
WallClock WallClockFromJamTime(uint32_t t);

/// Attribute bits both ways, as MSGAPI kits map them; bits without a
/// counterpart are dropped.
uint32_t JamAttributeFromXmsg(uint32_t attr);
uint32_t XmsgAttributeFromJam(uint32_t attribute);

#endif  // MOLVEX_BASES_AREA_JAM_FORMAT_H_
