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

/// True when no semaphore is configured or it was taken.
bool TakeSemaphore();
/// Removes the semaphore file when one is configured.
void ReleaseSemaphore();

#endif  // MOLVEX_PROCESS_SEMAPHORE_H_
