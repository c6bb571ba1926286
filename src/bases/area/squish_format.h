// Molvex: netmail tracker and router for FidoNet-technology networks.
// The records of a Squish area: the base header at the start of the .sqd,
// the frame headers that chain messages and free space through it, the
// XMSG message header, and the 12-byte .sqi index record. Little-endian;
// a file offset of 0 means "none".
#ifndef MOLVEX_BASES_AREA_SQUISH_FORMAT_H_
#define MOLVEX_BASES_AREA_SQUISH_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "bases/area/area_header.h"

class ByteReader;

// Base header (.sqd offset 0):
//   0 len u16, 2 rsvd1 u16, 4 num_msg, 8 high_msg, 12 skip_msg,
//   16 high_water, 20 uid, 24 base[80], 104 begin_frame, 108 last_frame,
//   112 free_frame, 116 last_free_frame, 120 end_frame, 124 max_msg,
//   128 keep_days u16, 130 sz_sqhdr u16, 132 rsvd2[124].
// Frame header (sz_sqhdr bytes at a frame's offset):
//   0 id, 4 next_frame, 8 prev_frame, 12 frame_length, 16 msg_length,
//   20 clen, 24 frame_type u16, 26 rsvd u16.
// XMSG (first 238 bytes of a message frame's content):
//   0 attr, 4 from[36], 40 to[36], 76 subj[72], 148 orig 4 x u16,
//   156 dest 4 x u16, 164 date_written (date u16, time u16),
//   168 date_arrived, 172 utc_ofs s16, 174 replyto, 178 replies 9 x u32,
//   214 umsgid, 218 ftsc_date[20].
// Index record (.sqi): 0 ofs, 4 umsgid, 8 hash.
namespace sqfmt {
constexpr size_t kBaseHeaderSize = 256;
constexpr size_t kMaxBaseHeaderSize = 1024;  // len must stay below
constexpr size_t kBaseNameSize = 80;
constexpr size_t kBaseReserved2Size = 124;
constexpr size_t kFrameHeaderSize = 28;
constexpr size_t kXmsgSize = 238;
constexpr size_t kIndexRecordSize = 12;
constexpr uint32_t kFrameId = 0xAFAE4453u;
constexpr uint32_t kMaxMessages = 1000000;

constexpr uint16_t kFrameNormal = 0;
constexpr uint16_t kFrameFree = 1;
constexpr uint16_t kFrameLzss = 2;
constexpr uint16_t kFrameUpdating = 3;

// Field offsets used for in-place updates of a frame header.
constexpr size_t kFrameNext = 4;
constexpr size_t kFramePrev = 8;

constexpr size_t kNameSize = 36;
constexpr size_t kSubjectSize = 72;
constexpr size_t kFtsDateSize = 20;
constexpr size_t kReplySlots = 9;

/// Index records of blank slots, as writers pre-extend the .sqi.
constexpr uint32_t kBlankUmsgid = 0xFFFFFFFFu;
constexpr uint32_t kBlankHash = 0xFFFFFFFFu;
}  // namespace sqfmt

struct SquishBaseHeader {
  uint16_t len = sqfmt::kBaseHeaderSize;
  uint16_t rsvd1 = 0;
  uint32_t num_msg = 0;
  uint32_t high_msg = 0;
  uint32_t skip_msg = 0;
  uint32_t high_water = 0;
  uint32_t uid = 1;
  std::string base;  // area path; written at creation only
  uint32_t begin_frame = 0;
  uint32_t last_frame = 0;
  uint32_t free_frame = 0;
  uint32_t last_free_frame = 0;
  uint32_t end_frame = sqfmt::kBaseHeaderSize;
  uint32_t max_msg = 0;
  uint16_t keep_days = 0;
  uint16_t sz_sqhdr = sqfmt::kFrameHeaderSize;
  std::string rsvd2 = std::string(sqfmt::kBaseReserved2Size, '\0');

  /// Appends exactly kBaseHeaderSize bytes.
  void EncodeTo(std::string* dst) const;
  /// False when fewer than kBaseHeaderSize bytes are left.
  bool DecodeFrom(ByteReader* in);
  /// The checks message-base kits apply on opening; false with the reason.
  bool Check(std::string* why) const;
  bool operator==(const SquishBaseHeader&) const = default;
};

struct SquishFrameHeader {
  uint32_t id = sqfmt::kFrameId;
  uint32_t next_frame = 0;
  uint32_t prev_frame = 0;
  uint32_t frame_length = 0;
  uint32_t msg_length = 0;
  uint32_t clen = 0;
  uint16_t frame_type = sqfmt::kFrameNormal;
  uint16_t rsvd = 0;

  /// Appends exactly kFrameHeaderSize bytes.
  void EncodeTo(std::string* dst) const;
  bool DecodeFrom(ByteReader* in);
};

struct SquishIndexRecord {
  uint32_t ofs = 0;
  uint32_t umsgid = 0;
  uint32_t hash = 0;

  void EncodeTo(std::string* dst) const;
  bool DecodeFrom(ByteReader* in);
  bool operator==(const SquishIndexRecord&) const = default;
};

/// A DOS date/time stamp: the date word, then the time word (even seconds).
struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;

  /// A date outside 1980-2107 or not valid gives the zero stamp.
  static DosStamp FromWallClock(const WallClock& w);
  /// The zero stamp, or one whose fields are out of range, gives no date.
  WallClock ToWallClock() const;
};

/// The XMSG bytes for the header, with `umsgid` in its field (the header's
/// own umsgid is ignored). Names, subject and date text are cut to fit
/// with their NUL. Appends exactly kXmsgSize bytes.
void EncodeXmsg(const AreaHeader& h, uint32_t umsgid, std::string* dst);
/// Fills the header from XMSG bytes; umsgid is taken only when attr has
/// xmsg::kUid. False when fewer than kXmsgSize bytes are left.
bool DecodeXmsg(ByteReader* in, AreaHeader* h);

/// The hash of a recipient name kept in the index, bit 31 clear. It ORs
/// the top nibble back in where the textbook ELF hash would XOR it: every
/// Squish implementation does, so this one must too.
uint32_t SquishHash(const std::string& to);

#endif  // MOLVEX_BASES_AREA_SQUISH_FORMAT_H_
