// Molvex: netmail tracker and router for FidoNet-technology networks.
// The walk over a subject's file names and the attach-size sum.
#include "process/attached_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "core/log.h"
#include "message/message.h"
#include "platform/files.h"

namespace {

// Adds one file's size to *total; false (logged) when it cannot be read.
bool AddFileSize(const char* name, uint64_t* total) {
  std::string path = AttachPath(name);
  FILE* f = platform::OpenFile(path.c_str(), "rb");
  if (!f) {
    int err = platform::LastErrno();
    if (err == ENOENT || err == ENOTDIR) return true;
    TheLog.SetMsgLevel(100) << "   Unable to open file: '" << path
                            << "', Errno: " << err << "\n";
    return false;
  }
  fclose(f);
  platform::FileStat st;
  int err = platform::StatPath(path.c_str(), &st);
  if (err == 0 && st.is_dir) err = EISDIR;
  if (err != 0) {
    TheLog.SetMsgLevel(100) << "   Unable to get size of file: '" << path
                            << "', Errno: " << err << "\n";
    return false;
  }
  *total += static_cast<uint64_t>(st.size);
  return true;
}

}  // namespace

std::string AttachPath(const char* name) {
  if (strpbrk(name, "\\/:") || FileInbound.empty()) return name;
  return FileInbound + name;
}

bool ForEachAttach(const std::function<bool(const char* name)>& fn,
                   const Message& msg) {
  std::string list(msg.subject, strnlen(msg.subject, sizeof msg.subject));
  size_t i = list.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  while (i < list.size()) {
    if (list[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = list.find(' ', i);
    if (end == std::string::npos) end = list.size();
    std::string word = list.substr(i, end - i);
    if (!fn(word.c_str())) return false;
    i = end;
  }
  return true;
}

uint32_t AttachSize(const Message& msg) {
  uint64_t total = 0;
  bool ok = ForEachAttach(
      [&total](const char* name) { return AddFileSize(name, &total); }, msg);
  if (!ok) return kAttachSizeUnknown;
  return total >= kAttachSizeUnknown ? kAttachSizeUnknown - 1
                                     : static_cast<uint32_t>(total);
}
