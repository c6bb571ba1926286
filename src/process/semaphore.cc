// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/semaphore.h"

#include "config/settings.h"
#include "core/log.h"
#include "platform/files.h"

int64_t LastRunTime = 0;

bool ReadLastRunTime(const char* path) {
  if (!platform::PathExists(path)) {
    LastRunTime = 0;
    return true;
  }
  platform::FileStat st;
  if (platform::StatPath(path, &st) != 0) {
    TheLog.SetMsgLevel(100) << "Unable to get time from file '" << path
                            << "\"\n";
    return false;
  }
  LastRunTime = st.mtime;
  return true;
}

bool TakeSemaphore() {
  if (SemaphoreFileName.empty()) return true;
  TheLog.SetMsgLevel(100) << "The semaphore is not available yet.\n";
  return false;
}

void ReleaseSemaphore() {
  if (!SemaphoreFileName.empty())
    platform::RemoveFile(SemaphoreFileName.c_str());
}
