// Molvex: netmail tracker and router for FidoNet-technology networks.
// The directory is listed once per Rewind; after that every operation
// works from the list, so a scan costs one open and one read per message.
#include "bases/msg_dir_base.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bases/deferred_removals.h"
#include "bases/msg_format.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/oem.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

const char kDashes18[] = "------------------";

// "*.MSG" without regard to case.
bool EndsWithMsg(const char* name, size_t len) {
  return len >= 4 && EqualsNoCaseAscii(std::string_view(name + len - 4, 4), ".msg");
}

const MessageOptions kNoOptions;

// The number of a name made of decimal digits and ".msg" in any case; 0
// for every other name (and for numbers that do not fit 32 bits).
uint32_t NumberOf(const char* name, size_t len) {
  size_t digits = len - 4;
  if (digits == 0) return 0;
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    char c = name[i];
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(v);
}

// Every directory level of the path, from the top; failures (a level that
// exists, a drive prefix) are harmless, the caller tests the result.
void MakeDirs(platform::FileSystem& fs, const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (platform::IsSeparator(path[i])) fs.MakeDirectory(path.substr(0, i));
  fs.MakeDirectory(path);
}

}  // namespace

MsgDirBase::MsgDirBase(const BaseOptions& opts)
    : fs_(*opts.fs),
      message_(opts.message ? opts.message : &kNoOptions),
      createMissingBase_(opts.createMissingBase),
      checkOnly_(opts.checkOnly),
      removals_(opts.removals) {}

std::string MsgDirBase::FileName(const Entry& e) const {
  switch (e.spelling) {
    case kUpper:
      return std::to_string(e.number) + ".MSG";
    case kOther: {
      auto it = oddNames_.find(e.number);
      if (it != oddNames_.end()) return it->second;
      break;
    }
    default:
      break;
  }
  return std::to_string(e.number) + ".msg";
}

MsgDirBase::Entry* MsgDirBase::Current() {
  if (MsgNum == 0 || pos_ >= present_.size()) return nullptr;
  Entry* e = &present_[pos_];
  return e->number == MsgNum ? e : nullptr;
}

bool MsgDirBase::Set(const char* name, BaseUse) {
  CrashCheckpoint = 201;
  Release();
  if (!name || !*name) return false;
  const bool missing = !DirExists(name, fs_);
  if (missing && !createMissingBase_) return false;
  DirName = WithSlash(name);
  const std::string dir = StripSlash(DirName.c_str());
  if (missing && checkOnly_) {
    LogCreatedBase(name, dir, true);
    return true;
  }
  MakeDirs(fs_, dir);
  if (!DirExists(DirName.c_str(), fs_)) {
    DirName.clear();
    return false;
  }
  if (missing) LogCreatedBase(name, dir, false);
  if (checkOnly_) return true;
  // Whole copies of messages that a killed run was writing; the originals
  // are intact, so the copies only take room.
  std::vector<std::string> removed;
  platform::RemoveLeftoverTemps(fs_, StripSlash(DirName.c_str()), &removed);
  for (const std::string& path : removed)
    TheLog.SetMsgLevel(101) << "Temporary file '" << path
                            << "' left by an interrupted run removed.\n";
  return true;
}

void MsgDirBase::Release() {
  restPending_ = false;
  DirName.clear();
  present_.clear();
  present_.shrink_to_fit();
  oddNames_.clear();
  MsgNum = MaxMsgNum = 0;
  pos_ = 0;
}

