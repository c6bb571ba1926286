// Molvex: netmail tracker and router for FidoNet-technology networks.
// The semaphore file that keeps two runs apart, and the timestamp file.
#ifndef MOLVEX_PROCESS_SEMAPHORE_H_
#define MOLVEX_PROCESS_SEMAPHORE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_system.h"

/// The start time of the previous run: the timestamp file's modification
/// time into *time, 0 when the file does not exist. False after logging why
/// the time could not be read.
bool ReadLastRunTime(platform::FileSystem& fs, const char* path, int64_t* time);

/// True when no semaphore is configured (`path` empty) or this run now
/// holds it: the file is created exclusively; a file whose holder (the
/// process id in it) is not running on this host is taken over at once;
/// while another holder's file exists the run waits one second at a time,
/// up to `timeout` seconds (0: for as long as it exists), then takes the
/// file over. The wait ends early, with false, once `stopping` answers
/// true. False after logging why.
bool TakeSemaphore(platform::FileSystem& fs, const std::string& path, uint32_t timeout,
                   const std::function<bool()>& stopping = nullptr);
/// Removes the semaphore file when this run made it; another instance's
/// file is never touched. Safe in a signal handler's path: the file this
/// run holds is the one piece of state the crash handler must reach, so it
/// is kept here rather than handed down.
void ReleaseSemaphore();

#endif  // MOLVEX_PROCESS_SEMAPHORE_H_
