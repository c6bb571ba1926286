// Molvex: netmail tracker and router for FidoNet-technology networks.
// One packet is open at a time and read front to back through one buffer;
// of the messages read only where the runs that stay and go lie is kept,
// never their bytes, so memory is bounded by the largest message whatever
// the size of the packet.
#include "bases/pkt/pkt_base.h"

#include <algorithm>
#include <cerrno>

#include "bases/deferred_removals.h"
#include "bases/pkt/bad_packet.h"
#include "bases/pkt/pkt_message.h"
#include "bases/pkt/pkt_password.h"
#include "bases/pkt/pkt_transit.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/clock.h"
#include "platform/files.h"

using pktfmt::kHeaderSize;

namespace {

const MessageOptions kNoOptions;
const BadPacketsPolicy kDefaultBadPackets;

// A mask part a packet's sender can be compared with: a number or "*".
bool PlainOrAny(int32_t part) {
  return part == AF_ANY || (part >= 0 && part < 0x100000);
}

// Bytes some transfers leave after the closing word to fill a block.
bool IsPadding(uint8_t c) { return c == 0x00 || c == 0x1a; }

}  // namespace

PKTBASE::PKTBASE(const BaseOptions& opts)
    : fs_(*opts.fs),
      message_(opts.message ? opts.message : &kNoOptions),
      passwords_(opts.passwords),
      badPackets_(opts.badPackets ? opts.badPackets : &kDefaultBadPackets),
      removals_(opts.removals),
      addrMask(AF_ANY, AF_ANY, AF_ANY, AF_ANY) {}

Status PKTBASE::CanWrite() {
  return Status::Error("You can't save to or rewrite in *.PKT base.");
}

bool PKTBASE::Set(const char* name, BaseUse use) {
  CrashCheckpoint = 540;
  Release();
  if (!name || name[0] != '#' || use == BaseUse::kStore) return false;
  std::string path = name + 1;
  bool unchecked = false;
  if (!path.empty() && path[0] == '#') {
    unchecked = true;
    path.erase(0, 1);
  }
  std::string mask = "*";
  const size_t bang = path.rfind('!');
  if (bang != std::string::npos) {
    mask = path.substr(bang + 1);
    path.resize(bang);
  }
  TheLog.SetMsgLevel(105) << "PKTBASE FTN Mask: '" << mask << "'\n";
  FtnAddress m;
  const char* cursor = mask.c_str();
  m.Parse(&cursor);
  if (!PlainOrAny(m.zone) || !PlainOrAny(m.net) || !PlainOrAny(m.node) ||
      !PlainOrAny(m.point))
    return false;

  path = StripSlash(path.c_str());
  platform::FileStat st;
  if (path.empty() || fs_.Stat(path, &st) != 0) return false;
  if (st.is_dir) {
    DirName = path;
    TheLog.SetMsgLevel(105) << "PKTBASE DirName: '" << DirName << "'\n";
  } else if (st.is_regular) {
    PktName = path;
    TheLog.SetMsgLevel(105) << "PKTBASE PktName: '" << PktName << "'\n";
  } else {
    TheLog.SetMsgLevel(105) << "No one type\n";
    return false;
  }
  addrMask = m;
  noPassword = unchecked;
  return true;
}

void PKTBASE::Release() {
  PktClose();
  noPassword = false;
  listing_.clear();
  listing_.shrink_to_fit();
  listed_ = 0;
  listingOpen_ = false;
  DirName.clear();
  PktName.clear();
  keep.clear();
  keep.shrink_to_fit();
}

