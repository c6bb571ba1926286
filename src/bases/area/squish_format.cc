// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/squish_format.h"

#include <cstring>

#include "core/coding.h"

using namespace sqfmt;

namespace {

// Reads a fixed-width text field: the text stops at the first NUL within `width` bytes, or takes
// all `width` bytes when there is none, and the reader always moves on by the full width. For
// example, width 36 over "Alice\0..." gives "Alice" and skips 36 bytes. Callers check Remaining()
// for the whole record first.
std::string GetText(ByteReader* in, size_t width) {
  const char* p = reinterpret_cast<const char*>(in->Position());
  std::string s(p, strnlen(p, width));
  in->Skip(width);
  return s;
}

// Passes the C string, so anything after an embedded NUL in `s` is not written.
void PutText(std::string* dst, const std::string& s, size_t width) {
  PutFixedText(dst, s.c_str(), width);
}

}  // namespace

void SquishBaseHeader::EncodeTo(std::string* dst) const {
  PutFixed16(dst, len);
  PutFixed16(dst, rsvd1);
  PutFixed32(dst, num_msg);
  PutFixed32(dst, high_msg);
  PutFixed32(dst, skip_msg);
  PutFixed32(dst, high_water);
  PutFixed32(dst, uid);
  PutText(dst, base, kBaseNameSize);
  PutFixed32(dst, begin_frame);
  PutFixed32(dst, last_frame);
  PutFixed32(dst, free_frame);
  PutFixed32(dst, last_free_frame);
  PutFixed32(dst, end_frame);
  PutFixed32(dst, max_msg);
  PutFixed16(dst, keep_days);
  PutFixed16(dst, sz_sqhdr);
  // Pads or cuts rsvd2 to exactly 124 bytes, so the header stays 256 bytes whatever length rsvd2
  // was given.
  std::string r = rsvd2;
  r.resize(kBaseReserved2Size, '\0');
  dst->append(r);
}

bool SquishBaseHeader::DecodeFrom(ByteReader* in) {
  // This one length check covers every read below, which then assume their bytes are there.
  if (in->Remaining() < kBaseHeaderSize) return false;
  in->GetFixed16(&len);
  in->GetFixed16(&rsvd1);
  in->GetFixed32(&num_msg);
  in->GetFixed32(&high_msg);
  in->GetFixed32(&skip_msg);
  in->GetFixed32(&high_water);
  in->GetFixed32(&uid);
  base = GetText(in, kBaseNameSize);
  in->GetFixed32(&begin_frame);
  in->GetFixed32(&last_frame);
  in->GetFixed32(&free_frame);
  in->GetFixed32(&last_free_frame);
  in->GetFixed32(&end_frame);
  in->GetFixed32(&max_msg);
  in->GetFixed16(&keep_days);
  in->GetFixed16(&sz_sqhdr);
  // Keeps the reserved bytes as read, so EncodeTo writes them back unchanged.
  rsvd2.assign(reinterpret_cast<const char*>(in->Position()), kBaseReserved2Size);
  in->Skip(kBaseReserved2Size);
  return true;
}

bool SquishBaseHeader::Check(std::string* why) const {
  // Widened to 64 bits, so that uid 0xFFFFFFFF plus one does not wrap to 0. With uid 5, up to 6
  // messages pass the next check.
  const uint64_t uid_limit = uint64_t{uid} + 1;
  // The first check that fails sets the reason. An offset of 0 means an empty list, so both ends
  // of a list must be zero or neither. For example, begin_frame 0 with last_frame 500 gives "list
  // with only one end". end_frame must be nonzero and not below len, since data follows the
  // header.
  if (num_msg != high_msg) {
    *why = "message count and highest number differ";
  } else if (num_msg > uid_limit || high_msg > uid_limit) {
    *why = "more messages than unique ids given out";
  } else if (num_msg > kMaxMessages) {
    *why = "too many messages";
  } else if (len < kBaseHeaderSize || len >= kMaxBaseHeaderSize) {
    *why = "bad base header length";
  } else if (sz_sqhdr < kFrameHeaderSize) {
    *why = "bad frame header size";
  } else if (end_frame == 0 || end_frame < len || begin_frame > end_frame ||
             last_frame > end_frame || free_frame > end_frame ||
             last_free_frame > end_frame) {
    *why = "frame pointer beyond the end of the data";
  } else if ((begin_frame == 0) != (last_frame == 0) ||
             (free_frame == 0) != (last_free_frame == 0)) {
    *why = "list with only one end";
  } else {
    return true;
  }
  // Reached only after one of the branches above has set *why.
  return false;
}

void SquishFrameHeader::EncodeTo(std::string* dst) const {
  PutFixed32(dst, id);
  PutFixed32(dst, next_frame);
  PutFixed32(dst, prev_frame);
  PutFixed32(dst, frame_length);
  PutFixed32(dst, msg_length);
  PutFixed32(dst, clen);
  PutFixed16(dst, frame_type);
  PutFixed16(dst, rsvd);
}

bool SquishFrameHeader::DecodeFrom(ByteReader* in) {
  // As for the base header, one check up front covers all eight reads.
  if (in->Remaining() < kFrameHeaderSize) return false;
  in->GetFixed32(&id);
  in->GetFixed32(&next_frame);
  in->GetFixed32(&prev_frame);
  in->GetFixed32(&frame_length);
  in->GetFixed32(&msg_length);
  in->GetFixed32(&clen);
  in->GetFixed16(&frame_type);
  in->GetFixed16(&rsvd);
  return true;
}

