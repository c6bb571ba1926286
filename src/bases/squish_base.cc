// Molvex: netmail tracker and router for FidoNet-technology networks.
// The area stays open from Open to Close and every operation asks the kit
// afresh, so another program's changes between two calls are seen: the
// highest number is read on every Next, and a change by number is checked
// against the message as it was read.
#include "bases/squish_base.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "bases/area/area_factory.h"
#include "bases/area/control_info.h"
#include "bases/deferred_removals.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/own_addresses.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

const MessageOptions kNoOptions;

// The reason a failed change carries for the run's exit status: the
// system's error when the system refused the write, 0 when the area did
// (locked, changed, full, damaged).
int SystemError(const AreaStatus& s) {
  return s.code() == AreaError::kNoDiskSpace || s.code() == AreaError::kAccess ? s.sys_errno()
                                                                               : 0;
}

ReadError ReadErrorOf(const AreaStatus& s) {
  switch (s.code()) {
    case AreaError::kLocked:
      return ReadError::kLocked;
    case AreaError::kNoEntry:
    case AreaError::kChanged:
      return ReadError::kMissing;
    default:
      return ReadError::kDamaged;
  }
}

uint16_t Low16(int32_t part) { return static_cast<uint16_t>(part & 0xffff); }

AreaAddress ToAreaAddress(const FtnAddress& a) {
  return AreaAddress{Low16(a.zone), Low16(a.net), Low16(a.node), Low16(a.point)};
}

FtnAddress FromAreaAddress(const AreaAddress& a) {
  return FtnAddress(a.zone, a.net, a.node, a.point);
}

// Local wall-clock fields to a time; whether summer time applied is the
// system's to decide, as for a date text.
int64_t TimeOf(const WallClock& w) {
  struct tm tm {};
  tm.tm_year = w.year - 1900;
  tm.tm_mon = w.month - 1;
  tm.tm_mday = w.day;
  tm.tm_hour = w.hour;
  tm.tm_min = w.minute;
  tm.tm_sec = w.second;
  tm.tm_isdst = -1;
  return platform::MakeLocalTime(&tm);
}

// The date text names the time of the stamp (Squish stamps keep even
// seconds only).
bool SameDate(const WallClock& stamp, int64_t textTime) {
  WallClock t = WallClockFromTime(textTime);
  t.second -= t.second % 2;
  WallClock s = stamp;
  s.second -= s.second % 2;
  return t == s;
}

bool SameHeader(const AreaHeader& a, const AreaHeader& b) {
  return a.attr == b.attr && a.from == b.from && a.to == b.to && a.subj == b.subj &&
         a.orig == b.orig && a.dest == b.dest && a.date_written == b.date_written &&
         a.date_arrived == b.date_arrived && a.replyto == b.replyto &&
         a.ftsc_date == b.ftsc_date && a.umsgid == b.umsgid;
}

// Every directory level of the path, from the top; failures (a level that
// exists, a drive prefix) are harmless, the caller sees the result.
void MakeDirs(platform::FileSystem& fs, const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (platform::IsSeparator(path[i])) fs.MakeDirectory(path.substr(0, i));
  fs.MakeDirectory(path);
}

std::string DirectoryOf(const std::string& path) {
  std::string dir;
  if (!DirPart(path.c_str(), &dir)) return ".";
  return StripSlash(dir.c_str());
}

const char* MainFileExtension(AreaKind kind) {
  return kind == AreaKind::kSquish ? ".sqd" : ".jhr";
}

}  // namespace

SQUISH::SQUISH(char kind, const BaseOptions& opts)
    : fs_(*opts.fs),
      message_(opts.message ? opts.message : &kNoOptions),
      createMissingBase_(opts.createMissingBase),
      checkOnly_(opts.checkOnly),
      removals_(opts.removals),
      areaKind(kind == '$' ? '$' : '@') {}

