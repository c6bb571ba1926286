// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_transit.h"

#include <cerrno>

#include "bases/pkt/pkt_reader.h"
#include "core/log.h"

namespace {

// Whether the packet stops at the end of the file before its closing word
// (inside its header, between or inside messages).
bool EndsUnfinished(platform::File& file) {
  platform::FileStat st;
  if (file.Stat(&st) != 0) return false;
  if (st.size >= 2) {
    uint8_t last[2] = {1, 1};
    size_t got = 0;
    if (file.ReadAt(static_cast<uint64_t>(st.size) - 2, last, 2, &got) == 0 && got == 2 &&
        last[0] == 0 && last[1] == 0)
      return false;
  }
  PacketReader reader(file);
  PacketHeader header;
  if (reader.ReadHeader(&header)) {
    PackedView msg;
    while (reader.Read(&msg)) {
    }
  }
  return reader.stop() == PktStop::kEndOfFile;
}

}  // namespace

bool PacketLocked(platform::File& file) { return file.ProbeAnyLock() == EAGAIN; }

bool ChangedRecently(platform::File& file, int64_t now) {
  platform::FileStat st;
  if (file.Stat(&st) != 0) return false;
  return st.mtime > now - kUnfinishedPacketAge && st.mtime < now + kUnfinishedPacketAge;
}

PktTransit PacketInTransit(platform::File& file, int64_t now) {
  if (PacketLocked(file)) return PktTransit::kLocked;
  if (ChangedRecently(file, now) && EndsUnfinished(file)) return PktTransit::kUnfinished;
  return PktTransit::kNone;
}

void LogPassedOver(const std::string& path, PktTransit why) {
  if (why == PktTransit::kLocked)
    TheLog.SetMsgLevel(101) << "   PKT '" << path
                            << "' is locked by another process; passed over.\n";
  else if (why == PktTransit::kUnfinished)
    TheLog.SetMsgLevel(101) << "   PKT '" << path
                            << "' has no closing word yet and changed less than a minute "
                               "ago; passed over.\n";
}
