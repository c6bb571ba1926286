// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_transit.h"

#include <cerrno>

#include "bases/pkt/pkt_reader.h"
#include "core/log.h"

namespace {

// Whether the packet, `size` bytes long, stops at the end of the file
// before its closing word (inside its header, between or inside messages).
// Its last two bytes come from `read` when its buffer holds them.
bool EndsUnfinished(platform::File& file, int64_t size, const PacketReader* read) {
  if (size >= 2) {
    uint8_t last[2] = {1, 1};
    size_t got = 0;
    const bool have =
        (read && read->HoldsEnd(static_cast<uint64_t>(size), last)) ||
        (file.ReadAt(static_cast<uint64_t>(size) - 2, last, 2, &got) == 0 && got == 2);
    if (have && last[0] == 0 && last[1] == 0) return false;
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

bool Recent(int64_t mtime, int64_t now) {
  return mtime > now - kUnfinishedPacketAge && mtime < now + kUnfinishedPacketAge;
}

}  // namespace

bool PacketLocked(platform::File& file) { return file.ProbeAnyLock() == EAGAIN; }

bool ChangedRecently(platform::File& file, int64_t now) {
  platform::FileStat st;
  return file.Stat(&st) == 0 && Recent(st.mtime, now);
}

PktTransit PacketInTransit(platform::File& file, int64_t now, const PacketReader* read) {
  if (PacketLocked(file)) return PktTransit::kLocked;
  platform::FileStat st;
  if (file.Stat(&st) == 0 && Recent(st.mtime, now) && EndsUnfinished(file, st.size, read))
    return PktTransit::kUnfinished;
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
