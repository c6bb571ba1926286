// Molvex: netmail tracker and router for FidoNet-technology networks.
//
// Crash safety. Everything new is appended where nothing points yet, and
// one small write inside a sector makes it count; each step is synced
// before the next, so a crash or a full disk at any write leaves every
// message that was there before readable:
// Add: text appended to .jdt, header appended to .jhr, index record
//   written after the last whole one (a torn record is a partial one,
//   which readers ignore and the next add overwrites); the message exists
//   from that record on. Then ModCounter and ActiveMsgs.
// Replace n: new text and header appended; the index record switched to
//   the new header (the commit); the old header marked deleted with no
//   text; ModCounter.
// Delete n: the header marked deleted (one byte changes), the index
//   record emptied, then ActiveMsgs and ModCounter. Either sign alone
//   already hides the message.
// ActiveMsgs is never trusted for numbering: a crash between the commit
// and the count leaves it one off. Every change sets it from the messages
// the index holds, so the next change here puts such a count right.
#include "bases/area/jam_area.h"

#include <algorithm>
#include <cerrno>

#include "bases/area/area_io.h"
#include "bases/area/area_lock.h"
#include "bases/area/jam_kludges.h"
#include "core/coding.h"
#include "platform/clock.h"
#include "platform/file_ops.h"

using namespace jamfmt;

namespace {

// Larger texts and header blocks are taken for damage rather than read.
constexpr uint32_t kMaxMessageSize = 16u << 20;
constexpr uint64_t kMaxIndexRecords = 8u << 20;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

AreaStatus Damaged(uint32_t number, const std::string& why) {
  return AreaStatus::Error(AreaError::kBadMessage,
                           "message " + std::to_string(number) + ": " + why);
}

}  // namespace

JamArea::JamArea(std::string path) : path_(std::move(path)) {}

JamArea::~JamArea() { Close(); }

AreaStatus JamArea::Open(platform::FileSystem& fs, const std::string& path,
                         const AreaOptions& options, std::unique_ptr<MessageArea>* out) {
  const std::string jhr = path + ".jhr";
  const std::string jdt = path + ".jdt";
  const std::string jdx = path + ".jdx";
  if (options.create && !platform::PathExists(fs, jhr)) {
    // The other files first, empty: the header file is what makes the area
    // exist, and it appears whole or not at all.
    for (const std::string& name : {jdt, jdx, path + ".jlr"}) {
      std::unique_ptr<platform::File> f;
      int err = fs.Open(name, platform::OpenMode::kCreate, &f);
      if (err) return AreaStatus::Error(AreaError::kAccess, "cannot create " + name, err);
      platform::FileStat st;
      if (name == jdx && f->Stat(&st) == 0 && st.size != 0)
        return AreaStatus::Error(AreaError::kBadFile, jdx + " exists without " + jhr);
    }
    JamHeaderInfo info;
    info.DateCreated = JamTimeFromWallClock(
        options.created.valid() ? options.created : WallClockFromTime(platform::Now()));
    std::string bytes;
    info.EncodeTo(&bytes);
    int err = platform::WriteFileExclusive(fs, jhr, bytes.data(), bytes.size());
    if (err && err != EEXIST) return WriteFailure(err, jhr);
  }
  std::unique_ptr<JamArea> area(new JamArea(path));
  area->writable_ = true;
  for (auto [name, file] : {std::pair{&jhr, &area->jhr_}, std::pair{&jdt, &area->jdt_},
                            std::pair{&jdx, &area->jdx_}}) {
    int err = fs.Open(*name, platform::OpenMode::kReadWrite, file);
    if (err == EACCES || err == EROFS || err == EPERM) {
      area->writable_ = false;
      err = fs.Open(*name, platform::OpenMode::kRead, file);
    }
    if (err == ENOENT && name == &jhr)
      return AreaStatus::Error(AreaError::kNoEntry, "no JAM area " + path, err);
    if (err) return AreaStatus::Error(AreaError::kAccess, "cannot open " + *name, err);
  }
  // The list of live messages waits for the first look by number: an area
  // that is only opened to be checked, or to take a new message, never
  // needs it.
  AreaStatus s = area->Load(false, false);
  if (!s.ok()) return s;
  area->seen_mod_ = area->state_.info.ModCounter;
  *out = std::move(area);
  return AreaStatus::Ok();
}