bool MsgDirBase::Rewind() {
  CrashCheckpoint = 202;
  restPending_ = false;
  if (DirName.empty()) return false;
  present_.clear();
  oddNames_.clear();
  MsgNum = MaxMsgNum = 0;
  pos_ = 0;
  TheLog.SetMsgLevel(105) << "Do Rewind for dir '" << DirName << "'\n";

  // Names other than "N.msg" and "N.MSG" are rare; they wait here until
  // the duplicates are sorted out.
  std::multimap<uint32_t, std::string> odd;
  int err = fs_.ForEachName(
      StripSlash(DirName.c_str()), [&](const char* name) {
        size_t len = strlen(name);
        if (!EndsWithMsg(name, len)) return;
        TheLog.SetMsgLevel(105) << "File '" << name << "' matched with mask.\n";
        uint32_t n = NumberOf(name, len);
        if (n == 0) return;
        TheLog.SetMsgLevel(105) << name << " is a number. Add to list.\n";
        std::string digits = std::to_string(n);
        Spelling s = kOther;
        if (len == digits.size() + 4 && memcmp(name, digits.data(), digits.size()) == 0)
          s = memcmp(name + digits.size(), ".msg", 4) == 0   ? kLower
              : memcmp(name + digits.size(), ".MSG", 4) == 0 ? kUpper
                                                             : kOther;
        if (s == kOther) odd.emplace(n, name);
        present_.push_back(Entry{n, s});
      });
  if (err) {
    TheLog.SetMsgLevel(105) << "Error in opendir. ERRNO == " << err << "\n";
    present_.clear();
    return false;
  }
  CrashCheckpoint = 203;

  // One file per number: "N.msg" wins over "N.MSG", which wins over other
  // spellings; the others are reported and never touched.
  std::sort(present_.begin(), present_.end(), [](const Entry& a, const Entry& b) {
    return a.number != b.number ? a.number < b.number : a.spelling < b.spelling;
  });
  size_t kept = 0;
  for (size_t i = 0; i < present_.size(); ++i) {
    const Entry& e = present_[i];
    if (kept > 0 && present_[kept - 1].number == e.number) {
      auto range = odd.equal_range(e.number);
      std::string name = e.spelling == kOther && range.first != range.second
                             ? range.first->second
                             : FileName(e);
      if (e.spelling == kOther && range.first != range.second) odd.erase(range.first);
      TheLog.SetMsgLevel(101) << "Message file '" << DirName << name
                              << "' has the number of '" << DirName
                              << FileName(present_[kept - 1])
                              << "' and is left alone.\n";
      continue;
    }
    if (e.spelling == kOther) {
      auto it = odd.find(e.number);
      oddNames_[e.number] = it->second;
      odd.erase(it);
    }
    present_[kept++] = e;
  }
  present_.resize(kept);
  if (!present_.empty()) MaxMsgNum = present_.back().number;

  TheLog.SetMsgLevel(105) << kDashes18 << "\n";
  TheLog.SetMsgLevel(105) << "Max message number is: " << MaxMsgNum << "\n";
  if (MaxMsgNum == 0) return false;
  MsgNum = present_.front().number;
  TheLog.SetMsgLevel(105) << "First message number is: " << MsgNum << "\n";
  TheLog.SetMsgLevel(105) << kDashes18 << "\n";
  return true;
}

bool MsgDirBase::Next() {
  restPending_ = false;
  if (DirName.empty() || MsgNum == 0 || MaxMsgNum == 0) return false;
  while (++pos_ < present_.size()) {
    if (present_[pos_].spelling != kGone) {
      MsgNum = present_[pos_].number;
      return true;
    }
  }
  MsgNum = 0;
  return false;
}

std::string MsgDirBase::MsgName() {
  if (const Entry* e = Current()) return PathOf(*e);
  return DirName + std::to_string(MsgNum) + ".msg";
}

bool MsgDirBase::ReadMsg(Message* message) {
  return ReadHeader(message) && ReadRest(message);
}

bool MsgDirBase::ReadRest(Message* message) {
  read_error_ = ReadError::kNone;
  if (!restPending_) {
    read_error_ = ReadError::kMissing;
    return false;
  }
  restPending_ = false;
  DecodeMsgRest(bytes_, *message_, message);
  return true;
}

bool MsgDirBase::ReadHeaderAddresses(Message* message, HeaderFields* fields) {
  if (!restPending_ || bytes_.size() < msgfmt::kHeaderSize) return false;
  fields->fromAddr = message->fromAddr;
  fields->toAddr = message->toAddr;
  fields->flags = message->flags;
  fields->addressed = HeaderFromText(std::string_view(bytes_).substr(msgfmt::kHeaderSize),
                                     *message_, fields);
  return fields->addressed;
}