bool PKTBASE::Rewind() {
  CrashCheckpoint = 541;
  gave_up_ = false;
  TheLog.SetMsgLevel(105) << "------ Rewind for *.PKT --------\n";
  if (!PktClose()) return false;
  TheLog.SetMsgLevel(105) << "------ _Close OK. --------\n";
  listing_.clear();
  listed_ = 0;
  listingOpen_ = false;
  TheLog.SetMsgLevel(105) << "PKTBASE::Rewind(). DirName == '"
                          << (DirName.empty() ? std::string("(NULL)") : DirName)
                          << "'\n";
  if (!DirName.empty()) {
    // A directory base names its packets as the listing gives them.
    PktName.clear();
    int err = fs_.ForEachName(DirName, [this](const char* n) { listing_.emplace_back(n); });
    if (err) {
      listing_.clear();
      TheLog.SetMsgLevel(105) << "Null from OpenDir.\n";
      return false;
    }
    // The host lists in no particular order; by name, packets made one
    // after another by the same program are read in the order made.
    std::sort(listing_.begin(), listing_.end());
    listingOpen_ = true;
  }
  if (!PktOpen()) return false;
  return Next();
}

bool PKTBASE::Next() {
  CrashCheckpoint = 542;
  restPending_ = false;
  // The common step, from a message taken to the next one of the same
  // packet, without the walk below. When the reader stops instead, the
  // walk asks it again and learns the same stop.
  if (file_ && !announced_ && keep.size() < kMaxRuns && reader_->NextMessage()) {
    if (TheLog.Shows(105)) {
      TheLog.SetMsgLevel(105) << "----- PKTBASE::Next() -----\n";
      TheLog.SetMsgLevel(105) << "PKTBASE::Next(). fh != NULL\n";
      TheLog.SetMsgLevel(105) << "PKTBASE::Next(). SIGN == 2\n";
    }
    ++MsgNum;
    announced_ = true;
    return true;
  }
  return NextWalk();
}

bool PKTBASE::NextWalk() {
  const bool trace = TheLog.Shows(105);
  for (;;) {
    if (file_ && announced_) PassOver();
    if (file_ && keep.size() >= kMaxRuns && reader_->stop() == PktStop::kNone &&
        !CarryOutDeletions())
      return false;
    if (trace) TheLog.SetMsgLevel(105) << "----- PKTBASE::Next() -----\n";
    ++MsgNum;
    if (file_) {
      if (trace) TheLog.SetMsgLevel(105) << "PKTBASE::Next(). fh != NULL\n";
      if (reader_->NextMessage()) {
        if (trace) TheLog.SetMsgLevel(105) << "PKTBASE::Next(). SIGN == 2\n";
        announced_ = true;
        return true;
      }
      const PktStop stop = reader_->stop();
      if (stop != PktStop::kEnd) {
        // The place of the next message is unknown: nothing more of this
        // packet can be read.
        if (stop == PktStop::kWrongType) {
          TheLog.SetMsgLevel(105) << "PKTBASE::Next(). SIGN == " << reader_->type() << "\n";
          TheLog.SetMsgLevel(100) << "   Error: Wrong signature in PKT '" << PktName << "'\n";
        } else {
          TheLog.SetMsgLevel(100) << "   Error: Unable to read signature from PKT '"
                                  << PktName << "'\n";
        }
        if (!HandBadPacket()) return false;
        continue;
      }
      if (trace) TheLog.SetMsgLevel(105) << "PKTBASE::Next(). SIGN == 0\n";
    }
    CrashCheckpoint = 543;
    if (!PktClose()) return false;
    if (!listingOpen_) return false;
    if (trace) TheLog.SetMsgLevel(105) << "PKTBASE::Next(). dp != NULL\n";
    const std::string* found = nullptr;
    while (listed_ < listing_.size()) {
      const std::string& n = listing_[listed_++];
      if (trace) TheLog.SetMsgLevel(105) << "PKTBASE::Next(). de->d_name == '" << n << "'\n";
      if (IsPacketName(n)) {
        found = &n;
        break;
      }
    }
    if (!found) {
      TheLog.SetMsgLevel(105) << "No more files from ReadDir in Next.\n";
      listing_.clear();
      listingOpen_ = false;
      return false;
    }
    PktName.assign(DirName).append("/").append(*found);
    TheLog.SetMsgLevel(105) << "New PKT == '" << PktName << "'\n";
    if (!PktOpen()) return false;
    MsgNum = 0;
  }
}

