// Molvex: netmail tracker and router for FidoNet-technology networks.
// A bad packet is moved by a rename that refuses to replace anything, so
// two bad packets never share a name and nothing in the directory is lost;
// only across file systems does the move fall back to a copy.
#include "bases/pkt/bad_packet.h"

#include <cerrno>
#include <cstdio>

#include "bases/pkt/pkt_format.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "message/message.h"
#include "platform/file_ops.h"

namespace {

// Fresh names are tried until one is free; each try takes a new serial,
// so this many failures mean the directory cannot take the file at all.
constexpr int kNameTries = 1000;

std::string FreshName(uint32_t serial) {
  char name[16];
  snprintf(name, sizeof name, "%08x", static_cast<unsigned>(serial));
  return std::string(name) + pktfmt::kPacketSuffix;
}

// Moves the file under the first free name in the directory; 0 with the
// destination in *dest, or errno (*dest holds the last name tried).
int MoveToFreshName(platform::FileSystem& fs, const std::string& path,
                    const std::string& dir, std::string* dest) {
  const std::string base = WithSlash(dir.c_str());
  int err = EEXIST;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const std::string name = FreshName(NextSerial());
    *dest = base + name;
    // Free in every case, so a tosser that folds case sees two files.
    if (!platform::FindCaseBlind(fs, StripSlash(base.c_str()), name).empty()) continue;
    err = fs.RenameNoReplace(path, *dest);
    if (err == EXDEV) {
      // Another file system: a crash-safe copy, then the original goes.
      if (platform::PathExists(fs, *dest)) continue;
      return FileMove(dest->c_str(), path.c_str(), fs) ? 0 : EIO;
    }
    if (err != EEXIST) return err;
  }
  return err;
}

}  // namespace

int BadPacket(const std::string& path, const BadPacketsPolicy& policy,
              platform::FileSystem& fs) {
  CrashCheckpoint = 640;
  switch (policy.treatment) {
    case kBadExit:
      return 0;
    case kBadSkip:
      TheLog.SetMsgLevel(100) << "   PKT '" << path << "' skipped.\n";
      return 0;
    case kBadDelete:
      if (fs.Remove(path) != 0) {
        TheLog.SetMsgLevel(100) << "   Can't remove PKT '" << path << "'.\n";
        return -1;
      }
      TheLog.SetMsgLevel(100) << "   PKT '" << path << "' removed.\n";
      return 0;
    case kBadMove: {
      std::string dest;
      if (MoveToFreshName(fs, path, policy.dir, &dest) != 0) {
        TheLog.SetMsgLevel(100) << "   Can't move PKT '" << path << "' to '" << dest
                                << "'.\n";
        return -1;
      }
      fs.SyncDirectory(platform::DirectoryOf(dest));
      TheLog.SetMsgLevel(100) << "   PKT '" << path << "' moved to '" << dest << "'.\n";
      return 0;
    }
  }
  return 0;
}
