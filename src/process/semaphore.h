// Molvex: netmail tracker and router for FidoNet-technology networks.
// The semaphore file that keeps two runs apart, and the timestamp file.
#ifndef MOLVEX_PROCESS_SEMAPHORE_H_
#define MOLVEX_PROCESS_SEMAPHORE_H_

#include <cstdint>

/// The start time of the previous run (timestamp file); 0 when unknown.
extern int64_t LastRunTime;

/// Sets LastRunTime to the file's modification time, 0 when the file does
/// not exist. False after logging why the time could not be read.
bool ReadLastRunTime(const char* path);

/// True when no semaphore is configured or this run now holds it: the file
/// is created exclusively; while another holder's file exists the run waits
/// one second at a time, up to the `Semaphore:` timeout (0: for as long as
/// it exists), then takes the file over. False after logging why.
bool TakeSemaphore();
/// Removes the semaphore file when this run made it; another instance's
/// file is never touched.
void ReleaseSemaphore();

#endif  // MOLVEX_PROCESS_SEMAPHORE_H_