bool PKTBASE::PktOpen() {
  CrashCheckpoint = 544;
  if (PktName.empty()) return true;
  TheLog.SetMsgLevel(105) << "_Open PKT '" << PktName << "'\n";
  if (!PktClose()) return false;
  std::unique_ptr<platform::File> f;
  if (fs_.Open(PktName, platform::OpenMode::kReadWrite, &f) != 0) {
    TheLog.SetMsgLevel(100) << "   Error _open PKT '" << PktName << "'.\n";
    return true;
  }
  file_ = std::move(f);
  reader_ = std::make_unique<PacketReader>(*file_);
  // The header's read takes the first block, which holds most packets
  // whole: the look at the packet's end below needs no read of its own.
  PacketHeader h;
  const bool headerRead = reader_->ReadHeader(&h);
  // A packet another program is still writing is read whole by a later
  // run; judged now, it could be taken for a bad one and removed.
  const PktTransit transit = PacketInTransit(*file_, platform::Now(), reader_.get());
  if (transit != PktTransit::kNone) {
    ClosePacket();
    LogPassedOver(PktName, transit);
    return true;
  }
  if (!headerRead) {
    TheLog.SetMsgLevel(100) << "   Error reading PKT header.\n";
    return HandBadPacket();
  }
  if (!h.KnownFormat()) {
    TheLog.SetMsgLevel(105) << "   " << h.version << " " << h.capability << " "
                            << h.capabilityCopy << "\n";
    TheLog.SetMsgLevel(100) << "   Error: destroyed header or unknown PKT format in PKT '"
                            << PktName << "'\n";
    return HandBadPacket();
  }
  const FtnAddress sender = h.Sender();
  TheLog.SetMsgLevel(105) << "PKT from: " << sender.ToStr() << "\n";
  if (NotEquals(sender, addrMask)) {
    ClosePacket();
    TheLog.SetMsgLevel(101) << "Sender of PKT '" << PktName << "' not match with "
                            << addrMask.ToStr() << "\n";
    return true;
  }
  if (!noPassword) {
    const std::string* expected = passwords_ ? passwords_->FindPassword(sender) : nullptr;
    if (!h.PasswordMatches(expected ? *expected : std::string())) {
      // Which link, never which password.
      TheLog.SetMsgLevel(101) << "Wrong password in PKT '" << PktName << "'\n";
      return HandBadPacket();
    }
  }
  MsgNum = 0;
  return true;
}

void PKTBASE::PassOver() {
  announced_ = false;
  if (!reader_->ReadMessage(&packed_)) {
    LogReadFailure();
    return;
  }
  Record();
}

void PKTBASE::Record() {
  current_ = MessageSpan{reader_->messageBegin(), reader_->messageEnd(), true};
  if (!keep.empty() && keep.back().keep && keep.back().end == current_.begin)
    keep.back().end = current_.end;
  else
    keep.push_back(current_);
  ++MaxMsgNum;
}

bool PKTBASE::CarryOutDeletions() {
  CrashCheckpoint = 551;
  // The runs cover the packet from its header to the end of the last
  // message read; the new packet lacks the deleted bytes before that end.
  const uint64_t readEnd = keep.back().end;
  uint64_t dropped = 0;
  for (const MessageSpan& s : keep)
    if (!s.keep) dropped += s.end - s.begin;
  RewriteError error;
  if (!SyncCopies() || !RewritePacket(fs_, PktName, *file_, keep, &error)) {
    LogFinishFailure(error);
    ClosePacket();
    return false;
  }
  const uint32_t num = MsgNum, max = MaxMsgNum;
  ClosePacket();
  std::unique_ptr<platform::File> f;
  if (fs_.Open(PktName, platform::OpenMode::kReadWrite, &f) != 0) {
    TheLog.SetMsgLevel(100) << "   Error _open PKT '" << PktName << "'.\n";
    return false;
  }
  file_ = std::move(f);
  const uint64_t resume = readEnd - dropped;
  reader_ = std::make_unique<PacketReader>(*file_, resume);
  // What was kept so far is one run now.
  if (resume > kHeaderSize) keep.push_back(MessageSpan{kHeaderSize, resume, true});
  MsgNum = num;
  MaxMsgNum = max;
  return true;
}