void SQUISH::LogAreaError(uint32_t level, const char* what, const std::string& whose,
                          const AreaStatus& s) const {
  TheLog.SetMsgLevel(level) << what << " '" << whose
                            << "', code: " << static_cast<unsigned>(s.code())
                            << ", errno: " << s.sys_errno() << "\n";
}

bool SQUISH::Set(const char* base, BaseUse) {
  CrashCheckpoint = 515;
  Release();
  if (!base || (base[0] != '$' && base[0] != '@')) return false;
  std::string path = base + 1;
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::string whole = base;
  const char* what = createMissingBase_ ? "SQUISH.Set: Unable to create message base"
                                        : "SQUISH.Set: Unable to open message base";
  // An empty path would name files like ".sqd" in whatever directory the
  // run happens to be in.
  if (path.empty() || path.back() == '/') {
    LogAreaError(105, what, whole,
                 AreaStatus::Error(AreaError::kBadArgument, "no area path"));
    return false;
  }
  AreaOptions options;
  bool created = false;
  if (createMissingBase_) {
    options.create = true;
    created = !platform::PathExists(fs_, path + MainFileExtension(kitKind()));
    if (created && checkOnly_) {
      LogCreatedBase(whole, path, true);
      name = whole;
      path_ = path;
      return true;
    }
    if (created) {
      const std::string dir = DirectoryOf(path);
      if (dir != "." && !DirExists(dir.c_str(), fs_)) MakeDirs(fs_, dir);
    }
  }
  std::unique_ptr<MessageArea> opened;
  AreaStatus s = OpenMessageArea(fs_, kitKind(), path, options, &opened);
  if (!s.ok()) {
    LogAreaError(105, what, whole, s);
    return false;
  }
  // Opening checked what the area needs to be used at all: its files and
  // its header. Damage inside a message is found when that message is read
  // (a bad message) or written next to (that write refused); it must not
  // keep every run from starting.
  opened->Close();
  opened.reset();
  CrashCheckpoint = 516;
  name = whole;
  path_ = path;
  created_ = created;
  if (created) LogCreatedBase(whole, path, false);
  return true;
}

void SQUISH::Release() {
  CrashCheckpoint = 517;
  restPending_ = false;
  if (area) area->Close();
  area.reset();
  name.clear();
  path_.clear();
  msgNum = 0;
  seen = 0;
  deleted = false;
  ended_ = false;
  currentValid_ = false;
}

int SQUISH::Open() {
  CrashCheckpoint = 518;
  if (area) return 1;
  if (name.empty()) return 0;
  AreaStatus s = OpenMessageArea(fs_, kitKind(), path_, AreaOptions(), &area);
  if (!s.ok()) {
    area.reset();
    LogAreaError(100, "SQUISH.Open: Unable to open message base", name, s);
    return 0;
  }
  return 1;
}

bool SQUISH::Close() {
  CrashCheckpoint = 519;
  if (area) area->Close();
  area.reset();
  currentValid_ = false;
  return true;
}

int SQUISH::Sync() {
  if (!created_ || path_.empty()) return 0;
  // The kit synced every write; the names of the files it created are
  // durable once their directory is.
  const std::string dir = DirectoryOf(path_);
  if (removals_) {
    removals_->NoteDirectory(dir);
    created_ = false;
    return 0;
  }
  const int err = fs_.SyncDirectory(dir);
  if (err == 0) created_ = false;
  return err;
}

bool SQUISH::Rewind() {
  CrashCheckpoint = 520;
  if (!area) return false;
  const uint32_t high = area->HighestNumber();
  TheLog.SetMsgLevel(105) << "-------- Rewind base --------\n";
  TheLog.SetMsgLevel(105) << "Base name: " << name << "\n";
  TheLog.SetMsgLevel(105) << "High message number: " << high << "\n";
  if (high == 0) return false;
  restPending_ = false;
  msgNum = 0;
  seen = 0;
  deleted = false;
  ended_ = false;
  currentValid_ = false;
  return Next();
}

