// Molvex: netmail tracker and router for FidoNet-technology networks.
// The fuzz targets' console: the log flushes every piece it writes, and a
// target that reports a bad input does so on every execution, so a console
// on /dev/null costs a system call per piece. This one swallows the bytes
// in the process.
#ifndef MOLVEX_FUZZ_QUIET_LOG_H_
#define MOLVEX_FUZZ_QUIET_LOG_H_

#include <stdio.h>
#include <sys/types.h>

#include "core/log.h"

inline ssize_t SwallowBytes(void*, const char*, size_t size) {
  return static_cast<ssize_t>(size);
}

/// Sends the log's console output nowhere; call once, from
/// LLVMFuzzerInitialize. The log file stays closed in a fuzz target.
inline void QuietLog() {
  static FILE* sink = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, SwallowBytes, nullptr, nullptr});
  TheLog.SetConsole(sink);
}

#endif  // MOLVEX_FUZZ_QUIET_LOG_H_