bool PKTBASE::ReadMsg(Message* message) {
  return ReadHeader(message) && ReadRest(message);
}

bool PKTBASE::ReadPacked(Message* message) {
  CrashCheckpoint = 545;
  read_error_ = ReadError::kNone;
  restPending_ = false;
  if (!file_ || !announced_) {
    message->Clear();
    read_error_ = ReadError::kMissing;
    return false;
  }
  announced_ = false;
  if (!reader_->ReadMessage(&packed_)) {
    message->Clear();
    LogReadFailure();
    read_error_ = ReadError::kDamaged;
    return false;
  }
  CrashCheckpoint = 546;
  Record();
  // The rest waits for ReadRest, which may never come.
  restPending_ = true;
  return true;
}

bool PKTBASE::ReadHeader(Message* message) {
  if (!ReadPacked(message)) return false;
  NamesFromPacked(packed_, message);
  return true;
}

bool PKTBASE::ReadHeaderFields(Message* message, HeaderFields* fields) {
  if (!ReadPacked(message)) return false;
  // The reader found each field's NUL right after its view, and bounded
  // the names and the subject by their fields' sizes, so the views are
  // the texts the message would hold.
  fields->toName = packed_.toName.data();
  fields->fromName = packed_.fromName.data();
  fields->subject = packed_.subject.data();
  return true;
}

bool PKTBASE::ReadHeaderAddresses(Message*, HeaderFields* fields) {
  if (!restPending_ || !reader_) return false;
  // What MessageFromPacked puts into a cleared message before the text.
  fields->fromAddr = FtnAddress();
  fields->fromAddr.node = packed_.origNode;
  fields->fromAddr.net = packed_.origNet;
  fields->toAddr = FtnAddress();
  fields->toAddr.node = packed_.destNode;
  fields->toAddr.net = packed_.destNet;
  fields->flags = Message::kEmpty | Message::kFromPacket | Message::FlagsOfWord(packed_.attribute);
  fields->addressed = HeaderFromText(packed_.text, *message_, fields);
  return fields->addressed;
}

bool PKTBASE::ReadRest(Message* message) {
  read_error_ = ReadError::kNone;
  if (!restPending_ || !reader_) {
    read_error_ = ReadError::kMissing;
    return false;
  }
  restPending_ = false;
  // Clears the message first.
  MessageFromPacked(packed_, *message_, message);
  return true;
}

void PKTBASE::LogReadFailure() const {
  Log& log = TheLog.SetMsgLevel(100);
  switch (reader_->part()) {
    case PktPart::kHeader:
    case PktPart::kType:
    case PktPart::kFixed:
      if (reader_->stop() == PktStop::kEndOfFile)
        log << "   Warning: New message, but EOF found of PKT '" << PktName << "'.\n";
      else
        log << "   Error: Unable to read message header from PKT '" << PktName << "'.\n";
      return;
    case PktPart::kToName:
      log << "   Error: Unable to read message header (ToName) from PKT '" << PktName
          << "'\n";
      return;
    case PktPart::kFromName:
      log << "   Error: Unable to read message header (FromName) from PKT '" << PktName
          << "'\n";
      return;
    case PktPart::kSubject:
      log << "   Error: Unable to read message header (Subject) from PKT '" << PktName
          << "'\n";
      return;
    case PktPart::kText:
      log << "   Error reading body of message.\n";
      return;
  }
}