bool MsgDirBase::ReadHeader(Message* message) {
  CrashCheckpoint = 204;
  read_error_ = ReadError::kNone;
  restPending_ = false;
  const Entry* e = Current();
  if (!e || e->spelling == kGone) {
    read_error_ = ReadError::kMissing;
    return false;
  }
  path_.assign(DirName).append(FileName(*e));
  bool opened = false;
  // A link is not followed: "5.msg -> /etc/passwd" would otherwise become a
  // message and be sent out.
  int err = platform::ReadFileInto(fs_, path_, &bytes_, &opened, kMaxMessageSize,
                                   platform::Links::kRefuse);
  if (!opened) {
    // A file another program holds is the scan loop's to report.
    if (err == EACCES) {
      read_error_ = ReadError::kLocked;
      return false;
    }
    if (err == ELOOP || err == EISDIR || err == ENODEV) {
      TheLog.SetMsgLevel(101) << "Message file '" << path_ << "' is "
                              << (err == ELOOP ? "a symbolic link" : "not a regular file")
                              << " and is passed over.\n";
      read_error_ = ReadError::kNotMessage;
      return false;
    }
    TheLog.SetMsgLevel(100) << "Unable to open message '" << path_ << "', "
                            << platform::ErrnoText(err) << "\n";
    read_error_ = err == ENOENT ? ReadError::kMissing : ReadError::kDamaged;
    return false;
  }
  read_error_ = ReadError::kDamaged;
  if (err == EFBIG) {
    TheLog.SetMsgLevel(100) << "Unable to read message body, "
                            << platform::ErrnoText(err) << "\n";
    return false;
  }
  // A file shorter than its header has no system error to show: 0.
  if (err || bytes_.size() < msgfmt::kHeaderSize) {
    TheLog.SetMsgLevel(100) << "Unable to read message header, "
                            << platform::ErrnoText(err) << "\n";
    return false;
  }
  CrashCheckpoint = 205;
  DecodeMsgHeader(bytes_, message);
  read_error_ = ReadError::kNone;
  restPending_ = true;
  return true;
}

bool MsgDirBase::RewriteMsg(Message* message) {
  CrashCheckpoint = 206;
  write_error_ = 0;
  if (DirName.empty() || MsgNum == 0) return false;
  Entry* e = Current();
  if (!e) return false;
  if (e->spelling == kGone) {
    // Written again after its deletion: a file still waiting for its
    // deferred removal stays, under the name it has.
    Spelling restored = kLower;
    if (removals_) {
      for (Spelling s : {kLower, kUpper, kOther}) {
        if (s == kOther && !oddNames_.count(e->number)) continue;
        if (removals_->Cancel(PathOf(Entry{e->number, s}))) {
          restored = s;
          break;
        }
      }
    }
    e->spelling = restored;
  }
  restPending_ = false;  // the buffer is taken for the new bytes
  EncodeMsgFile(*message, *message_, &bytes_);
  // The old file stays whole until the new one is complete and synced.
  write_error_ = platform::WriteFileAtomic(fs_, PathOf(*e), bytes_.data(), bytes_.size());
  return write_error_ == 0;
}

bool MsgDirBase::DeleteMsg() {
  CrashCheckpoint = 207;
  Entry* e = Current();
  write_error_ = 0;
  if (!e || e->spelling == kGone) return true;
  std::string path = PathOf(*e);
  if (removals_) {
    // The odd spelling stays known until the file is really gone.
    removals_->Defer(path);
    e->spelling = kGone;
    return true;
  }
  int err = fs_.Remove(path);
  // Gone already is gone; a file that could not be removed is still there.
  if (err && err != ENOENT) {
    write_error_ = err;
    return false;
  }
  e->spelling = kGone;
  oddNames_.erase(e->number);
  return true;
}

