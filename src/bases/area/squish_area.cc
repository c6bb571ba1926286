// Molvex: netmail tracker and router for FidoNet-technology networks.
//
// Readers find messages through the index; the frame chains matter to
// writers (the next message is linked after last_frame, free space is
// found through free_frame) and to repair tools. So the index and the
// base header are what must never be wrong, and every change is ordered
// so that a crash or a full disk at any write leaves an area that opens,
// whose committed messages are all intact: at worst a frame is leaked
// (in no list) or the forward chain lacks a frame that the index has.
// The base header is written whole in one write inside the first sector,
// which disks do all or nothing; every step is synced before the next.
//
// Add: take a free frame out of the free list (its neighbours' pointers;
//   the header's ends wait for the commit) or place a frame at end_frame;
//   write the whole frame; write the index record in the slot after the
//   last valid one; link the old last frame to it; then the header
//   (num_msg, high_msg, uid, last_frame, end_frame, free list ends) is the
//   commit. Until then the new frame is an unreferenced tail that the next
//   add simply links past.
// Replace n: find room as for an add; a free frame leaves the free list
//   in a header commit before it is written, a new frame is written
//   before end_frame takes it in (either way it is never handed out
//   twice); the frame carries the old neighbours and UMSGID; switch the
//   index record to it (the commit for readers); relink the neighbours
//   (back pointer, header ends, forward pointer); free the old frame.
// A chain ends at the frame the header names as its last, so a link past
//   it left by an add cut short is never followed.
// Delete n: move the later index records down one slot, lowest first (a
//   crash leaves the last record twice, which the next change here
//   notices and finishes); point the next frame back past it; commit the
//   header (counts, chain ends); point the previous frame past it; mark
//   the frame free, link it after the last free frame and commit the free
//   list ends; blank the slot that fell off the index.
#include "bases/area/squish_area.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bases/area/area_io.h"
#include "bases/area/area_lock.h"
#include "core/coding.h"
#include "platform/file_ops.h"

using namespace sqfmt;