AreaStatus JamArea::Close() {
  if (!jhr_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  DropView();
  jhr_.reset();
  jdt_.reset();
  jdx_.reset();
  return AreaStatus::Ok();
}

AreaStatus JamArea::Load(bool exact_sizes, bool list) {
  known_high_ = 0;
  if (!jhr_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  std::string buf;
  AreaStatus s = ReadExact(jhr_.get(), 0, kHeaderInfoSize, &buf, path_ + ".jhr header info");
  if (!s.ok()) return s;
  ByteReader r(Bytes(buf), buf.size());
  JamHeaderInfo info;
  if (!info.DecodeFrom(&r))
    return AreaStatus::Error(AreaError::kBadFile, path_ + ".jhr: not a JAM header");
  platform::FileStat hs, ts, xs;
  int err = jhr_->Stat(&hs);
  if (!err) err = jdx_->Stat(&xs);
  if (err) return AreaStatus::Error(AreaError::kAccess, "cannot stat " + path_, err);
  const uint64_t jhr_size = static_cast<uint64_t>(hs.size);
  const uint64_t jdx_size = static_cast<uint64_t>(xs.size);
  const bool same = state_.loaded && info.ModCounter == state_.info.ModCounter &&
                    jhr_size == state_.jhr_size && jdx_size == state_.jdx_size;
  // Only a header new since the list was made can own text past the end
  // last measured, so a read keeps that end while the list stands; a
  // change appends at the true end.
  if (!same || exact_sizes) {
    err = jdt_->Stat(&ts);
    if (err) return AreaStatus::Error(AreaError::kAccess, "cannot stat " + path_, err);
    state_.jdt_size = static_cast<uint64_t>(ts.size);
  }
  state_.info = info;
  state_.jhr_size = jhr_size;
  state_.jdx_size = jdx_size;
  if (same) {
    known_high_ = static_cast<uint32_t>(state_.live.size());
    return AreaStatus::Ok();
  }

  state_.loaded = false;
  state_.live.clear();
  header_window_.Drop();
  const uint64_t records = jdx_size / kIndexRecordSize;
  if (records > kMaxIndexRecords)
    return AreaStatus::Error(AreaError::kTooBig, path_ + ".jdx: too many records");
  if (!list) return AreaStatus::Ok();
  std::string index;
  s = ReadExact(jdx_.get(), 0, records * kIndexRecordSize, &index, path_ + ".jdx");
  if (!s.ok()) return s;
  ByteReader in(Bytes(index), index.size());
  // Writers append headers in index order, so one read of the .jhr serves
  // the fixed parts of many; the window then serves the walk that follows.
  for (uint32_t i = 0; i < records; ++i) {
    JamIndexRecord rec;
    rec.DecodeFrom(&in);
    if (rec.empty()) continue;
    // Some writers only mark the header; a header that cannot be read
    // stays in the numbering so that reading it reports the damage.
    const uint64_t at = rec.HdrOffset;
    if (at >= kHeaderInfoSize && at + kFixedHeaderSize <= jhr_size) {
      if (const uint8_t* p = header_window_.Get(jhr_.get(), at, kFixedHeaderSize)) {
        ByteReader r(p, kFixedHeaderSize);
        JamMessageHeader h;
        if (h.DecodeFixed(&r) && (h.Attribute & kDeleted)) continue;
      }
    }
    state_.live.push_back({i, rec.HdrOffset});
  }
  state_.loaded = true;
  known_high_ = static_cast<uint32_t>(state_.live.size());
  return AreaStatus::Ok();
}

AreaStatus JamArea::ReadStoredHeader(uint32_t offset, JamMessageHeader* h, bool subfields) {
  // The subfields of most headers come in the same read as the fixed part.
  constexpr uint64_t kReadAhead = 1024;
  if (offset < kHeaderInfoSize || uint64_t{offset} + kFixedHeaderSize > state_.jhr_size)
    return AreaStatus::Error(AreaError::kBadFile, "header offset outside .jhr");
  // Subfields cannot run past the file: what is there is what counts.
  const uint64_t left = state_.jhr_size - offset - kFixedHeaderSize;
  const size_t ahead = subfields ? static_cast<size_t>(std::min(left, kReadAhead)) : 0;
  AreaStatus s =
      ReadExact(jhr_.get(), offset, kFixedHeaderSize + ahead, &buf_, path_ + ".jhr header");
  if (!s.ok()) return s;
  ByteReader r(Bytes(buf_), kFixedHeaderSize);
  if (!h->DecodeFixed(&r)) return AreaStatus::Error(AreaError::kBadFile, "no header there");
  // A deleted message is gone whatever its subfields hold.
  if (!subfields || (h->Attribute & kDeleted)) return AreaStatus::Ok();
  const uint64_t len = std::min<uint64_t>(h->SubfieldLen, left);
  if (len > kMaxMessageSize) return AreaStatus::Error(AreaError::kTooBig, "header too long");
  if (len > ahead) {
    buf_.resize(kFixedHeaderSize + len);
    size_t got = 0;
    const int err = jhr_->ReadAt(uint64_t{offset} + kFixedHeaderSize + ahead,
                                 buf_.data() + kFixedHeaderSize + ahead, len - ahead, &got);
    if (err) return AreaStatus::Error(AreaError::kAccess, "cannot read " + path_ + ".jhr subfields", err);
    if (got != len - ahead)
      return AreaStatus::Error(AreaError::kBadFile, path_ + ".jhr subfields cut short");
  }
  h->DecodeSubfields(Bytes(buf_) + kFixedHeaderSize, len);
  return AreaStatus::Ok();
}

AreaStatus JamArea::EntryFor(uint32_t number, Entry* e) {
  if (number == 0 || number > state_.live.size())
    return AreaStatus::Error(AreaError::kNoEntry, "no message " + std::to_string(number));
  *e = state_.live[number - 1];
  return AreaStatus::Ok();
}

uint32_t JamArea::HighestNumber() {
  // A walk from the first message looks at the area afresh.
  DropView();
  if (!Load().ok()) return 0;
  return static_cast<uint32_t>(state_.live.size());
}

bool JamArea::LoadKeeping(bool* same) {
  const bool was = state_.loaded;
  const uint32_t mod = state_.info.ModCounter;
  const uint64_t jhr = state_.jhr_size, jdx = state_.jdx_size;
  if (!Load().ok()) return false;
  *same = was && state_.loaded && state_.info.ModCounter == mod && state_.jhr_size == jhr &&
          state_.jdx_size == jdx;
  return true;
}

bool JamArea::TakeView() {
  bool same = false;
  if (!LoadKeeping(&same)) return false;
  if (!same) header_window_.Drop();
  view_valid_ = true;
  return true;
}

bool JamArea::StillViewed() {
  // Every writer bumps ModCounter, and every new header or index record
  // moves a size: while none moved, the headers are as the view found
  // them.
  bool same = false;
  if (!LoadKeeping(&same) || !same) {
    DropView();
    return false;
  }
  return true;
}

void JamArea::DropView() {
  view_valid_ = false;
  header_window_.Drop();
}

bool JamArea::ViewHeader(uint32_t number, bool subfields) {
  if (!view_valid_ && !TakeView()) return false;
  seen_mod_ = state_.info.ModCounter;
  if (number == 0 || number > state_.live.size()) return false;
  const uint64_t at = state_.live[number - 1].hdr_offset;
  if (at < kHeaderInfoSize || at + kFixedHeaderSize > state_.jhr_size) return false;
  if (!header_window_.Has(at, kFixedHeaderSize) && !StillViewed()) return false;
  const uint8_t* p = header_window_.Get(jhr_.get(), at, kFixedHeaderSize);
  if (!p) return false;
  JamMessageHeader& h = header_;
  ByteReader r(p, kFixedHeaderSize);
  if (!h.DecodeFixed(&r) || (h.Attribute & kDeleted)) return false;
  if (!subfields) return true;
  const uint64_t len = std::min<uint64_t>(h.SubfieldLen, state_.jhr_size - at - kFixedHeaderSize);
  if (len > kMaxMessageSize) return false;
  const size_t n = static_cast<size_t>(kFixedHeaderSize + len);
  if (!header_window_.Has(at, n) && !StillViewed()) return false;
  p = header_window_.Get(jhr_.get(), at, n);
  if (!p) return false;
  h.DecodeSubfields(p + kFixedHeaderSize, len);
  return h.TxtLen <= kMaxMessageSize && uint64_t{h.TxtOffset} + h.TxtLen <= state_.jdt_size;
}

AreaStatus JamArea::Locate(uint32_t number) {
  if (ViewHeader(number, false)) return AreaStatus::Ok();
  // What the view cannot vouch for is answered afresh.
  view_valid_ = false;
  AreaStatus s = Load();
  if (!s.ok()) return s;
  seen_mod_ = state_.info.ModCounter;
  Entry e;
  s = EntryFor(number, &e);
  if (!s.ok()) return s;
  JamMessageHeader h;
  s = ReadStoredHeader(e.hdr_offset, &h, false);
  if (!s.ok()) return Damaged(number, s.detail());
  // Marked by a writer that did not bump ModCounter since the list was made.
  if (h.Attribute & kDeleted)
    return AreaStatus::Error(AreaError::kNoEntry, "message " + std::to_string(number) +
                                                      " deleted");
  return AreaStatus::Ok();
}

AreaStatus JamArea::ReadMessageHeader(uint32_t number) {
  AreaStatus s = Load();
  if (!s.ok()) return s;
  seen_mod_ = state_.info.ModCounter;
  Entry e;
  s = EntryFor(number, &e);
  if (!s.ok()) return s;
  JamMessageHeader& h = header_;
  s = ReadStoredHeader(e.hdr_offset, &h, true);
  if (!s.ok()) return Damaged(number, s.detail());
  // Marked by a writer that did not bump ModCounter since the list was made.
  if (h.Attribute & kDeleted)
    return AreaStatus::Error(AreaError::kNoEntry, "message " + std::to_string(number) +
                                                      " deleted");
  if (h.TxtLen > kMaxMessageSize) return AreaStatus::Error(AreaError::kTooBig, "text too long");
  if (uint64_t{h.TxtOffset} + h.TxtLen > state_.jdt_size)
    return Damaged(number, "text outside .jdt");
  return AreaStatus::Ok();
}

void JamArea::FillHeader(AreaHeader* a) const {
  const JamMessageHeader& h = header_;
  a->attr = XmsgAttributeFromJam(h.Attribute);
  const std::string* v = h.Find(kSenderName);
  a->from = v ? *v : std::string();
  v = h.Find(kReceiverName);
  a->to = v ? *v : std::string();
  v = h.Find(kSubject);
  a->subj = v ? *v : std::string();
  a->orig = AreaAddress();
  a->dest = AreaAddress();
  if (const std::string* oaddr = h.Find(kOAddress)) {
    ParseJamAddress(*oaddr, &a->orig);
  } else if (const std::string* id = h.Find(kMsgId)) {
    ParseJamAddress(std::string_view(*id).substr(0, id->find(' ')), &a->orig);
  }
  if (const std::string* daddr = h.Find(kDAddress)) ParseJamAddress(*daddr, &a->dest);
  a->date_written = WallClockFromJamTime(h.DateWritten);
  a->date_arrived = WallClockFromJamTime(h.DateProcessed);
  a->replyto = h.ReplyTo;
  a->ftsc_date = FtsDateText(a->date_written);
  a->umsgid = h.MessageNumber;
}

AreaStatus JamArea::ReadHeader(uint32_t number, AreaHeader* out) {
  if (ViewHeader(number, true)) {
    FillHeader(out);
    return AreaStatus::Ok();
  }
  view_valid_ = false;
  AreaStatus s = ReadMessageHeader(number);
  if (!s.ok()) return s;
  FillHeader(out);
  return AreaStatus::Ok();
}

AreaStatus JamArea::Read(uint32_t number, AreaMessage* out) {
  AreaStatus s = ReadMessageHeader(number);
  if (!s.ok()) return s;
  const JamMessageHeader& h = header_;
  s = ReadExact(jdt_.get(), h.TxtOffset, h.TxtLen, &buf_, path_ + ".jdt");
  if (!s.ok()) return Damaged(number, s.detail());
  FillHeader(&out->header);
  const bool netmail = !(h.Attribute & kTypeEcho) && h.Find(kDAddress) != nullptr;
  out->ctrl.clear();
  out->text.clear();
  JoinFromJam(h.subfields, netmail, out->header.orig, out->header.dest, buf_, &out->ctrl,
              &out->text);
  return AreaStatus::Ok();
}

void JamArea::BuildHeader(const AreaMessage& msg, JamMessageHeader* h,
                          std::string* body) const {
  const AreaHeader& a = msg.header;
  h->subfields.push_back({kSenderName, 0, a.from});
  h->subfields.push_back({kReceiverName, 0, a.to});
  h->subfields.push_back({kSubject, 0, a.subj});
  // Netmail keeps both addresses here; INTL, FMPT and TOPT are not stored.
  h->subfields.push_back({kOAddress, 0, FormatJamAddress(a.orig)});
  h->subfields.push_back({kDAddress, 0, FormatJamAddress(a.dest)});
  SplitForJam(msg.ctrl, msg.text, &h->subfields, body);
  if (const std::string* id = h->Find(kMsgId)) h->MsgIdCRC = JamCrc(*id);
  if (const std::string* id = h->Find(kReplyId)) h->ReplyCRC = JamCrc(*id);
  h->DateWritten = JamTimeFromWallClock(a.date_written);
  h->DateProcessed = JamTimeFromWallClock(a.date_arrived);
  h->Attribute = JamAttributeFromXmsg(a.attr) | kTypeNet;
  h->ReplyTo = a.replyto;
  h->TxtLen = static_cast<uint32_t>(body->size());
}

AreaStatus JamArea::Sync() {
  int err = jdt_->Sync();
  if (!err) err = jhr_->Sync();
  if (!err) err = jdx_->Sync();
  return err ? WriteFailure(err, path_) : AreaStatus::Ok();
}

AreaStatus JamArea::BeginChange(uint32_t number) {
  if (!writable_) return AreaStatus::Error(AreaError::kAccess, path_ + " is read-only", EACCES);
  AreaStatus s = Load(true);
  if (!s.ok()) return s;
  if (number != 0 && state_.info.ModCounter != seen_mod_)
    return AreaStatus::Error(AreaError::kChanged, path_ + " changed since message " +
                                                      std::to_string(number) + " was read");
  return AreaStatus::Ok();
}

AreaStatus JamArea::Commit(int active_delta) {
  JamHeaderInfo& info = state_.info;
  // Our own change moves the reference on only when the area was as last
  // seen: a change by another program since stays noticed.
  const bool current = seen_mod_ == info.ModCounter;
  info.ModCounter++;  // wraps to 0 as every writer's does
  // The list was made from the index when the change began.
  const int64_t active = static_cast<int64_t>(state_.live.size()) + active_delta;
  info.ActiveMsgs = active > 0 ? static_cast<uint32_t>(active) : 0;
  std::string bytes;
  PutFixed32(&bytes, info.ModCounter);
  PutFixed32(&bytes, info.ActiveMsgs);
  AreaStatus s = WriteAll(jhr_.get(), kInfoModCounter, bytes, path_ + ".jhr header info");
  if (s.ok()) s = Sync();
  if (current) seen_mod_ = info.ModCounter;
  state_.loaded = false;  // the list is rebuilt on the next look
  return s;
}

AreaStatus JamArea::Write(uint32_t number, const AreaMessage& msg, uint32_t* written) {
  if (!jhr_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  DropView();
  AreaLock lock(jhr_.get());
  AreaStatus s = lock.Acquire();
  if (!s.ok()) return s;
  s = BeginChange(number);
  if (!s.ok()) return s;

  JamMessageHeader h;
  std::string body;
  BuildHeader(msg, &h, &body);
  if (body.size() > kMaxMessageSize)
    return AreaStatus::Error(AreaError::kTooBig, "message too long for " + path_);
  const uint64_t records = state_.jdx_size / kIndexRecordSize;
  Entry old{};
  JamMessageHeader old_header;
  if (number == 0) {
    const uint64_t msg_num = uint64_t{state_.info.BaseMsgNum} + records;
    if (msg_num > 0xFFFFFFFFu || records >= kMaxIndexRecords)
      return AreaStatus::Error(AreaError::kTooBig, path_ + ": no more message numbers");
    h.MessageNumber = static_cast<uint32_t>(msg_num);
  } else {
    s = EntryFor(number, &old);
    if (s.ok()) s = ReadStoredHeader(old.hdr_offset, &old_header, false);
    if (!s.ok()) return s.code() == AreaError::kNoEntry ? s : Damaged(number, s.detail());
    h.MessageNumber = old_header.MessageNumber;
    h.TimesRead = old_header.TimesRead;
    h.Reply1st = old_header.Reply1st;
    h.ReplyNext = old_header.ReplyNext;
    h.DateReceived = old_header.DateReceived;
  }
  if (state_.jdt_size + body.size() > 0xFFFFFFFFu || state_.jhr_size > 0xFFFFFFFFu - (1u << 24))
    return AreaStatus::Error(AreaError::kTooBig, path_ + " is full");

  h.TxtOffset = static_cast<uint32_t>(state_.jdt_size);
  if (!body.empty()) {
    s = WriteAll(jdt_.get(), h.TxtOffset, body, path_ + ".jdt");
    if (s.ok()) s = Sync();
    if (!s.ok()) return s;
  }
  const uint32_t hdr_offset = static_cast<uint32_t>(state_.jhr_size);
  std::string bytes;
  h.EncodeTo(&bytes);
  s = WriteAll(jhr_.get(), hdr_offset, bytes, path_ + ".jhr");
  if (s.ok()) s = Sync();
  if (!s.ok()) return s;

  const std::string* to = h.Find(kReceiverName);
  bytes.clear();
  JamIndexRecord{JamCrc(to ? *to : std::string()), hdr_offset}.EncodeTo(&bytes);
  const uint64_t slot = number == 0 ? records : old.index;
  s = WriteAll(jdx_.get(), slot * kIndexRecordSize, bytes, path_ + ".jdx");
  if (s.ok()) s = Sync();
  if (!s.ok()) return s;

  if (number != 0) {
    // The old copy no longer owns any text; a packer drops it.
    bytes.clear();
    PutFixed32(&bytes, old_header.Attribute | kDeleted);
    PutFixed32(&bytes, old_header.Attribute2);
    PutFixed32(&bytes, old_header.TxtOffset);
    PutFixed32(&bytes, 0);
    s = WriteAll(jhr_.get(), uint64_t{old.hdr_offset} + kHeaderAttribute, bytes,
                 path_ + ".jhr");
    if (s.ok()) s = Sync();
    if (!s.ok()) return s;
  }
  s = Commit(number == 0 ? 1 : 0);
  if (!s.ok()) return s;
  if (written) {
    *written = number;
    if (number == 0 && Load().ok()) *written = static_cast<uint32_t>(state_.live.size());
  }
  return AreaStatus::Ok();
}

AreaStatus JamArea::Kill(uint32_t number) {
  if (!jhr_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  DropView();
  AreaLock lock(jhr_.get());
  AreaStatus s = lock.Acquire();
  if (!s.ok()) return s;
  s = BeginChange(number);
  if (!s.ok()) return s;
  Entry e;
  s = EntryFor(number, &e);
  if (!s.ok()) return s;
  JamMessageHeader h;
  if (ReadStoredHeader(e.hdr_offset, &h, false).ok()) {
    std::string bytes;
    PutFixed32(&bytes, h.Attribute | kDeleted);
    s = WriteAll(jhr_.get(), uint64_t{e.hdr_offset} + kHeaderAttribute, bytes, path_ + ".jhr");
    if (s.ok()) s = Sync();
    if (!s.ok()) return s;
  }
  std::string bytes;
  JamIndexRecord().EncodeTo(&bytes);
  s = WriteAll(jdx_.get(), uint64_t{e.index} * kIndexRecordSize, bytes, path_ + ".jdx");
  if (s.ok()) s = Sync();
  if (!s.ok()) return s;
  return Commit(-1);
}

AreaStatus JamArea::CheckLock() {
  if (!jhr_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  return AreaLock::Probe(jhr_.get());
}

AreaStatus JamArea::Validate() {
  // The header info and the sizes; the headers themselves are each
  // checked when read.
  return Load(false, false);
}