bool SQUISH::Next() {
  CrashCheckpoint = 521;
  const bool detail = TheLog.Shows(105);
  if (detail)
    TheLog.SetMsgLevel(105) << "(1) SQUISH.Next: MsgNum == " << msgNum
                            << " tMsgNum == " << seen << "\n";
  if (!area || ended_) return false;
  currentValid_ = false;
  restPending_ = false;
  if (deleted)
    deleted = false;
  else
    ++msgNum;
  ++seen;
  // Locate reads the area's header afresh, which tells the highest number
  // as well: one look at the area per number.
  for (; msgNum != 0; ++msgNum) {
    const AreaStatus s = area->Locate(msgNum);
    if (msgNum > area->KnownHighest()) break;
    if (detail)
      TheLog.SetMsgLevel(105) << "(W) SQUISH.Next: MsgNum == " << msgNum
                              << " tMsgNum == " << seen << "\n";
    // Any trouble other than a gap is the read's to report.
    if (s.code() != AreaError::kNoEntry) return true;
  }
  ended_ = true;
  return false;
}

std::string SQUISH::MsgName() {
  char buf[32];
  snprintf(buf, sizeof buf, "#%u(%u)", msgNum, seen);
  return name + buf;
}

void SQUISH::AreaAddresses(const AreaMessage& stored, FtnAddress* from, FtnAddress* to) {
  const MessageOptions& opts = *message_;
  const AreaHeader& h = stored.header;
  // The addresses as INTL, FMPT and TOPT correct them. The lines taken
  // for that stay with the message, unread, so that it is stored elsewhere
  // with every control line it had.
  AreaAddress orig = h.orig, dest = h.dest;
  reduced_.assign(stored.ctrl);
  ConvertControlInfo(&reduced_, &orig, &dest);
  *from = FromAreaAddress(orig);
  *to = FromAreaAddress(dest);
  if (opts.useOwnZone && opts.own) {
    for (FtnAddress* a : {from, to}) {
      if (a->zone != 0) continue;
      FtnAddress probe = *a;
      probe.zone = AF_ANY;
      a->zone = opts.own->OurAkaFor(probe).zone;
    }
  }
  if (to->net == 0 && to->node == 0 && opts.own) *to = opts.own->OurAkaFor(*from);
}

namespace {

enum class CtrlLine { kArea, kTaken, kParsed };

// Each line of the control information, split at ^A and without line
// ends, as FromArea takes it: an AREA line before the first ^A goes in
// front of the text, where the text splitter takes it; the lines
// ConvertControlInfo took (those missing from `reduced`) are kept as they
// are; the others go to the kludge parser.
template <typename F>
void ForEachControlLine(const std::string& ctrl, const std::string& reduced, std::string& line,
                        F&& f) {
  size_t r = 0;  // how much of reduced the lines so far account for
  for (size_t i = 0; i < ctrl.size();) {
    size_t next = ctrl.find('\x01', i + 1);
    if (next == std::string::npos) next = ctrl.size();
    const std::string_view piece(ctrl.data() + i, next - i);
    const bool taken = reduced.compare(r, piece.size(), piece) != 0;
    if (!taken) r += piece.size();
    const bool first = i == 0;
    i = next;
    line.clear();
    for (char c : piece)
      if (c != '\r' && c != '\n') line += c;
    if (line.empty()) continue;
    if (first && line[0] != '\x01' && line.compare(0, 5, "AREA:") == 0)
      f(CtrlLine::kArea, line);
    else
      f(taken ? CtrlLine::kTaken : CtrlLine::kParsed, line);
  }
}

}  // namespace

