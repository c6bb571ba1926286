// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound.h"

#include "core/oem.h"
#include "platform/file_ops.h"

bool Outbound::LeftAsIs(const std::string& path, const platform::FileStat& st) const {
  auto it = left_.find(path);
  return it != left_.end() && it->second.dev == st.dev && it->second.ino == st.ino &&
         it->second.size == st.size;
}

void Outbound::NoteLeft(const std::string& path, const platform::FileStat& st) {
  left_[path] = Mark{st.dev, st.ino, st.size};
}

std::string Outbound::Spelling(const std::string& path) {
  const std::string dir = platform::DirectoryOf(path);
  auto it = capitals_.find(dir);
  if (it == capitals_.end()) {
    // Half-written packets or lists of a run that was killed: no writer
    // holds them, and the mailer must never take one for mail.
    platform::RemoveLeftoverTemps(fs(), dir, nullptr);
    std::unordered_map<std::string, std::string> names;
    fs().ForEachName(dir, [&names](const char* name) {
      std::string lower = name;
      bool capitals = false;
      for (char& c : lower) {
        const char l = AsciiLower(c);
        capitals |= l != c;
        c = l;
      }
      if (capitals) names.emplace(lower, name);
    });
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
