// Molvex: netmail tracker and router for FidoNet-technology networks.
// POSIX-style option scanning: grouped options, attached or separate
// arguments, scanning stops at the first non-option or after "--"; long
// options ("--check") are whole arguments without values.
#ifndef MOLVEX_APP_GETOPT_H_
#define MOLVEX_APP_GETOPT_H_

#include <cstdio>

/// One long option and what GetOpt answers for it.
struct LongOption {
  const char* name;  // without the leading "--"
  int code;
};

struct GetOptState {
  int index = 1;       // argument being scanned
  int charIndex = 1;   // character within it
  const char* arg = nullptr;  // argument of the last option
  FILE* err = stderr;  // where complaints go
  /// Set by an argument that is no option, or lacks its value; '?' was
  /// answered for it ("-?" answers '?' without setting it).
  bool failed = false;
};

/// The next option character (or a long option's code), '?' on an error
/// (after the complaint), -1 at the end. `longOptions` ends with a null
/// name; null for none.
int GetOpt(int argc, char* const argv[], const char* options, GetOptState* st,
           const LongOption* longOptions = nullptr);

#endif  // MOLVEX_APP_GETOPT_H_
