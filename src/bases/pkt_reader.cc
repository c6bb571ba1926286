// Molvex: netmail tracker and router for FidoNet-technology networks.
// Strings are found with memchr over whatever the buffer holds, so a long
// text costs a few calls per block rather than one per byte.
#include "bases/pkt_reader.h"

#include <cstring>

#include "core/checkpoint.h"
#include "core/coding.h"

using namespace pktfmt;

namespace {

// Large enough that a typical packet is one or two reads, small enough to
// cost nothing beside the messages themselves.
constexpr size_t kBufferSize = 64u << 10;

}  // namespace

PacketReader::PacketReader(platform::File& file)
    : file_(file), buf_(new uint8_t[kBufferSize]) {}

PacketReader::PacketReader(platform::File& file, uint64_t offset)
    : file_(file), buf_(new uint8_t[kBufferSize]), base_(offset), headerRead_(true) {}

bool PacketReader::Fill() {
  if (pos_ < len_) return true;
  base_ += len_;
  pos_ = len_ = 0;
  size_t got = 0;
  int err = file_.ReadAt(base_, buf_.get(), kBufferSize, &got);
  if (err) {
    ioError_ = err;
    return false;
  }
  len_ = got;
  return got > 0;
}

bool PacketReader::Take(uint8_t* dst, size_t n) {
  while (n > 0) {
    if (!Fill()) return false;
    size_t k = len_ - pos_ < n ? len_ - pos_ : n;
    memcpy(dst, buf_.get() + pos_, k);
    pos_ += k;
    dst += k;
    n -= k;
  }
  return true;
}

int PacketReader::Get() {
  if (!Fill()) return -1;
  return buf_[pos_++];
}

bool PacketReader::Stop(PktStop why, PktPart part) {
  stop_ = why;
  part_ = part;
  inMessage_ = false;
  return false;
}

bool PacketReader::StopAtEnd(PktPart part) {
  return Stop(ioError_ ? PktStop::kIoError : PktStop::kEndOfFile, part);
}

bool PacketReader::ReadHeader(PacketHeader* header) {
  CrashCheckpoint = 610;
  if (stop_ != PktStop::kNone) return false;
  if (headerRead_) return false;
  headerRead_ = true;
  uint8_t h[kHeaderSize];
  if (!Take(h, kHeaderSize)) return StopAtEnd(PktPart::kHeader);
  header->DecodeFrom(h, kHeaderSize);
  return true;
}

bool PacketReader::NextMessage() {
  CrashCheckpoint = 611;
  if (stop_ != PktStop::kNone) return false;
  if (!headerRead_) {
    PacketHeader unused;
    if (!ReadHeader(&unused)) return false;
  }
  if (inMessage_) {
    // The message announced last was not asked for: pass over it, or its
    // words would be taken for the next type word.
    PackedMessage skipped;
    if (!ReadMessage(&skipped)) return false;
  }
  const uint64_t at = offset();
  uint8_t w[2];
  if (!Take(w, 2)) return StopAtEnd(PktPart::kType);
  uint16_t type = DecodeFixed16(w);
  type_ = type;
  if (type == kEndType) {
    platform::FileStat st;
    if (file_.Stat(&st) == 0 && static_cast<uint64_t>(st.size) > offset())
      trailing_ = static_cast<uint64_t>(st.size) - offset();
    return Stop(PktStop::kEnd, PktPart::kType);
  }
  if (type != kMessageType) return Stop(PktStop::kWrongType, PktPart::kType);
  begin_ = at;
  inMessage_ = true;
  return true;
}

bool PacketReader::ReadString(std::string* out, size_t cap, PktPart part) {
  out->clear();
  size_t seen = 0;  // bytes of the field passed, the NUL not yet among them
  for (;;) {
    if (!Fill()) return StopAtEnd(part);
    const uint8_t* p = buf_.get() + pos_;
    size_t avail = len_ - pos_;
    size_t room = cap - seen;
    size_t look = avail < room ? avail : room;
    const void* nul = memchr(p, 0, look);
    if (nul) {
      size_t n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
      out->append(reinterpret_cast<const char*>(p), n);
      pos_ += n + 1;
      return true;
    }
    out->append(reinterpret_cast<const char*>(p), look);
    pos_ += look;
    seen += look;
    if (seen == cap)
      return Stop(part == PktPart::kText ? PktStop::kTooLarge : PktStop::kNoNul, part);
  }
}

bool PacketReader::ReadMessage(PackedMessage* msg) {
  CrashCheckpoint = 612;
  if (stop_ != PktStop::kNone || !inMessage_) return false;
  inMessage_ = false;
  uint8_t w[kMsgWordsSize];
  msg->ResetDate();
  if (!Take(w, sizeof w)) return StopAtEnd(PktPart::kFixed);
  msg->origNode = DecodeFixed16(w + kMsgOrigNode - kMsgOrigNode);
  msg->destNode = DecodeFixed16(w + kMsgDestNode - kMsgOrigNode);
  msg->origNet = DecodeFixed16(w + kMsgOrigNet - kMsgOrigNode);
  msg->destNet = DecodeFixed16(w + kMsgDestNet - kMsgOrigNode);
  msg->attribute = DecodeFixed16(w + kMsgAttribute - kMsgOrigNode);
  msg->cost = DecodeFixed16(w + kMsgCost - kMsgOrigNode);
  // The date text replaces the start of the default date; its NUL ends it
  // unless all 20 bytes are text.
  for (size_t i = 0; i < kDateSize; ++i) {
    int c = Get();
    if (c < 0) return StopAtEnd(PktPart::kFixed);
    if (c == 0) break;
    msg->date[i] = static_cast<char>(c);
  }
  CrashCheckpoint = 613;
  if (!ReadString(&msg->toName, kNameSize, PktPart::kToName) ||
      !ReadString(&msg->fromName, kNameSize, PktPart::kFromName) ||
      !ReadString(&msg->subject, kSubjectSize, PktPart::kSubject))
    return false;
  CrashCheckpoint = 614;
  if (!ReadString(&msg->text, kMaxTextSize + 1, PktPart::kText)) return false;
  end_ = offset();
  return true;
}

bool PacketReader::Read(PackedMessage* msg) {
  return NextMessage() && ReadMessage(msg);
}
