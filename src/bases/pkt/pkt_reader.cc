// Molvex: netmail tracker and router for FidoNet-technology networks.
// A message is read in place: its bytes are kept together in the buffer,
// so its strings are views and a message nobody wants costs little more
// than finding its NULs, with memchr over whatever the buffer holds.
#include "bases/pkt/pkt_reader.h"

#include <cstring>

#include "core/checkpoint.h"
#include "core/coding.h"

using namespace pktfmt;

namespace {

// The longest message after its type word that is not damage: words, a
// date field without its NUL, names, subject, and the text at its bound
// with its NUL.
constexpr size_t kMaxRecord = kMsgWordsSize + kDateSize + 2 * kNameSize + kSubjectSize +
                              PacketReader::kMaxTextSize + 1;

}  // namespace

PacketReader::PacketReader(platform::File& file)
    : file_(file), buf_(new uint8_t[kBlockSize]), cap_(kBlockSize) {}

PacketReader::PacketReader(platform::File& file, uint64_t offset)
    : file_(file), buf_(new uint8_t[kBlockSize]), cap_(kBlockSize), base_(offset),
      headerRead_(true) {}

bool PacketReader::Fill() {
  if (pos_ < len_) return true;
  base_ += len_;
  pos_ = len_ = 0;
  size_t got = 0;
  int err = file_.ReadAt(base_, buf_.get(), cap_, &got);
  if (err) {
    ioError_ = err;
    return false;
  }
  len_ = got;
  atEnd_ = got < cap_;
  return got > 0;
}

bool PacketReader::More() {
  if (len_ == cap_) {
    const size_t kept = len_ - rec_;
    if (kept > cap_ / 2) {
      // Bytes of the message fill most of the buffer: a larger one, so
      // that a long text is moved a few times, not once per block.
      size_t cap = cap_ * 2 < kMaxRecord ? cap_ * 2 : kMaxRecord;
      if (cap <= kept) return false;  // cannot happen: the search stops first
      std::unique_ptr<uint8_t[]> grown(new uint8_t[cap]);
      memcpy(grown.get(), buf_.get() + rec_, kept);
      buf_ = std::move(grown);
      cap_ = cap;
    } else {
      memmove(buf_.get(), buf_.get() + rec_, kept);
    }
    base_ += rec_;
    pos_ -= rec_;
    len_ = kept;
    rec_ = 0;
  }
  size_t got = 0;
  const size_t asked = cap_ - len_;
  int err = file_.ReadAt(base_ + len_, buf_.get() + len_, asked, &got);
  if (err) {
    ioError_ = err;
    return false;
  }
  len_ += got;
  atEnd_ = got < asked;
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
    PackedView skipped;
    if (!ReadMessage(&skipped)) return false;
  }
  const uint64_t at = offset();
  uint16_t type;
  if (len_ - pos_ >= 2) {
    type = DecodeFixed16(buf_.get() + pos_);
    pos_ += 2;
  } else {
    uint8_t w[2];
    if (!Take(w, 2)) return StopAtEnd(PktPart::kType);
    type = DecodeFixed16(w);
  }
  type_ = type;
  if (type == kEndType) {
    // A read that came short found the file's end: most packets are read
    // to it in their first block, and then need not be asked their size.
    uint64_t size = base_ + len_;
    platform::FileStat st;
    if (!atEnd_) size = file_.Stat(&st) == 0 ? static_cast<uint64_t>(st.size) : 0;
    if (size > offset()) trailing_ = size - offset();
    return Stop(PktStop::kEnd, PktPart::kType);
  }
  if (type != kMessageType) return Stop(PktStop::kWrongType, PktPart::kType);
  begin_ = at;
  inMessage_ = true;
  return true;
}

bool PacketReader::HoldsEnd(uint64_t size, uint8_t last[2]) const {
  if (!atEnd_ || len_ < 2 || base_ + len_ != size) return false;
  last[0] = buf_[len_ - 2];
  last[1] = buf_[len_ - 1];
  return true;
}