uint32_t MsgDirBase::NextFreeNumber() const {
  static const char* const kCases[] = {".msg", ".msG", ".mSg", ".mSG",
                                       ".Msg", ".MsG", ".MSg", ".MSG"};
  // 1.msg is the tosser's high-water mark and never exported, so a new
  // message never takes number 1.
  for (uint64_t n = uint64_t{std::max<uint32_t>(MaxMsgNum, 1)} + 1; n <= UINT32_MAX; ++n) {
    std::string stem = DirName + std::to_string(n);
    bool taken = false;
    for (const char* ext : kCases)
      if (platform::PathExists(fs_, stem + ext)) {
        taken = true;
        break;
      }
    if (!taken) return static_cast<uint32_t>(n);
  }
  return 0;
}

bool MsgDirBase::StoreNew(const std::string& bytes) {
  write_error_ = 0;
  if (DirName.empty()) return false;
  // Another program may take the number between the test and the write;
  // the write never replaces a file, so the next number is tried then.
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t n = NextFreeNumber();
    if (n == 0) return false;
    std::string path = DirName + std::to_string(n) + ".msg";
    int err = platform::WriteFileExclusive(fs_, path, bytes.data(), bytes.size());
    if (err == EEXIST) {
      MaxMsgNum = n;
      continue;
    }
    if (err) {
      write_error_ = err;
      return false;
    }
    MaxMsgNum = n;
    unsynced_ = true;
    // Appending keeps the list ascending: n is above every number in it.
    // A scan in progress keeps its place and reaches the new message too.
    present_.push_back(Entry{n, kLower});
    return true;
  }
  return false;
}

bool MsgDirBase::WriteNewMsg(Message* message) {
  CrashCheckpoint = 208;
  std::string bytes;
  EncodeMsgFile(*message, *message_, &bytes);
  return StoreNew(bytes);
}

std::unique_ptr<RawMessage> MsgDirBase::GetRaw() {
  CrashCheckpoint = 209;
  const Entry* e = Current();
  if (!e || e->spelling == kGone) return nullptr;
  auto raw = std::make_unique<RawMessage>();
  bool opened = false;
  if (platform::ReadFileInto(fs_, PathOf(*e), &raw->bytes, &opened,
                             kMaxMessageSize, platform::Links::kRefuse) != 0)
    return nullptr;
  return raw;
}

bool MsgDirBase::PutRaw(const RawMessage& raw) {
  CrashCheckpoint = 210;
  return StoreNew(raw.bytes);
}

int MsgDirBase::Sync() {
  if (!unsynced_ || DirName.empty()) return 0;
  if (removals_) {
    // Synced once, before the deferred deletions.
    removals_->NoteDirectory(StripSlash(DirName.c_str()));
    unsynced_ = false;
    return 0;
  }
  // The new file's data was synced before its rename; its name in the
  // directory is not durable until the directory is.
  int err = fs_.SyncDirectory(StripSlash(DirName.c_str()));
  if (err == 0) unsynced_ = false;
  return err;
}

bool MsgDirBase::Renumber() {
  CrashCheckpoint = 214;
  TheLog.SetMsgLevel(105) << "\n";
  TheLog.SetMsgLevel(105) << "Do Renumber for base '" << DirName << "'\n";
  TheLog.SetMsgLevel(105) << "----------------------------------------\n";
  if (!Rewind()) {
    TheLog.SetMsgLevel(105) << "Base is Empty?\n";
    return true;
  }
  // After Rewind the list holds every file in ascending order, so the
  // messages are numbered on from 2 in the order they have. 1.msg belongs
  // to the tosser, which keeps it as its high-water mark: an existing one
  // stays where it is and no other message becomes number 1. Each target
  // is below its source and already vacated, so no rename replaces a file.
  uint32_t k = 1;
  for (Entry& e : present_) {
    if (e.number == 1) continue;
    ++k;
    if (e.number == k) continue;
    Entry to{k, kLower};
    std::string from = PathOf(e);
    std::string dest = PathOf(to);
    TheLog.SetMsgLevel(105) << "Rename '" << from << "' to '" << dest << "'\n";
    if (fs_.RenameNoReplace(from, dest) != 0) {
      TheLog.SetMsgLevel(100) << "Unable to rename '" << from << "' to '" << dest
                              << "'\n";
      return false;
    }
    oddNames_.erase(e.number);
    e = to;
  }
  pos_ = 0;
  MsgNum = present_.front().number;
  return true;
}
