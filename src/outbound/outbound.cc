// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound.h"

bool Outbound::LeftAsIs(const std::string& path, const platform::FileStat& st) const {
  auto it = left_.find(path);
  return it != left_.end() && it->second.dev == st.dev && it->second.ino == st.ino &&
         it->second.size == st.size;
}

void Outbound::NoteLeft(const std::string& path, const platform::FileStat& st) {
  left_[path] = Mark{st.dev, st.ino, st.size};
}