bool PKTBASE::DeleteMsg() {
  CrashCheckpoint = 547;
  // Only a message read whole can be cut out of its packet; a damaged one
  // stays with the damage, for the bad-packet treatment. The message read
  // last ends the last run, which stays.
  if (!file_ || MsgNum == 0 || MsgNum != MaxMsgNum || !current_.keep) return true;
  current_.keep = false;
  MessageSpan& run = keep.back();
  run.end = current_.begin;
  if (run.end == run.begin) keep.pop_back();
  if (!keep.empty() && !keep.back().keep && keep.back().end == current_.begin)
    keep.back().end = current_.end;
  else
    keep.push_back(current_);
  return true;
}

bool PKTBASE::AnyDeleted() const {
  for (const MessageSpan& s : keep)
    if (!s.keep) return true;
  return false;
}

void PKTBASE::ClosePacket() {
  restPending_ = false;
  reader_.reset();
  file_.reset();
  keep.clear();
  current_ = MessageSpan();
  announced_ = false;
  MsgNum = MaxMsgNum = 0;
}

bool PKTBASE::OnlyPaddingAfterEnd() {
  uint8_t buf[4096];
  uint64_t at = reader_->offset();
  for (;;) {
    size_t got = 0;
    if (file_->ReadAt(at, buf, sizeof buf, &got) != 0) return false;
    if (got == 0) return true;
    for (size_t i = 0; i < got; ++i)
      if (!IsPadding(buf[i])) return false;
    at += got;
  }
}

bool PKTBASE::SyncCopies() {
  return !removals_ || removals_->SyncDirectories() == 0;
}

bool PKTBASE::HandBadPacket() {
  CrashCheckpoint = 548;
  // A writer that began after the packet was opened: its work is not
  // judged, nor cut short by a rewrite under it. What this run took out of
  // the packet stays in it and is read again next time.
  PktTransit transit = PktTransit::kNone;
  if (PacketLocked(*file_))
    transit = PktTransit::kLocked;
  else if (reader_->stop() == PktStop::kEndOfFile && ChangedRecently(*file_, platform::Now()))
    transit = PktTransit::kUnfinished;
  if (transit != PktTransit::kNone) {
    LogPassedOver(PktName, transit);
    if (AnyDeleted())
      TheLog.SetMsgLevel(100) << "   Messages taken from PKT '" << PktName
                              << "' this run stay in it and will be read again.\n";
    ClosePacket();
    return true;
  }
  if (AnyDeleted()) {
    // Messages taken out of the packet (moved, deleted) must not come back
    // with it; everything else stays, the damage too.
    RewriteError error;
    if (!SyncCopies() || !RewritePacket(fs_, PktName, *file_, keep, &error)) {
      LogFinishFailure(error);
      ClosePacket();
      return false;
    }
  }
  ClosePacket();
  if (badPackets_->treatment == kBadExit) {
    TheLog.SetMsgLevel(100) << "   PKT '" << PktName << "' is bad. Exit.\n";
    gave_up_ = true;
    return false;
  }
  BadPacket(PktName, *badPackets_, fs_);
  return true;
}

