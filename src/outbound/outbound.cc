// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound.h"

#include <cstring>
#include <vector>

#include "core/oem.h"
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

std::string Outbound::Spelling(const std::string& path) {
  // The directory as DirectoryOf gives it, looked up first as a piece of
  // the path: asked for every message routed, listed once a run.
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\') --cut;
  const std::string_view piece =
      cut == 0 ? std::string_view() : std::string_view(path).substr(0, cut == 1 ? 1 : cut - 1);
  auto it = capitals_.find(piece);
  if (it != capitals_.end() && it->second.empty()) return path;
  const std::string dir(piece);
  if (it == capitals_.end()) {
    std::unordered_map<std::string, std::string> names;
    std::vector<std::string> temps;
    fs().ForEachName(dir, [&](const char* name) {
      if (strncmp(name, platform::kTempPrefix, sizeof platform::kTempPrefix - 1) == 0) {
        temps.emplace_back(name);
        return;
      }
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
    for (const std::string& t : temps)
      platform::RemoveIfLeftoverTemp(fs(), (dir.empty() ? std::string() : dir + "/") + t);
    it = capitals_.emplace(dir, std::move(names)).first;
  }
  if (it->second.empty()) return path;
  const size_t slash = path.find_last_of('/');
  std::string lower = path.substr(slash == std::string::npos ? 0 : slash + 1);
  for (char& c : lower) c = AsciiLower(c);
  auto found = it->second.find(lower);
  if (found == it->second.end()) return path;
  return (dir.empty() ? std::string() : dir + "/") + found->second;
}
