// Molvex: netmail tracker and router for FidoNet-technology networks.
// A crash at any moment of a commit leaves every message in its base, in
// a whole packet, or in both: bytes behind a closing word are passed over
// by readers and cut by the next run's first look at the directory, and a
// temporary file is removed by it. A link's flag is held only while its
// own bytes are written or its closing word turned.
#include "outbound/route_queue.h"

#include <memory>
#include <set>

#include "core/checkpoint.h"
#include "core/log.h"
#include "outbound/outbound_target.h"
#include "outbound/traffic_log.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "process/run_context.h"

namespace {

// Syncs the file at `path`: 0 or errno.
int SyncFile(platform::FileSystem& fs, const std::string& path) {
  std::unique_ptr<platform::File> f;
  int err = fs.Open(path, platform::OpenMode::kReadWrite, &f, platform::Links::kRefuse);
  if (!err) err = f->Sync();
  if (!err) err = f->Close();
  return err;
}

}  // namespace

struct RouteQueue::Staged {
  LinkQueue* q = nullptr;
  StagedPacket packet;
  bool ok = false;
};

std::string* RouteQueue::Add(const FtnAddress& link, Flavour flavour, const std::string& via,
                             std::string_view packed, const std::string& name,
                             std::string traffic, RunContext& ctx) {
  ctx_ = &ctx;
  if (messages_ == 0) since_ = std::chrono::steady_clock::now();
  std::string key = via;
  key += '/';
  key += std::to_string(static_cast<int>(flavour));
  auto [it, fresh] = index_.emplace(std::move(key), links_.size());
  if (fresh) {
    links_.emplace_back();
    links_.back().address = link;
    links_.back().flavour = flavour;
    links_.back().via = via;
  }
  LinkQueue& q = links_[it->second];
  q.packed.append(packed);
  q.entries.push_back(Entry{name, std::string(), std::move(traffic)});
  ++messages_;
  bytes_ += packed.size() + name.size() + q.entries.back().traffic.size() + sizeof(Entry);
  return &q.entries.back().original;
}

bool RouteQueue::Due() const {
  if (messages_ == 0) return false;
  return messages_ >= kMaxMessages || bytes_ >= kMaxBytes ||
         std::chrono::steady_clock::now() - since_ >= kMaxAge;
}

bool RouteQueue::KeepOriginal(const std::string& path) {
  bool found = false;
  for (LinkQueue& q : links_)
    for (Entry& e : q.entries)
      if (e.original == path) {
        e.original.clear();
        found = true;
      }
  return found;
}

void RouteQueue::Failed(const LinkQueue& q, const std::string& what, int err) {
  for (const Entry& e : q.entries) {
    std::string line = "Error routing message " + e.name + " to " + q.via;
    if (!what.empty()) line += " (" + what + ")";
    if (err) line += ": " + platform::SystemErrorText(err);
    TheLog.SetMsgLevel(100) << line + "\n";
  }
}

int RouteQueue::Commit() {
  CrashCheckpoint = 17300;
  int failures = 0;
  if (!links_.empty()) failures = CommitLinks();
  links_.clear();
  index_.clear();
  messages_ = bytes_ = 0;
  return failures;
}

int RouteQueue::CommitLinks() {
  int failures = 0;
  std::vector<Staged> staged(links_.size());
  // The bytes behind the closing words, or the new packets in temporary
  // files; no packet changes for a reader yet.
  for (size_t i = 0; i < links_.size(); ++i) {
    CrashCheckpoint = 17301;
    Staged& s = staged[i];
    s.q = &links_[i];
    const LinkQueue& q = *s.q;
    OutboundTarget target(out_);
    if (!target.SetAddress(q.address)) continue;
    OutboundResult r = target.OpenPacket(q.flavour);
    if (r == kOutboundDone || r == kOutboundNewPacket) r = target.StageMessages(q.packed, &s.packet);
    switch (r) {
      case kOutboundDone:
        s.ok = true;
        break;
      case kOutboundBusy:
        TheLog.SetMsgLevel(101) << q.via << " is Busy now.\n";
        break;
      case kOutboundNullPacket:
        for (const Entry& e : q.entries)
          TheLog.SetMsgLevel(101) << "?UT file for address " << q.via
                                  << " is null size. Message " << e.name << " skipped.\n";
        break;
      case kOutboundBadPacket:
        for (const Entry& e : q.entries)
          TheLog.SetMsgLevel(100) << "?LO file for address " << q.via << " is invalid. Message "
                                  << e.name << " skipped.\n";
        break;
      default:
        Failed(q, std::string(), target.lastError());
        ++failures;
        break;
    }
  }
  // The first sync wave: the staged bytes are durable before any closing
  // word turns.
  for (Staged& s : staged) {
    CrashCheckpoint = 17302;
    if (!s.ok) continue;
    const std::string& synced = s.packet.temp.empty() ? s.packet.path : s.packet.temp;
    if (int err = SyncFile(out_.fs(), synced)) {
      s.ok = false;
      if (!s.packet.temp.empty()) out_.fs().Remove(s.packet.temp);
      Failed(*s.q, "packet '" + s.packet.path + "'", err);
      ++failures;
    }
  }
  // The messages become part of their packets.
  std::set<std::string> dirs;
  for (Staged& s : staged) {
    CrashCheckpoint = 17303;
    if (!s.ok) continue;
    s.ok = false;
    OutboundTarget target(out_);
    if (!target.SetAddress(s.q->address)) continue;
    switch (target.FinishStaged(s.packet)) {
      case kOutboundDone:
        s.ok = true;
        if (!s.packet.temp.empty()) dirs.insert(platform::DirectoryOf(s.packet.path));
        break;
      case kOutboundBusy:
        TheLog.SetMsgLevel(101) << s.q->via << " is Busy now.\n";
        break;
      case kOutboundBadPacket:
        TheLog.SetMsgLevel(101) << "Packet '" << s.packet.path
                                << "' changed while its messages were written; they stay "
                                   "for the next run.\n";
        break;
      default:
        Failed(*s.q, std::string(), target.lastError());
        ++failures;
        break;
    }
  }
  // The second wave: the turned closing words, then the new names.
  for (Staged& s : staged) {
    CrashCheckpoint = 17304;
    if (s.ok && s.packet.temp.empty()) {
      if (int err = SyncFile(out_.fs(), s.packet.path)) {
        s.ok = false;
        Failed(*s.q, "packet '" + s.packet.path + "'", err);
        ++failures;
      }
    }
  }
  for (const std::string& dir : dirs) {
    CrashCheckpoint = 17305;
    if (int err = out_.fs().SyncDirectory(dir)) {
      for (Staged& s : staged) {
        if (!s.ok || s.packet.temp.empty() || platform::DirectoryOf(s.packet.path) != dir)
          continue;
        s.ok = false;
        Failed(*s.q, "directory '" + dir + "'", err);
      }
      ++failures;
    }
  }
  // Stored: the traffic log, and the originals may go.
  for (Staged& s : staged) {
    CrashCheckpoint = 17306;
    if (!s.ok) continue;
    for (Entry& e : s.q->entries) {
      if (!e.traffic.empty() && ctx_) AppendTrafficLog(e.traffic, out_.options(), *ctx_);
      if (!e.original.empty()) removals_.Defer(e.original);
    }
  }
  return failures;
}