namespace {

// Larger messages are taken for damage rather than read.
constexpr uint32_t kMaxMessageSize = 16u << 20;

std::string CutAtNul(const std::string& s) { return s.substr(0, strnlen(s.c_str(), s.size())); }

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

SquishArea::SquishArea(std::string path) : path_(std::move(path)) {}

SquishArea::~SquishArea() { Close(); }

AreaStatus SquishArea::Open(platform::FileSystem& fs, const std::string& path,
                            const AreaOptions& options, std::unique_ptr<MessageArea>* out) {
  const std::string sqd = path + ".sqd";
  const std::string sqi = path + ".sqi";
  if (options.create && !platform::PathExists(fs, sqd)) {
    // The index first: the data file is what makes the area exist, and it
    // appears whole or not at all.
    std::unique_ptr<platform::File> f;
    int err = fs.Open(sqi, platform::OpenMode::kCreate, &f);
    if (err) return AreaStatus::Error(AreaError::kAccess, "cannot create " + sqi, err);
    f.reset();
    SquishBaseHeader h;
    h.base = path.substr(0, kBaseNameSize - 1);
    std::string bytes;
    h.EncodeTo(&bytes);
    err = platform::WriteFileExclusive(fs, sqd, bytes.data(), bytes.size());
    if (err && err != EEXIST) return WriteFailure(err, sqd);
  }
  std::unique_ptr<SquishArea> area(new SquishArea(path));
  area->writable_ = true;
  for (auto [name, file] : {std::pair{&sqd, &area->sqd_}, std::pair{&sqi, &area->sqi_}}) {
    int err = fs.Open(*name, platform::OpenMode::kReadWrite, file);
    if (err == EACCES || err == EROFS || err == EPERM) {
      area->writable_ = false;
      err = fs.Open(*name, platform::OpenMode::kRead, file);
    }
    if (err == ENOENT && name == &sqd)
      return AreaStatus::Error(AreaError::kNoEntry, "no Squish area " + path, err);
    if (err) return AreaStatus::Error(AreaError::kAccess, "cannot open " + *name, err);
  }
  AreaStatus s = area->Load(&area->state_);
  if (!s.ok()) return s;
  area->seen_ = area->state_.h;
  area->have_seen_ = true;
  *out = std::move(area);
  return AreaStatus::Ok();
}

AreaStatus SquishArea::Close() {
  if (!sqd_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  DropView();
  sqd_.reset();
  sqi_.reset();
  return AreaStatus::Ok();
}

AreaStatus SquishArea::Load(State* st) {
  known_high_ = 0;
  if (!sqd_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  AreaStatus s = ReadExact(sqd_.get(), 0, kBaseHeaderSize, &raw_, path_ + ".sqd base header");
  if (!s.ok()) return s;
  // Every change that moves end_frame or the count commits a new base
  // header, so while its bytes are as last loaded the sizes checked then
  // still hold; a file cut behind an unchanged header is damage that the
  // reads find short.
  if (loaded_valid_ && raw_ == loaded_raw_) {
    *st = loaded_;
    known_high_ = st->h.num_msg;
    return AreaStatus::Ok();
  }
  loaded_valid_ = false;
  ByteReader r(Bytes(raw_), raw_.size());
  st->h.DecodeFrom(&r);
  std::string why;
  if (!st->h.Check(&why)) return AreaStatus::Error(AreaError::kBadFile, path_ + ".sqd: " + why);
  platform::FileStat d, i;
  int err = sqd_->Stat(&d);
  if (!err) err = sqi_->Stat(&i);
  if (err) return AreaStatus::Error(AreaError::kAccess, "cannot stat " + path_, err);
  st->sqd_size = static_cast<uint64_t>(d.size);
  st->sqi_size = static_cast<uint64_t>(i.size);
  if (st->h.end_frame > st->sqd_size)
    return AreaStatus::Error(AreaError::kBadFile, path_ + ".sqd: shorter than its header says");
  if (uint64_t{st->h.num_msg} * kIndexRecordSize > st->sqi_size)
    return AreaStatus::Error(AreaError::kBadFile, path_ + ".sqi: fewer records than messages");
  loaded_raw_ = raw_;
  loaded_ = *st;
  loaded_valid_ = true;
  known_high_ = st->h.num_msg;
  return AreaStatus::Ok();
}

AreaStatus SquishArea::ReadIndex(const State& st, uint32_t number, SquishIndexRecord* rec) {
  std::string buf;
  AreaStatus s = ReadExact(sqi_.get(), uint64_t{number - 1} * kIndexRecordSize, kIndexRecordSize,
                     &buf, path_ + ".sqi record");
  if (!s.ok()) return s;
  ByteReader r(Bytes(buf), buf.size());
  rec->DecodeFrom(&r);
  return AreaStatus::Ok();
}

AreaStatus SquishArea::ReadFrame(const State& st, uint32_t ofs, SquishFrameHeader* fh) {
  if (ofs < st.h.len || uint64_t{ofs} + st.h.sz_sqhdr > st.h.end_frame)
    return AreaStatus::Error(AreaError::kBadFile, "frame offset " + std::to_string(ofs) +
                                                      " outside the data");
  std::string buf;
  AreaStatus s = ReadExact(sqd_.get(), ofs, kFrameHeaderSize, &buf, path_ + ".sqd frame");
  if (!s.ok()) return s;
  ByteReader r(Bytes(buf), buf.size());
  fh->DecodeFrom(&r);
  if (fh->id != kFrameId)
    return AreaStatus::Error(AreaError::kBadFile, "no frame at " + std::to_string(ofs));
  return AreaStatus::Ok();
}

AreaStatus SquishArea::CheckMessageFrame(const State& st, uint32_t number,
                                         SquishIndexRecord* rec, SquishFrameHeader* fh) {
  return ReadMessageFrame(st, number, 0, rec, fh);
}

AreaStatus SquishArea::ReadMessageFrame(const State& st, uint32_t number, size_t ahead,
                                        SquishIndexRecord* rec, SquishFrameHeader* fh) {
  if (number == 0 || number > st.h.num_msg)
    return AreaStatus::Error(AreaError::kNoEntry, "no message " + std::to_string(number));
  AreaStatus s = ReadIndex(st, number, rec);
  if (!s.ok()) return s;
  const uint32_t ofs = rec->ofs;
  const uint32_t sz = st.h.sz_sqhdr;
  if (ofs < st.h.len || uint64_t{ofs} + sz > st.h.end_frame)
    return AreaStatus::Error(AreaError::kBadMessage, "message " + std::to_string(number) +
                                                         ": frame offset " + std::to_string(ofs) +
                                                         " outside the data");
  // Nothing past end_frame belongs to a message.
  const size_t want =
      static_cast<size_t>(std::min<uint64_t>(uint64_t{sz} + ahead, st.h.end_frame - ofs));
  frame_.resize(want);
  size_t got = 0;
  const int err = sqd_->ReadAt(ofs, frame_.data(), want, &got);
  if (err)
    return AreaStatus::Error(AreaError::kBadMessage, "message " + std::to_string(number) +
                                                         ": cannot read " + path_ + ".sqd frame",
                             err);
  frame_.resize(got);
  return CheckFrame(st, number, *rec, Bytes(frame_), got, fh);
}

AreaStatus SquishArea::CheckFrame(const State& st, uint32_t number, const SquishIndexRecord& rec,
                                  const uint8_t* bytes, size_t got, SquishFrameHeader* fh) const {
  const uint32_t ofs = rec.ofs;
  const uint32_t sz = st.h.sz_sqhdr;
  auto damaged = [&](const std::string& why) {
    return AreaStatus::Error(AreaError::kBadMessage, "message " + std::to_string(number) + ": " + why);
  };
  if (got < sz) return damaged(path_ + ".sqd frame cut short");
  ByteReader r(bytes, kFrameHeaderSize);
  fh->DecodeFrom(&r);
  if (fh->id != kFrameId) return damaged("no frame at " + std::to_string(ofs));
  if (fh->frame_type != kFrameNormal) return damaged("frame is not a message");
  if (fh->msg_length < kXmsgSize || fh->clen > fh->msg_length - kXmsgSize ||
      fh->msg_length > fh->frame_length ||
      uint64_t{ofs} + sz + fh->msg_length > st.h.end_frame)
    return damaged("bad frame lengths");
  if (fh->msg_length > kMaxMessageSize)
    return AreaStatus::Error(AreaError::kTooBig, "message " + std::to_string(number) + ": too long");
  return AreaStatus::Ok();
}

bool SquishArea::ViewFrame(uint32_t number, SquishIndexRecord* rec, SquishFrameHeader* fh,
                           const uint8_t** xmsg) {
  if (!view_valid_ && !TakeView()) return false;
  const State& st = view_;
  if (number == 0 || number > st.h.num_msg) return false;
  const uint64_t at = uint64_t{number - 1} * kIndexRecordSize;
  if (!index_window_.Has(at, kIndexRecordSize) && !StillViewed()) return false;
  const uint8_t* p = index_window_.Get(sqi_.get(), at, kIndexRecordSize);
  if (!p) return false;
  ByteReader ir(p, kIndexRecordSize);
  rec->DecodeFrom(&ir);
  const uint32_t ofs = rec->ofs;
  const size_t want = size_t{st.h.sz_sqhdr} + kXmsgSize;
  if (ofs < st.h.len || uint64_t{ofs} + want > st.h.end_frame) return false;
  if (!data_window_.Has(ofs, want) && !StillViewed()) return false;
  p = data_window_.Get(sqd_.get(), ofs, want);
  if (!p || !CheckFrame(st, number, *rec, p, want, fh).ok()) return false;
  *xmsg = p + st.h.sz_sqhdr;
  seen_ = st.h;
  have_seen_ = true;
  known_high_ = st.h.num_msg;
  return true;
}

bool SquishArea::TakeView() {
  State st;
  if (!LoadForRead(&st).ok()) return false;
  if (!(st.h == view_.h)) {
    index_window_.Drop();
    data_window_.Drop();
  }
  view_ = st;
  view_valid_ = true;
  return true;
}

bool SquishArea::StillViewed() {
  // Every committed change rewrites the base header, so while it reads
  // as when the view was taken the index and the frames are as they were.
  State st;
  if (!Load(&st).ok() || !(st.h == view_.h)) {
    DropView();
    return false;
  }
  return true;
}

void SquishArea::DropView() {
  view_valid_ = false;
  index_window_.Drop();
  data_window_.Drop();
}

uint32_t SquishArea::HighestNumber() {
  // A walk from the first message looks at the area afresh.
  DropView();
  State st;
  if (!Load(&st).ok()) return 0;
  state_ = st;
  return st.h.num_msg;
}

AreaStatus SquishArea::LoadForRead(State* st) {
  AreaStatus s = Load(st);
  if (!s.ok()) return s;
  if (view_valid_ && !(st->h == view_.h)) DropView();
  state_ = *st;
  seen_ = st->h;
  have_seen_ = true;
  return AreaStatus::Ok();
}

AreaStatus SquishArea::Locate(uint32_t number) {
  SquishIndexRecord rec;
  SquishFrameHeader fh;
  const uint8_t* xmsg;
  if (ViewFrame(number, &rec, &fh, &xmsg)) return AreaStatus::Ok();
  // What the view cannot vouch for is answered afresh.
  view_valid_ = false;
  State st;
  AreaStatus s = LoadForRead(&st);
  if (!s.ok()) return s;
  return CheckMessageFrame(st, number, &rec, &fh);
}

AreaStatus SquishArea::Read(uint32_t number, AreaMessage* out) {
  // Most messages are read whole with their frame header in one read.
  constexpr size_t kReadAhead = 4096;
  State st;
  AreaStatus s = LoadForRead(&st);
  if (!s.ok()) return s;
  SquishIndexRecord rec;
  SquishFrameHeader fh;
  s = ReadMessageFrame(st, number, kReadAhead, &rec, &fh);
  if (!s.ok()) return s;
  const size_t sz = st.h.sz_sqhdr;
  const size_t have = frame_.size() - sz;
  if (have < fh.msg_length) {
    frame_.resize(sz + fh.msg_length);
    size_t got = 0;
    const int err = sqd_->ReadAt(uint64_t{rec.ofs} + sz + have, frame_.data() + sz + have,
                                 fh.msg_length - have, &got);
    const std::string what = "message " + std::to_string(number);
    if (err) return AreaStatus::Error(AreaError::kBadMessage, "cannot read " + what, err);
    if (got != fh.msg_length - have)
      return AreaStatus::Error(AreaError::kBadMessage, what + " cut short");
  }
  const char* msg = frame_.data() + sz;
  ByteReader r(reinterpret_cast<const uint8_t*>(msg), fh.msg_length);
  DecodeXmsg(&r, &out->header);
  out->header.umsgid = rec.umsgid;
  const size_t clen = fh.clen;
  const size_t tlen = fh.msg_length - kXmsgSize - clen;
  out->ctrl.assign(msg + kXmsgSize, strnlen(msg + kXmsgSize, clen));
  out->text.assign(msg + kXmsgSize + clen, strnlen(msg + kXmsgSize + clen, tlen));
  return AreaStatus::Ok();
}

AreaStatus SquishArea::ReadHeader(uint32_t number, AreaHeader* out) {
  SquishIndexRecord rec;
  SquishFrameHeader fh;
  const uint8_t* xmsg;
  if (ViewFrame(number, &rec, &fh, &xmsg)) {
    ByteReader r(xmsg, kXmsgSize);
    DecodeXmsg(&r, out);
    out->umsgid = rec.umsgid;
    return AreaStatus::Ok();
  }
  view_valid_ = false;
  State st;
  AreaStatus s = LoadForRead(&st);
  if (!s.ok()) return s;
  s = ReadMessageFrame(st, number, kXmsgSize, &rec, &fh);
  if (!s.ok()) return s;
  // The frame checks put the whole message inside end_frame; only a file
  // cut since it was measured ends sooner.
  if (frame_.size() < size_t{st.h.sz_sqhdr} + kXmsgSize)
    return AreaStatus::Error(AreaError::kBadMessage,
                             "message " + std::to_string(number) + " cut short");
  ByteReader r(Bytes(frame_) + st.h.sz_sqhdr, kXmsgSize);
  DecodeXmsg(&r, out);
  out->umsgid = rec.umsgid;
  return AreaStatus::Ok();
}

AreaStatus SquishArea::Sync() {
  int err = sqd_->Sync();
  if (!err) err = sqi_->Sync();
  return err ? WriteFailure(err, path_) : AreaStatus::Ok();
}

AreaStatus SquishArea::WriteHeader(State* st) {
  // Kits write the area name at creation only and zeros afterwards.
  st->h.base.clear();
  std::string bytes;
  st->h.EncodeTo(&bytes);
  AreaStatus s = WriteAll(sqd_.get(), 0, bytes, path_ + ".sqd base header");
  if (s.ok()) s = Sync();
  return s;
}

AreaStatus SquishArea::WriteField(uint32_t frame, size_t field, uint32_t value) {
  std::string bytes;
  PutFixed32(&bytes, value);
  AreaStatus s = WriteAll(sqd_.get(), uint64_t{frame} + field, bytes, path_ + ".sqd frame link");
  if (s.ok()) s = Sync();
  return s;
}

AreaStatus SquishArea::WriteFrame(uint32_t ofs, const SquishFrameHeader& fh,
                                  const std::string& body) {
  std::string bytes;
  fh.EncodeTo(&bytes);
  bytes.resize(state_.h.sz_sqhdr, '\0');
  bytes += body;
  AreaStatus s = WriteAll(sqd_.get(), ofs, bytes, path_ + ".sqd frame");
  if (s.ok()) s = Sync();
  return s;
}

AreaStatus SquishArea::Allocate(State* st, uint32_t needed, uint32_t* ofs,
                                uint32_t* frame_length, bool* fresh) {
  *fresh = false;
  const uint32_t sz = st->h.sz_sqhdr;
  // No list in a sound area has more frames than fit between the header
  // and end_frame; a longer walk is a loop.
  const uint64_t limit = (st->h.end_frame - st->h.len) / sz + 1;
  uint32_t prev = 0;
  uint32_t cur = st->h.free_frame;
  for (uint64_t steps = 0; cur != 0 && steps < limit; ++steps) {
    SquishFrameHeader fh;
    if (!ReadFrame(*st, cur, &fh).ok() || fh.frame_type != kFrameFree || fh.prev_frame != prev)
      break;  // a damaged free list is left alone: its space stays unused
    if (fh.frame_length >= needed && uint64_t{cur} + sz + fh.frame_length <= st->h.end_frame) {
      SquishFrameHeader next;
      if (fh.next_frame != 0 &&
          (!ReadFrame(*st, fh.next_frame, &next).ok() || next.frame_type != kFrameFree))
        break;
      if (fh.next_frame != 0) {
        AreaStatus s = WriteField(fh.next_frame, kFramePrev, prev);
        if (!s.ok()) return s;
      } else {
        st->h.last_free_frame = prev;
      }
      if (prev != 0) {
        AreaStatus s = WriteField(prev, kFrameNext, fh.next_frame);
        if (!s.ok()) return s;
      } else {
        st->h.free_frame = fh.next_frame;
      }
      *ofs = cur;
      *frame_length = fh.frame_length;
      return AreaStatus::Ok();
    }
    prev = cur;
    cur = cur == st->h.last_free_frame ? 0 : fh.next_frame;
  }
  const uint64_t end = uint64_t{st->h.end_frame} + sz + needed;
  if (end > 0xFFFFFFFFu) return AreaStatus::Error(AreaError::kTooBig, path_ + ".sqd is full");
  *ofs = st->h.end_frame;
  *frame_length = needed;
  *fresh = true;
  st->h.end_frame = static_cast<uint32_t>(end);
  return AreaStatus::Ok();
}

AreaStatus SquishArea::FreeFrame(State* st, uint32_t ofs, const SquishFrameHeader& fh) {
  SquishFrameHeader f = fh;
  f.frame_type = kFrameFree;
  f.msg_length = 0;
  f.clen = 0;
  f.next_frame = 0;
  f.prev_frame = st->h.last_free_frame;
  SquishFrameHeader tail;
  const bool link = f.prev_frame != 0 && ReadFrame(*st, f.prev_frame, &tail).ok() &&
                    tail.frame_type == kFrameFree && tail.next_frame == 0;
  if (f.prev_frame != 0 && !link) return AreaStatus::Ok();  // leaked rather than risked
  AreaStatus s = WriteFrame(ofs, f, std::string());
  if (!s.ok()) return s;
  if (link) {
    s = WriteField(f.prev_frame, kFrameNext, ofs);
    if (!s.ok()) return s;
  } else {
    st->h.free_frame = ofs;
  }
  st->h.last_free_frame = ofs;
  return WriteHeader(st);
}

AreaStatus SquishArea::DeleteLocked(State* st, uint32_t number) {
  SquishIndexRecord rec;
  SquishFrameHeader fh;
  AreaStatus s = CheckMessageFrame(*st, number, &rec, &fh);
  if (s.code() == AreaError::kNoEntry || s.code() == AreaError::kAccess) return s;
  // A damaged message leaves the index all the same; its frame is leaked.
  const bool frame_ok = s.ok();
  const uint32_t count = st->h.num_msg;
  if (number < count) {
    std::string tail;
    s = ReadExact(sqi_.get(), uint64_t{number} * kIndexRecordSize,
            size_t{count - number} * kIndexRecordSize, &tail, path_ + ".sqi");
    if (!s.ok()) return s;
    s = WriteAll(sqi_.get(), uint64_t{number - 1} * kIndexRecordSize, tail, path_ + ".sqi");
    if (s.ok()) s = Sync();
    if (!s.ok()) return s;
  }
  SquishFrameHeader prev, next;
  const bool has_prev = frame_ok && fh.prev_frame != 0 && ReadFrame(*st, fh.prev_frame, &prev).ok();
  const bool has_next = frame_ok && fh.next_frame != 0 && ReadFrame(*st, fh.next_frame, &next).ok();
  if (has_next) {
    s = WriteField(fh.next_frame, kFramePrev, fh.prev_frame);
    if (!s.ok()) return s;
  }
  st->h.num_msg--;
  st->h.high_msg--;
  if (st->h.high_water >= number && st->h.high_water > 0) st->h.high_water--;
  if (frame_ok && st->h.begin_frame == rec.ofs) st->h.begin_frame = fh.next_frame;
  if (frame_ok && st->h.last_frame == rec.ofs) st->h.last_frame = fh.prev_frame;
  s = WriteHeader(st);
  if (!s.ok()) return s;
  if (has_prev) {
    s = WriteField(fh.prev_frame, kFrameNext, fh.next_frame);
    if (!s.ok()) return s;
  }
  if (frame_ok) {
    s = FreeFrame(st, rec.ofs, fh);
    if (!s.ok()) return s;
  }
  // The slot that fell off the end; the delete stands whether or not this
  // write succeeds.
  std::string blank;
  SquishIndexRecord{0, kBlankUmsgid, kBlankHash}.EncodeTo(&blank);
  if (WriteAll(sqi_.get(), uint64_t{st->h.num_msg} * kIndexRecordSize, blank, path_ + ".sqi").ok())
    Sync();
  return AreaStatus::Ok();
}

AreaStatus SquishArea::AppendLocked(State* st, const AreaHeader& h, const std::string& tail,
                                    uint32_t clen, uint32_t hash, uint32_t* written) {
  if (st->h.uid == 0xFFFFFFFFu || st->h.num_msg >= kMaxMessages)
    return AreaStatus::Error(AreaError::kTooBig, path_ + ": no more message numbers");
  SquishFrameHeader last;
  if (st->h.last_frame != 0) {
    AreaStatus s = ReadFrame(*st, st->h.last_frame, &last);
    if (!s.ok()) return s;
  }
  const uint32_t needed = static_cast<uint32_t>(kXmsgSize + tail.size());
  uint32_t ofs = 0, frame_length = 0;
  bool fresh = false;
  AreaStatus s = Allocate(st, needed, &ofs, &frame_length, &fresh);
  if (!s.ok()) return s;
  const uint32_t umsgid = st->h.uid;

  SquishFrameHeader fh;
  fh.prev_frame = st->h.last_frame;
  fh.frame_length = frame_length;
  fh.msg_length = needed;
  fh.clen = clen;
  std::string content;
  EncodeXmsg(h, umsgid, &content);
  content += tail;
  s = WriteFrame(ofs, fh, content);
  if (!s.ok()) return s;

  std::string rec;
  SquishIndexRecord{ofs, umsgid, hash}.EncodeTo(&rec);
  s = WriteAll(sqi_.get(), uint64_t{st->h.num_msg} * kIndexRecordSize, rec, path_ + ".sqi");
  if (s.ok()) s = Sync();
  if (!s.ok()) return s;

  if (st->h.last_frame != 0) {
    s = WriteField(st->h.last_frame, kFrameNext, ofs);
    if (!s.ok()) return s;
  }
  st->h.num_msg++;
  st->h.high_msg++;
  st->h.uid++;
  if (st->h.begin_frame == 0) st->h.begin_frame = ofs;
  st->h.last_frame = ofs;
  s = WriteHeader(st);
  if (!s.ok()) return s;
  if (written) *written = st->h.num_msg;
  return AreaStatus::Ok();
}

AreaStatus SquishArea::ReplaceLocked(State* st, uint32_t number, const AreaHeader& h,
                                     const std::string& tail, uint32_t clen, uint32_t hash) {
  SquishIndexRecord rec;
  SquishFrameHeader old;
  AreaStatus s = CheckMessageFrame(*st, number, &rec, &old);
  if (!s.ok()) return s;
  SquishFrameHeader prev, next;
  if ((old.prev_frame != 0 && !ReadFrame(*st, old.prev_frame, &prev).ok()) ||
      (old.next_frame != 0 && !ReadFrame(*st, old.next_frame, &next).ok()))
    return AreaStatus::Error(AreaError::kBadFile, path_ + ".sqd: broken frame chain");

  const uint32_t needed = static_cast<uint32_t>(kXmsgSize + tail.size());
  uint32_t ofs = 0, frame_length = 0;
  bool fresh = false;
  s = Allocate(st, needed, &ofs, &frame_length, &fresh);
  // A free frame leaves the free list for good before it is written to; a
  // new frame is written before end_frame takes it in.
  if (s.ok() && !fresh) s = WriteHeader(st);
  if (!s.ok()) return s;

  SquishFrameHeader fh;
  fh.prev_frame = old.prev_frame;
  fh.next_frame = old.next_frame;
  fh.frame_length = frame_length;
  fh.msg_length = needed;
  fh.clen = clen;
  std::string content;
  EncodeXmsg(h, rec.umsgid, &content);
  content += tail;
  s = WriteFrame(ofs, fh, content);
  if (s.ok() && fresh) s = WriteHeader(st);
  if (!s.ok()) return s;

  std::string bytes;
  SquishIndexRecord{ofs, rec.umsgid, hash}.EncodeTo(&bytes);
  s = WriteAll(sqi_.get(), uint64_t{number - 1} * kIndexRecordSize, bytes, path_ + ".sqi");
  if (s.ok()) s = Sync();
  if (!s.ok()) return s;

  if (old.next_frame != 0) {
    s = WriteField(old.next_frame, kFramePrev, ofs);
    if (!s.ok()) return s;
  }
  if (st->h.begin_frame == rec.ofs || st->h.last_frame == rec.ofs) {
    if (st->h.begin_frame == rec.ofs) st->h.begin_frame = ofs;
    if (st->h.last_frame == rec.ofs) st->h.last_frame = ofs;
    s = WriteHeader(st);
    if (!s.ok()) return s;
  }
  if (old.prev_frame != 0) {
    s = WriteField(old.prev_frame, kFrameNext, ofs);
    if (!s.ok()) return s;
  }
  return FreeFrame(st, rec.ofs, old);
}

AreaStatus SquishArea::FinishInterruptedDelete(State* st) {
  // A delete cut short after moving the index down leaves the last record
  // twice; no sound area has two records for one frame.
  if (st->h.num_msg < 2) return AreaStatus::Ok();
  SquishIndexRecord a, b;
  AreaStatus s = ReadIndex(*st, st->h.num_msg - 1, &a);
  if (s.ok()) s = ReadIndex(*st, st->h.num_msg, &b);
  if (!s.ok() || !(a == b)) return s;
  st->h.num_msg--;
  st->h.high_msg--;
  if (st->h.high_water > st->h.num_msg) st->h.high_water = st->h.num_msg;
  return WriteHeader(st);
}

AreaStatus SquishArea::BeginChange(State* st) {
  if (!writable_) return AreaStatus::Error(AreaError::kAccess, path_ + " is read-only", EACCES);
  AreaStatus s = Load(st);
  if (s.ok()) s = FinishInterruptedDelete(st);
  return s;
}

AreaStatus SquishArea::Write(uint32_t number, const AreaMessage& msg, uint32_t* written) {
  if (!sqd_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  DropView();
  AreaLock lock(sqd_.get());
  AreaStatus s = lock.Acquire();
  if (!s.ok()) return s;
  State st;
  s = BeginChange(&st);
  if (!s.ok()) return s;
  state_ = st;
  // Our own change moves the reference on only when the area was as last
  // seen: a change by another program since stays noticed.
  const bool current = have_seen_ && st.h == seen_;
  if (number != 0 && !current)
    return AreaStatus::Error(AreaError::kChanged, path_ + " changed since message " +
                                                      std::to_string(number) + " was read");

  AreaHeader h = msg.header;
  h.attr |= xmsg::kUid;
  // Both blocks are stored NUL-terminated, so nothing after a NUL could be
  // read back.
  const std::string ctrl = CutAtNul(msg.ctrl);
  const std::string text = CutAtNul(msg.text);
  std::string tail = ctrl;
  tail += '\0';
  tail += text;
  tail += '\0';
  if (kXmsgSize + tail.size() > kMaxMessageSize)
    return AreaStatus::Error(AreaError::kTooBig, "message too long for " + path_);
  const uint32_t clen = static_cast<uint32_t>(ctrl.size() + 1);
  uint32_t hash = SquishHash(CutAtNul(h.to.substr(0, kNameSize - 1)));
  if (h.attr & xmsg::kRead) hash |= 0x80000000u;

  if (number == 0) {
    while (st.h.max_msg != 0 && st.h.num_msg >= st.h.max_msg && st.h.skip_msg < st.h.num_msg) {
      s = DeleteLocked(&st, st.h.skip_msg + 1);
      state_ = st;
      if (!s.ok()) return s;
    }
    s = AppendLocked(&st, h, tail, clen, hash, written);
  } else {
    s = ReplaceLocked(&st, number, h, tail, clen, hash);
    if (s.ok() && written) *written = number;
  }
  state_ = st;
  if (current) seen_ = st.h;
  return s;
}

AreaStatus SquishArea::Kill(uint32_t number) {
  if (!sqd_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  DropView();
  AreaLock lock(sqd_.get());
  AreaStatus s = lock.Acquire();
  if (!s.ok()) return s;
  State st;
  s = BeginChange(&st);
  if (!s.ok()) return s;
  state_ = st;
  if (!(have_seen_ && st.h == seen_))
    return AreaStatus::Error(AreaError::kChanged, path_ + " changed since message " +
                                                      std::to_string(number) + " was read");
  s = DeleteLocked(&st, number);
  state_ = st;
  seen_ = st.h;
  return s;
}

AreaStatus SquishArea::CheckLock() {
  if (!sqd_) return AreaStatus::Error(AreaError::kBadHandle, "area not open");
  return AreaLock::Probe(sqd_.get());
}

AreaStatus SquishArea::Validate() {
  State st;
  AreaStatus s = Load(&st);
  if (!s.ok()) return s;
  const uint64_t limit = (st.h.end_frame - st.h.len) / st.h.sz_sqhdr + 1;
  // A chain ends at the frame the header names as its last: what a link
  // from there leads to was never committed (an add cut short) and the
  // next add links past it.
  // Chains mostly run forward through the file: one read serves many
  // frame headers.
  ReadWindow window(4096, 128 * 1024);
  for (auto [first, last] : {std::pair{st.h.begin_frame, st.h.last_frame},
                             std::pair{st.h.free_frame, st.h.last_free_frame}}) {
    uint64_t steps = 0;
    for (uint32_t cur = first; cur != 0; ++steps) {
      if (steps >= limit)
        return AreaStatus::Error(AreaError::kBadFile, path_ + ".sqd: frame chain loops");
      if (cur < st.h.len || uint64_t{cur} + st.h.sz_sqhdr > st.h.end_frame)
        return AreaStatus::Error(AreaError::kBadFile, path_ + ".sqd: frame offset " +
                                                          std::to_string(cur) +
                                                          " outside the data");
      const uint8_t* p = window.Get(sqd_.get(), cur, kFrameHeaderSize);
      if (!p)
        return AreaStatus::Error(AreaError::kBadFile, path_ + ".sqd: frame at " +
                                                          std::to_string(cur) + " cut short");
      ByteReader r(p, kFrameHeaderSize);
      SquishFrameHeader fh;
      fh.DecodeFrom(&r);
      if (fh.id != kFrameId)
        return AreaStatus::Error(AreaError::kBadFile,
                                 path_ + ".sqd: no frame at " + std::to_string(cur));
      cur = cur == last ? 0 : fh.next_frame;
    }
  }
  return AreaStatus::Ok();
}
