// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/jam_format.h"

#include <cstring>
#include <ctime>

#include "core/coding.h"
#include "platform/clock.h"

using namespace jamfmt;

namespace {

// Four bytes are consumed whether or not they match, so a false answer leaves the reader past
// them. It is also false when fewer than four bytes remain.
bool GetSignature(ByteReader* in) {
  uint8_t sig[4];
  return in->GetBytes(sig, 4) && memcmp(sig, kSignature, 4) == 0;
}

// Pairs of XMSG and JAM attribute bits that mean the same. The audit and
// update requests have no JAM bit; TRUNCFILE, KILLFILE and ARCHIVESENT no
// XMSG bit.
struct AttrPair {
  uint32_t xmsg_bit;
  uint32_t jam_bit;
};
// Both conversion functions walk this one table, so each pair converts the same way in either
// direction. A bit that is not listed on one side is lost when converting from that side.
constexpr AttrPair kAttrPairs[] = {
    {xmsg::kPrivate, kPrivate},        {xmsg::kCrash, kCrash},
    {xmsg::kRead, kRead},              {xmsg::kSent, kSent},
    {xmsg::kFile, kFileAttach},        {xmsg::kForward, kInTransit},
    {xmsg::kOrphan, kOrphan},          {xmsg::kKill, kKillSent},
    {xmsg::kLocal, kLocal},            {xmsg::kHold, kHold},
    {xmsg::kDirect, kDirect},          {xmsg::kFileRequest, kFileRequest},
    {xmsg::kReceiptRequest, kReceiptReq}, {xmsg::kIsReceipt, kConfirmReq},
    {xmsg::kImmediate, kImmediate},    {xmsg::kLocked, kLocked},
};

}  // namespace

// The signature and five 32-bit words make 24 bytes. Resizing a copy of reserved pads a short
// string with NULs and cuts a long one, so the 1000 bytes that follow always bring the block to
// 1024.
void JamHeaderInfo::EncodeTo(std::string* dst) const {
  dst->append(kSignature, 4);
  PutFixed32(dst, DateCreated);
  PutFixed32(dst, ModCounter);
  PutFixed32(dst, ActiveMsgs);
  PutFixed32(dst, PasswordCRC);
  PutFixed32(dst, BaseMsgNum);
  std::string r = reserved;
  r.resize(kReservedSize, '\0');
  dst->append(r);
}

// The size check up front covers every read that follows, which is why their results go unchecked.
// reserved is copied raw so that EncodeTo writes back exactly what was read.
bool JamHeaderInfo::DecodeFrom(ByteReader* in) {
  if (in->Remaining() < kHeaderInfoSize || !GetSignature(in)) return false;
  in->GetFixed32(&DateCreated);
  in->GetFixed32(&ModCounter);
  in->GetFixed32(&ActiveMsgs);
  in->GetFixed32(&PasswordCRC);
  in->GetFixed32(&BaseMsgNum);
  reserved.assign(reinterpret_cast<const char*>(in->Position()), kReservedSize);
  in->Skip(kReservedSize);
  return true;
}

void JamMessageHeader::EncodeTo(std::string* dst) const {
  // The stored SubfieldLen is ignored here. Each subfield counts its 8-byte head plus its data, so
  // subfields of 5 and 12 data bytes give 8+5+8+12 = 33.
  uint32_t sub_len = 0;
  for (const JamSubfield& s : subfields)
    sub_len += static_cast<uint32_t>(kSubfieldHeadSize + s.data.size());
  dst->append(kSignature, 4);
  PutFixed16(dst, Revision);
  PutFixed16(dst, ReservedWord);
  PutFixed32(dst, sub_len);
  // This list's order is the field order at offsets 12 through 72. DecodeFixed reads the same
  // order, and the two must change together.
  for (uint32_t v : {TimesRead, MsgIdCRC, ReplyCRC, ReplyTo, Reply1st, ReplyNext,
                     DateWritten, DateReceived, DateProcessed, MessageNumber, Attribute,
                     Attribute2, TxtOffset, TxtLen, PasswordCRC, Cost})
    PutFixed32(dst, v);
  for (const JamSubfield& s : subfields) {
    PutFixed16(dst, s.LoID);
    PutFixed16(dst, s.HiID);
    PutFixed32(dst, static_cast<uint32_t>(s.data.size()));
    dst->append(s.data);
  }
}