void SQUISH::FromArea(AreaMessage& stored, Message* msg) {
  const MessageOptions& opts = *message_;
  const bool detail = TheLog.Shows(105);
  AreaHeader& h = stored.header;
  if (detail) TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520004\n";
  FtnAddress from, to;
  AreaAddresses(stored, &from, &to);

  if (detail) TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520005\n";
  msg->SetFromName(h.from);
  msg->SetToName(h.to);
  msg->SetSubject(h.subj);
  // The date text as received wins while it names the stamp's time: it
  // keeps odd seconds and the writer's form.
  int64_t textTime = 0;
  if (!h.ftsc_date.empty()) textTime = DateFromText(h.ftsc_date.c_str());
  if (!h.date_written.valid() ||
      (!h.ftsc_date.empty() && SameDate(h.date_written, textTime)))
    msg->SetStoredDate(h.ftsc_date);
  else
    msg->date = TimeOf(h.date_written);

  msg->fromAddr = from;
  msg->toAddr = to;
  if (detail) {
    TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg FromAddr == " << msg->fromAddr.ToStr().c_str()
                            << "\n";
    TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg ToAddr   == " << msg->toAddr.ToStr().c_str()
                            << "\n";
  }

  if (detail) TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520006\n";
  msg->AttrFromWord(static_cast<uint16_t>(h.attr & 0xffff));
  if (h.attr & xmsg::kScanned) msg->Set(Message::kScn);
  if (h.attr & xmsg::kLocked) msg->Set(Message::kLok);
  msg->replyTo = h.replyto;

  if (detail) TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520007\n";
  text_.clear();
  ForEachControlLine(stored.ctrl, reduced_, line_, [&](CtrlLine kind, const std::string& line) {
    switch (kind) {
      case CtrlLine::kArea:
        text_.assign(line).append(1, '\r');
        break;
      case CtrlLine::kTaken:
        msg->NewKludge()->SetLine(line);
        break;
      case CtrlLine::kParsed: {
        const char* cursor = line.c_str();
        ParseKludgeLine(*msg, &cursor);
        break;
      }
    }
  });
  if (text_.empty()) {
    SetText(*msg, std::string_view(stored.text), opts);
  } else {
    text_ += stored.text;
    SetText(*msg, std::string_view(text_), opts);
  }
}

bool SQUISH::ReadFailed(const AreaStatus& s) {
  LogAreaError(105, "MSGAPI:MsgOpenMsg: Unable to open message", MsgName(), s);
  read_error_ = ReadErrorOf(s);
  return false;
}

bool SQUISH::ReadMsg(Message* msg) {
  CrashCheckpoint = 520001;
  read_error_ = ReadError::kNone;
  currentValid_ = false;
  restPending_ = false;
  const bool detail = TheLog.Shows(105);
  if (detail) TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520001\n";
  if (!area || msgNum == 0) {
    read_error_ = ReadError::kMissing;
    return false;
  }
  // Another program holding the lock is changing the area now: the
  // message is left to the next run rather than acted on halfway.
  AreaStatus s = area->CheckLock();
  if (s.code() != AreaError::kLocked) s = area->Read(msgNum, &current_);
  if (!s.ok()) return ReadFailed(s);
  CrashCheckpoint = 520002;
  if (detail) TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520002\n";
  msg->Clear();
  CrashCheckpoint = 520003;
  if (detail) {
    TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520003\n";
    TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg BodyLen == " << current_.text.size() << "\n";
    TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg Body == " << current_.text << "\n";
  }
  CrashCheckpoint = 520004;
  FromArea(current_, msg);
  CrashCheckpoint = 520008;
  if (detail) TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg CHP == 520008\n";
  currentValid_ = true;
  return true;
}