int PacketReader::FindNulOnward(size_t at, size_t cap, size_t seen, size_t* nul) {
  for (;;) {
    if (!More()) return -1;
    const uint8_t* p = buf_.get() + rec_ + at + seen;
    const size_t avail = len_ - (rec_ + at + seen);
    const size_t look = avail < cap - seen ? avail : cap - seen;
    const void* found = look ? memchr(p, 0, look) : nullptr;
    if (found) {
      *nul = at + seen + static_cast<size_t>(static_cast<const uint8_t*>(found) - p);
      return 1;
    }
    seen += look;
    if (seen == cap) return 0;
  }
}

bool PacketReader::ReadMessage(PackedView* msg) {
  CrashCheckpoint = 612;
  if (stop_ != PktStop::kNone || !inMessage_) return false;
  inMessage_ = false;
  rec_ = pos_;
  msg->ResetDate();
  // The texts in message order, each with the most bytes it may take with
  // its NUL, and their offsets in the message once found (offsets, as
  // More moves the message's bytes).
  std::string_view* const views[] = {&msg->toName, &msg->fromName, &msg->subject,
                                     &msg->text};
  static constexpr size_t kCaps[] = {kNameSize, kNameSize, kSubjectSize, kMaxTextSize + 1};
  static constexpr PktPart kParts[] = {PktPart::kToName, PktPart::kFromName,
                                       PktPart::kSubject, PktPart::kText};
  size_t begins[4], ends[4];
  // The views of the first `done` texts; the others empty.
  auto setViews = [&](size_t done) {
    const char* r = reinterpret_cast<const char*>(buf_.get() + rec_);
    for (size_t i = 0; i < 4; ++i)
      *views[i] = i < done ? std::string_view(r + begins[i], ends[i] - begins[i])
                           : std::string_view();
  };
  while (len_ - rec_ < kMsgWordsSize) {
    if (!More()) {
      setViews(0);
      pos_ = len_;
      return StopAtEnd(PktPart::kFixed);
    }
  }
  const uint8_t* w = buf_.get() + rec_;
  msg->origNode = DecodeFixed16(w + kMsgOrigNode - kMsgOrigNode);
  msg->destNode = DecodeFixed16(w + kMsgDestNode - kMsgOrigNode);
  msg->origNet = DecodeFixed16(w + kMsgOrigNet - kMsgOrigNode);
  msg->destNet = DecodeFixed16(w + kMsgDestNet - kMsgOrigNode);
  msg->attribute = DecodeFixed16(w + kMsgAttribute - kMsgOrigNode);
  msg->cost = DecodeFixed16(w + kMsgCost - kMsgOrigNode);

  size_t nul = 0;
  // The date text replaces the start of the default date; its NUL ends it
  // unless all 20 bytes are text.
  int found = FindNul(kMsgWordsSize, kDateSize, &nul);
  if (found < 0) {
    memcpy(msg->date, buf_.get() + rec_ + kMsgWordsSize, len_ - rec_ - kMsgWordsSize);
    setViews(0);
    pos_ = len_;
    return StopAtEnd(PktPart::kFixed);
  }
  const size_t dateLen = found ? nul - kMsgWordsSize : kDateSize;
  memcpy(msg->date, buf_.get() + rec_ + kMsgWordsSize, dateLen);
  size_t at = kMsgWordsSize + dateLen + (found ? 1 : 0);

  CrashCheckpoint = 613;
  for (size_t i = 0; i < 4; ++i) {
    found = FindNul(at, kCaps[i], &nul);
    if (found <= 0) {
      // What was read before the damage is kept.
      setViews(i);
      if (found < 0) {
        pos_ = len_;
        return StopAtEnd(kParts[i]);
      }
      pos_ = rec_ + at + kCaps[i];
      return Stop(kParts[i] == PktPart::kText ? PktStop::kTooLarge : PktStop::kNoNul,
                  kParts[i]);
    }
    begins[i] = at;
    ends[i] = nul;
    at = nul + 1;
    if (i == 2) CrashCheckpoint = 614;
  }
  setViews(4);
  pos_ = rec_ + at;
  end_ = offset();
  return true;
}

bool PacketReader::ReadMessage(PackedMessage* msg) {
  if (stop_ != PktStop::kNone || !inMessage_) return false;
  PackedView view;
  const bool ok = ReadMessage(&view);
  view.CopyTo(msg);
  return ok;
}

bool PacketReader::Read(PackedView* msg) {
  return NextMessage() && ReadMessage(msg);
}

bool PacketReader::Read(PackedMessage* msg) {
  return NextMessage() && ReadMessage(msg);
}