// Only the 76 fixed bytes are taken and SubfieldLen is left as read. The caller must fetch that
// many bytes after the fixed part and hand them to DecodeSubfields.
bool JamMessageHeader::DecodeFixed(ByteReader* in) {
  if (in->Remaining() < kFixedHeaderSize || !GetSignature(in)) return false;
  in->GetFixed16(&Revision);
  in->GetFixed16(&ReservedWord);
  in->GetFixed32(&SubfieldLen);
  for (uint32_t* v : {&TimesRead, &MsgIdCRC, &ReplyCRC, &ReplyTo, &Reply1st, &ReplyNext,
                      &DateWritten, &DateReceived, &DateProcessed, &MessageNumber,
                      &Attribute, &Attribute2, &TxtOffset, &TxtLen, &PasswordCRC, &Cost})
    in->GetFixed32(v);
  return true;
}

bool JamMessageHeader::DecodeSubfields(const uint8_t* data, size_t size) {
  // The list's strings are reused when the header is, as a scan does.
  size_t count = 0;
  ByteReader in(data, size);
  bool whole = true;
  while (in.Remaining() > 0) {
    uint16_t lo = 0, hi = 0;
    uint32_t len = 0;
    // Fewer than 8 bytes left cannot hold a subfield head, so nothing is added and the list is
    // reported incomplete.
    if (!in.GetFixed16(&lo) || !in.GetFixed16(&hi) || !in.GetFixed32(&len)) {
      whole = false;
      break;
    }
    // With DatLen 20 and 12 bytes left, the subfield keeps those 12 bytes and the loop stops after
    // it.
    whole = len <= in.Remaining();
    const size_t take = whole ? len : in.Remaining();
    // Entries from an earlier decode are overwritten in place and the vector only grows past them,
    // so their strings keep their storage.
    if (count == subfields.size()) subfields.emplace_back();
    JamSubfield& s = subfields[count++];
    s.LoID = lo;
    s.HiID = hi;
    s.data.assign(reinterpret_cast<const char*>(in.Position()), take);
    in.Skip(take);
    if (!whole) break;
  }
  // Drops entries left from a previous header that had more subfields.
  subfields.resize(count);
  return whole;
}

const std::string* JamMessageHeader::Find(uint16_t lo_id) const {
  for (const JamSubfield& s : subfields)
    if (s.LoID == lo_id) return &s.data;
  return nullptr;
}

void JamIndexRecord::EncodeTo(std::string* dst) const {
  PutFixed32(dst, ToCRC);
  PutFixed32(dst, HdrOffset);
}

bool JamIndexRecord::DecodeFrom(ByteReader* in) {
  if (in->Remaining() < kIndexRecordSize) return false;
  in->GetFixed32(&ToCRC);
  in->GetFixed32(&HdrOffset);
  return true;
}

uint32_t JamCrc(std::string_view s) {
  static const auto kTable = [] {
    struct Table {
      uint32_t v[256];
    } t;
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t.v[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    crc = kTable.v[(crc ^ c) & 0xff] ^ (crc >> 8);
  }
  return crc;
}

uint32_t JamTimeFromWallClock(const WallClock& w) {
  // A wall clock that is invalid, before 1970, or past what 32 bits hold gives 0, the value that
  // WallClockFromJamTime turns into an empty WallClock.
  if (!w.valid() || w.year < 1970) return 0;
  const int64_t t = platform::DaysFromCivil(w.year, w.month, w.day) * 86400 + w.hour * 3600 +
                    w.minute * 60 + w.second;
  return t > 0xFFFFFFFFll ? 0 : static_cast<uint32_t>(t);
}

WallClock WallClockFromJamTime(uint32_t t) {
  // The stamp counts the writer's wall clock as if it were UTC: plain
  // arithmetic, no zone rules.
  if (t == 0) return WallClock();
  WallClock w;
  int64_t year = 0;
  platform::CivilFromDays(t / 86400, &year, &w.month, &w.day);
  w.year = static_cast<int>(year);
  // The seconds within the day split into fields: 3723 gives 1 hour, 2 minutes and 3 seconds.
  const uint32_t s = t % 86400;
  w.hour = static_cast<int>(s / 3600);
  w.minute = static_cast<int>(s / 60 % 60);
  w.second = static_cast<int>(s % 60);
  return w;
}

uint32_t JamAttributeFromXmsg(uint32_t attr) {
  uint32_t out = 0;
  for (const AttrPair& p : kAttrPairs)
    if (attr & p.xmsg_bit) out |= p.jam_bit;
  return out;
}

// JAM bits with no pair, such as kDeleted and the kType bits, never reach the XMSG side.
uint32_t XmsgAttributeFromJam(uint32_t attribute) {
  uint32_t out = 0;
  for (const AttrPair& p : kAttrPairs)
    if (attribute & p.jam_bit) out |= p.xmsg_bit;
  return out;
}