bool PKTBASE::PktClose() {
  CrashCheckpoint = 549;
  TheLog.SetMsgLevel(105) << "_Close PKT '" << PktName << "'\n";
  TheLog.SetMsgLevel(105) << "MaxMsgNum: " << MaxMsgNum << "\n";
  if (!file_) {
    MsgNum = MaxMsgNum = 0;
    TheLog.SetMsgLevel(105) << "...Handle is NULL. Do nothing.\n";
    return true;
  }
  TheLog.SetMsgLevel(105) << "...Handle is not NULL\n";
  const bool ended = reader_->stop() == PktStop::kEnd;
  if (ended && MaxMsgNum == 0) {
    TheLog.SetMsgLevel(100) << "   Error: Empty PKT '" << PktName << "'\n";
    return HandBadPacket();
  }
  if (ended && reader_->trailingBytes() > 0 && !OnlyPaddingAfterEnd()) {
    TheLog.SetMsgLevel(100) << "   Error: Garbage after the end of PKT '" << PktName
                            << "'\n";
    return HandBadPacket();
  }
  if (TheLog.Shows(105)) {
    TheLog.SetMsgLevel(105) << "...MaxMsgNum <> 0\n";
    std::string line;
    for (const MessageSpan& s : keep) line.append(s.keep ? " 1" : " 0");
    TheLog.SetMsgLevel(105) << line << "\n";
  }
  CrashCheckpoint = 550;
  if (FateOf(keep, ended) == PacketFate::kRewrite) {
    TheLog.SetMsgLevel(105) << "...In PKT Exists not deleted messages\n";
    TheLog.SetMsgLevel(105) << "...In PKT Exists _deleted_ messages\n";
  }
  PacketFate fate;
  RewriteError error;
  if (AnyDeleted() && !SyncCopies()) {
    ClosePacket();
    return false;
  }
  const bool ok = FinishPacket(fs_, PktName, *file_, keep, ended, &fate, &error);
  ClosePacket();
  if (!ok) {
    LogFinishFailure(error);
    return false;
  }
  if (fate == PacketFate::kRewrite) TheLog.SetMsgLevel(105) << "...Handles closed.\n";
  return true;
}

void PKTBASE::LogFinishFailure(const RewriteError& error) {
  std::string line;
  switch (error.step) {
    case RewriteStep::kNone:
      return;
    case RewriteStep::kCreateTemp:
      line = "   Unable to create temporary file.";
      break;
    case RewriteStep::kReadHeader:
      line = "   Error reading PKT header '" + PktName + "'.";
      break;
    case RewriteStep::kWriteHeader:
      line = "   Error writing PKT header.";
      break;
    case RewriteStep::kReadMessage:
      line = "   Error: Unable to read packed message header.";
      break;
    case RewriteStep::kWriteMessage:
      line = "   Error writing copy of message.";
      break;
    case RewriteStep::kReadTail:
      line = "   Error reading tail of PKT.";
      break;
    case RewriteStep::kWriteTail:
      line = "   Error writing tail of PKT.";
      break;
    case RewriteStep::kSync:
      line = "   Unable to write temporary file to disk, " + platform::ErrnoText(error.err);
      break;
    case RewriteStep::kRename:
      line = "   Unable to rename temporary file to PKT.";
      break;
    case RewriteStep::kRemove:
      line = "   Unable to remove PKT '" + PktName + "', " + platform::ErrnoText(error.err);
      break;
  }
  const bool reading = error.step == RewriteStep::kReadHeader ||
                       error.step == RewriteStep::kReadMessage ||
                       error.step == RewriteStep::kReadTail;
  // A write the system refused fails the run; its reason is named.
  if (error.err != 0 && error.err != EINVAL) {
    if (!line.empty() && line.back() == '.') line.pop_back();
    line += ": " + platform::SystemErrorText(error.err) + ".";
    if (!reading) ++system_write_failures_;
  }
  TheLog.SetMsgLevel(100) << line << "\n";
  if (error.step == RewriteStep::kReadMessage || error.step == RewriteStep::kWriteMessage)
    TheLog.SetMsgLevel(105) << "ERROR: can't copy messages.\n";
}

std::string PKTBASE::MsgName() {
  return "#" + PktName + ":" + std::to_string(MsgNum);
}

std::string PKTBASE::BaseName() {
  std::string name = noPassword ? "##" : "#";
  name += DirName.empty() ? PktName : DirName;
  name += "!";
  name += addrMask.ToStr().c_str();
  return name;
}
