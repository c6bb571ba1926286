// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helpers: a time zone in force for one scope, and local wall-clock
// times.
#ifndef MOLVEX_TESTS_SUPPORT_SCOPED_ENV_H_
#define MOLVEX_TESTS_SUPPORT_SCOPED_ENV_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/log_capture.h"

/// Sets TZ (a zone name when /usr/share/zoneinfo has it, else the POSIX
/// rule given) until the end of the scope.
class ScopedTz {
 public:
  ScopedTz(const char* zone, const char* posixRule);
  ~ScopedTz();
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  bool had_;
  std::string old_;
};

/// Local wall-clock time to seconds since 1970 (DST decided by the rules).
int64_t LocalSeconds(int year, int month, int day, int hour, int minute,
                     int second);

#endif  // MOLVEX_TESTS_SUPPORT_SCOPED_ENV_H_