void SquishIndexRecord::EncodeTo(std::string* dst) const {
  PutFixed32(dst, ofs);
  PutFixed32(dst, umsgid);
  PutFixed32(dst, hash);
}

bool SquishIndexRecord::DecodeFrom(ByteReader* in) {
  if (in->Remaining() < kIndexRecordSize) return false;
  in->GetFixed32(&ofs);
  in->GetFixed32(&umsgid);
  in->GetFixed32(&hash);
  return true;
}

DosStamp DosStamp::FromWallClock(const WallClock& w) {
  DosStamp s;
  // The year gets 7 bits (0..127 above 1980), so only 1980..2107 fit. Anything else returns the
  // zero stamp.
  if (!w.valid() || w.year < 1980 || w.year > 1980 + 127) return s;
  // Date bits are year-1980:7, month:4, day:5; time bits are hour:5, minute:6, second/2:5. For
  // example, 2024-03-15 10:30:45 gives date (44<<9)|(3<<5)|15 = 22639 and time (10<<11)|(30<<5)|22
  // = 21462. The odd second is lost and decodes as 44.
  s.date = static_cast<uint16_t>(((w.year - 1980) << 9) | (w.month << 5) | w.day);
  s.time = static_cast<uint16_t>((w.hour << 11) | (w.minute << 5) | (w.second / 2));
  return s;
}

WallClock DosStamp::ToWallClock() const {
  WallClock w;
  // Unpacks the same bit fields. The year always lands in 1980..2107, and seconds come back even.
  w.year = 1980 + (date >> 9);
  w.month = (date >> 5) & 0x0f;
  w.day = date & 0x1f;
  w.hour = time >> 11;
  w.minute = (time >> 5) & 0x3f;
  w.second = (time & 0x1f) * 2;
  // The zero stamp decodes to month 0 and day 0, fails valid(), and so becomes a default
  // WallClock.
  if (!w.valid()) return WallClock();
  return w;
}

// Writes the fields in the XMSG layout order: 4+36+36+72+16+8+2+4+36+4+20 = 238 bytes.
void EncodeXmsg(const AreaHeader& h, uint32_t umsgid, std::string* dst) {
  PutFixed32(dst, h.attr);
  PutText(dst, h.from, kNameSize);
  PutText(dst, h.to, kNameSize);
  PutText(dst, h.subj, kSubjectSize);
  for (const AreaAddress* a : {&h.orig, &h.dest}) {
    PutFixed16(dst, a->zone);
    PutFixed16(dst, a->net);
    PutFixed16(dst, a->node);
    PutFixed16(dst, a->point);
  }
  // A date that is not valid or is outside 1980..2107 is stored as two zero words.
  for (const WallClock* w : {&h.date_written, &h.date_arrived}) {
    DosStamp s = DosStamp::FromWallClock(*w);
    PutFixed16(dst, s.date);
    PutFixed16(dst, s.time);
  }
  PutFixed16(dst, 0);  // utc_ofs: every writer leaves it 0
  PutFixed32(dst, h.replyto);
  // The nine reply slots are always written as zeros.
  for (size_t i = 0; i < kReplySlots; ++i) PutFixed32(dst, 0);
  PutFixed32(dst, umsgid);
  PutText(dst, h.ftsc_date, kFtsDateSize);
}

bool DecodeXmsg(ByteReader* in, AreaHeader* h) {
  // The single length check covers all reads and skips below.
  if (in->Remaining() < kXmsgSize) return false;
  in->GetFixed32(&h->attr);
  h->from = GetText(in, kNameSize);
  h->to = GetText(in, kNameSize);
  h->subj = GetText(in, kSubjectSize);
  for (AreaAddress* a : {&h->orig, &h->dest}) {
    in->GetFixed16(&a->zone);
    in->GetFixed16(&a->net);
    in->GetFixed16(&a->node);
    in->GetFixed16(&a->point);
  }
  for (WallClock* w : {&h->date_written, &h->date_arrived}) {
    DosStamp s;
    in->GetFixed16(&s.date);
    in->GetFixed16(&s.time);
    *w = s.ToWallClock();
  }
  // Skips utc_ofs (2 bytes) and, further down, the nine 4-byte reply slots (36 bytes), keeping the
  // reader aligned with the layout.
  in->Skip(2);  // utc_ofs
  in->GetFixed32(&h->replyto);
  in->Skip(4 * kReplySlots);
  uint32_t umsgid = 0;
  in->GetFixed32(&umsgid);
  // umsgid is always read, to move past it, but it is kept only under the kUid flag; otherwise it
  // is 0.
  h->umsgid = (h->attr & xmsg::kUid) ? umsgid : 0;
  h->ftsc_date = GetText(in, kFtsDateSize);
  return true;
}

// Stops at the first NUL and folds only ASCII A-Z to lower case, so names that differ only in that
// case hash alike. For example, "Ab" gives 'a' = 97, then (97<<4)+'b' = 1552+98 = 1650.
uint32_t SquishHash(const std::string& to) {
  uint32_t h = 0;
  for (unsigned char c : to) {
    if (c == 0) break;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h << 4) + c;
    // g is the top nibble. OR-ing it back never clears those bits, so once set they stay set. The
    // final mask then clears bit 31.
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) {
      h |= g >> 24;
      h |= g;
    }
  }
  return h & 0x7FFFFFFFu;
}