bool SQUISH::ReadHeader(Message* msg) {
  CrashCheckpoint = 520001;
  read_error_ = ReadError::kNone;
  currentValid_ = false;
  restPending_ = false;
  if (!area || msgNum == 0) {
    read_error_ = ReadError::kMissing;
    return false;
  }
  // The header alone only serves to pass a message over, so the lock is
  // asked about only when the header does not read: what another program
  // is changing now is left to the next run rather than called damaged.
  AreaStatus s = area->ReadHeader(msgNum, &current_.header);
  if (!s.ok()) {
    const AreaStatus lock = area->CheckLock();
    if (lock.code() == AreaError::kLocked) s = lock;
  }
  if (!s.ok()) return ReadFailed(s);
  // The names and the subject are taken from the stored header as they
  // are; nothing in the text changes them.
  msg->Clear();
  const AreaHeader& h = current_.header;
  msg->SetFromName(h.from);
  msg->SetToName(h.to);
  msg->SetSubject(h.subj);
  restPending_ = true;
  return true;
}

bool SQUISH::ReadHeaderAddresses(Message*, HeaderFields* fields) {
  if (!restPending_ || !area) return false;
  // Like the header alone, this read only serves to pass a message over:
  // the lock is not asked, and ReadRest reads afresh, lock checked.
  if (!area->Read(msgNum, &current_).ok()) return false;
  // As FromArea fills a cleared message, without the kludges and the body.
  const AreaHeader& h = current_.header;
  AreaAddresses(current_, &fields->fromAddr, &fields->toAddr);
  fields->flags = Message::kEmpty | Message::FlagsOfWord(static_cast<uint16_t>(h.attr & 0xffff));
  if (h.attr & xmsg::kScanned) fields->flags |= Message::kScn;
  if (h.attr & xmsg::kLocked) fields->flags |= Message::kLok;
  text_.clear();
  ForEachControlLine(current_.ctrl, reduced_, line_, [&](CtrlLine kind, const std::string& line) {
    if (kind == CtrlLine::kArea) text_.assign(line).append(1, '\r');
    if (kind == CtrlLine::kParsed) HeaderFromControlLine(line.c_str(), fields);
  });
  if (!text_.empty()) text_ += current_.text;
  fields->addressed = HeaderFromText(text_.empty() ? std::string_view(current_.text)
                                                   : std::string_view(text_),
                                     *message_, fields);
  return fields->addressed;
}

bool SQUISH::ReadRest(Message* msg) {
  read_error_ = ReadError::kNone;
  if (!restPending_ || !area) {
    read_error_ = ReadError::kMissing;
    return false;
  }
  restPending_ = false;
  // Whole again, as ReadMsg reads it: the area may have changed since
  // the header was read.
  CrashCheckpoint = 520001;
  AreaStatus s = area->CheckLock();
  if (s.code() != AreaError::kLocked) s = area->Read(msgNum, &current_);
  if (!s.ok()) return ReadFailed(s);
  CrashCheckpoint = 520002;
  msg->Clear();
  CrashCheckpoint = 520004;
  if (TheLog.Shows(105)) {
    TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg BodyLen == " << current_.text.size() << "\n";
    TheLog.SetMsgLevel(105) << "MSGAPI::ReadMsg Body == " << current_.text << "\n";
  }
  FromArea(current_, msg);
  CrashCheckpoint = 520008;
  currentValid_ = true;
  return true;
}

bool SQUISH::StillAsRead() {
  if (!currentValid_ || !area || msgNum == 0) return false;
  if (!area->Read(msgNum, &scratch_).ok()) return false;
  return SameHeader(scratch_.header, current_.header) && scratch_.ctrl == current_.ctrl &&
         scratch_.text == current_.text;
}

