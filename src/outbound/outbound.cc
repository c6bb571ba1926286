// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/log.h"
#include "core/oem.h"
#include "outbound/busy_flag.h"
#include "outbound/packet_append.h"
#include "platform/file_ops.h"

bool Outbound::LeftAsIs(const std::string& path, const platform::FileStat& st,
                        std::string* header) const {
  auto it = left_.find(path);
  if (it == left_.end() || it->second.dev != st.dev || it->second.ino != st.ino ||
      it->second.size != st.size)
    return false;
  if (header) *header = it->second.header;
  return true;
}

void Outbound::NoteLeft(const std::string& path, const platform::FileStat& st,
                        std::string_view header) {
  Mark& m = left_[path];
  m.dev = st.dev;
  m.ino = st.ino;
  m.size = st.size;
  m.header.assign(header);
}

void Outbound::Removed(const std::string& path) {
  left_.erase(path);
  capitals_.erase(platform::DirectoryOf(path));
}

namespace {

// The directory part of a path as DirectoryOf gives it, as a piece of the
// path: asked for every message routed, so without a copy.
std::string_view DirectoryPiece(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\') --cut;
  return cut == 0 ? std::string_view() : std::string_view(path).substr(0, cut == 1 ? 1 : cut - 1);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A mail packet of any flavour: "*.?ut" in any case.
bool IsMailPacketName(const char* name) {
  const size_t n = strlen(name);
  return n >= 5 && name[n - 4] == '.' && AsciiLower(name[n - 2]) == 'u' &&
         AsciiLower(name[n - 1]) == 't';
}

}  // namespace

void Outbound::SeeDirectoryOf(const std::string& path) { Sight(DirectoryPiece(path)); }

const Outbound::Names& Outbound::Sight(std::string_view piece) {
  auto it = capitals_.find(piece);
  if (it != capitals_.end()) return it->second;
  const std::string dir(piece);
  Names names;
  std::vector<std::string> temps, packets;
  fs().ForEachName(dir, [&](const char* name) {
    if (strncmp(name, platform::kTempPrefix, sizeof platform::kTempPrefix - 1) == 0) {
      temps.emplace_back(name);
      return;
    }
    if (IsMailPacketName(name)) packets.emplace_back(name);
    std::string lower = name;
    bool capitals = false;
    for (char& c : lower) {
      const char l = AsciiLower(c);
      capitals |= l != c;
      c = l;
    }
    if (capitals) names.emplace(lower, name);
  });
  // Half-written packets or lists of a run that was killed: no writer
  // holds them, and the mailer must never take one for mail.
  for (const std::string& t : temps) platform::RemoveIfLeftoverTemp(fs(), Join(dir, t));
  for (const std::string& p : packets) CutAfterEnd(dir, p);
  return capitals_.emplace(dir, std::move(names)).first->second;
}

void Outbound::CutAfterEnd(const std::string& dir, const std::string& name) {
  const std::string path = Join(dir, name);
  uint64_t end = 0, trailing = 0;
  int err = 0;
  // Read without the flag first: most packets have nothing to cut, and
  // their links are not kept from the mailer for the look.
  {
    std::unique_ptr<platform::File> f;
    if (fs().Open(path, platform::OpenMode::kRead, &f, platform::Links::kRefuse) != 0 ||
        CheckPacket(*f, &end, &trailing, &err) != PacketCheck::kSound || trailing == 0)
      return;
  }
  std::string flag = name.substr(0, name.size() - 4);
  for (char& c : flag) c = AsciiLower(c);
  flag = Join(dir, flag + ".bsy");
  if (TakeBusyFlag(fs(), flag, &err) != LockResult::kHeld) return;  // its holder is at it
  // Under the flag the packet is read again: it may have changed meanwhile.
  std::unique_ptr<platform::File> f;
  if (fs().Open(path, platform::OpenMode::kReadWrite, &f, platform::Links::kRefuse) == 0 &&
      CheckPacket(*f, &end, &trailing, &err) == PacketCheck::kSound && trailing != 0) {
    if ((err = f->Truncate(end)) == 0) err = f->Sync();
    if (err)
      TheLog.SetMsgLevel(100) << "Unable to write packet '" << path << "', Errno: " << err
                              << "\n";
    else
      TheLog.SetMsgLevel(101) << "Packet '" << path << "': " << trailing
                              << " bytes after its end cut off.\n";
  }
  f.reset();
  DropBusyFlag(fs(), flag);
}

bool Outbound::MayHaveCapitalFlag(const std::string& bsy) {
  const Names& names = Sight(DirectoryPiece(bsy));
  if (names.empty()) return false;
  const size_t slash = bsy.find_last_of('/');
  std::string lower = bsy.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : lower) c = AsciiLower(c);
  return names.count(lower) != 0;
}

std::string Outbound::Spelling(const std::string& path) {
  const std::string_view piece = DirectoryPiece(path);
  const Names& names = Sight(piece);
  if (names.empty()) return path;
  const size_t slash = path.find_last_of('/');
  std::string lower = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : lower) c = AsciiLower(c);
  auto found = names.find(lower);
  if (found == names.end()) return path;
  return Join(std::string(piece), found->second);
}