void SQUISH::ToArea(Message& msg, AreaMessage* out) const {
  CrashCheckpoint = 51701;
  const MessageOptions& opts = *message_;
  AreaHeader& h = out->header;
  h = AreaHeader();
  h.from.assign(msg.fromName, strnlen(msg.fromName, sizeof msg.fromName));
  h.to.assign(msg.toName, strnlen(msg.toName, sizeof msg.toName));
  h.subj.assign(msg.subject, strnlen(msg.subject, sizeof msg.subject));
  // The text as read goes back unless the date was changed since.
  h.ftsc_date = msg.DateTextToStore();
  h.date_written = WallClockFromTime(msg.date);
  h.date_arrived = WallClockFromTime(platform::Now());
  h.orig = ToAreaAddress(msg.fromAddr);
  h.dest = ToAreaAddress(msg.toAddr);
  h.attr = msg.AttrToWord();
  if (msg.Has(Message::kScn)) h.attr |= xmsg::kScanned;
  if (msg.Has(Message::kLok)) h.attr |= xmsg::kLocked;
  h.replyto = msg.replyTo;

  CrashCheckpoint = 51702;
  UpdateKludges(msg, opts);
  out->ctrl.clear();
  AppendKludgeText(msg, KludgeGroup::kLeading, &out->ctrl);
  std::erase(out->ctrl, '\r');

  CrashCheckpoint = 51703;
  std::string& text = out->text;
  text.clear();
  if (!msg.empty() && !msg.body.empty()) {
    text = msg.body;
    const char last = text.back();
    if (last != '\r' && last != '\n') {
      if (TheLog.Shows(105)) {
        TheLog.SetMsgLevel(105) << "MSGAPI::WriteOneMsg: last char == '"
                                << static_cast<int>(static_cast<unsigned char>(last))
                                << "'(" << std::string(1, last) << ") \n";
        TheLog.SetMsgLevel(105) << "MSGAPI::WriteOneMsg: Add tail newline. \n";
      }
      text += '\r';
    }
  }
  AppendKludgeText(msg, KludgeGroup::kTrailing, &text);
  TheLog.SetMsgLevel(105) << "BodyLen: " << text.size() << "\n";
  // A message is never stored without text.
  if (text.empty()) text = " ";
}

bool SQUISH::WriteOneMsg(uint32_t number, Message* msg) {
  CrashCheckpoint = 51700;
  write_error_ = 0;
  if (!area) return false;
  ToArea(*msg, &written_);
  CrashCheckpoint = 51704;
  AreaStatus s = area->Write(number, written_);
  // Changed elsewhere since it was read: the message itself may still be
  // as it was.
  if (number != 0 && s.code() == AreaError::kChanged && StillAsRead())
    s = area->Write(number, written_);
  CrashCheckpoint = 51705;
  if (!s.ok()) {
    LogAreaError(105, "SQUISH.WriteOneMsg: Unable to write message",
                 number ? MsgName() : name, s);
    write_error_ = SystemError(s);
    return false;
  }
  // What is stored now is ours, not what was read.
  if (number != 0) currentValid_ = false;
  return true;
}

bool SQUISH::RewriteMsg(Message* msg) {
  CrashCheckpoint = 522;
  restPending_ = false;
  write_error_ = 0;
  // After a delete the number names the next message.
  if (!area || msgNum == 0 || deleted) return false;
  return WriteOneMsg(msgNum, msg);
}

bool SQUISH::WriteNewMsg(Message* msg) {
  CrashCheckpoint = 523;
  restPending_ = false;
  return WriteOneMsg(0, msg);
}

bool SQUISH::DeleteMsg() {
  CrashCheckpoint = 524;
  restPending_ = false;
  write_error_ = 0;
  if (!area || msgNum == 0) return false;
  // Gone already; another kill would take the message after it.
  if (deleted) return true;
  // A delete renumbers the area, so it cannot wait for the end of the
  // block: the copies stored elsewhere are made durable first.
  if (removals_) {
    if (int err = removals_->SyncDirectories()) {
      write_error_ = err;
      return false;
    }
  }
  AreaStatus s = area->Kill(msgNum);
  if (s.code() == AreaError::kChanged && StillAsRead()) s = area->Kill(msgNum);
  if (!s.ok()) {
    LogAreaError(105, "SQUISH.DeleteMsg: Unable to delete message", MsgName(), s);
    write_error_ = SystemError(s);
    return false;
  }
  deleted = true;
  currentValid_ = false;
  return true;
}
