// Molvex: netmail tracker and router for FidoNet-technology networks.
// POSIX-style option scanning: grouped options, attached or separate
// arguments, scanning stops at the first non-option or after "--".
#ifndef MOLVEX_APP_GETOPT_H_
#define MOLVEX_APP_GETOPT_H_

#include <cstdio>

struct GetOptState {
  int index = 1;       // argument being scanned
  int charIndex = 1;   // character within it
  const char* arg = nullptr;  // argument of the last option
  FILE* err = stderr;  // where complaints go
};

/// The next option character, '?' on an error (after the complaint), -1 at
/// the end.
int GetOpt(int argc, char* const argv[], const char* options, GetOptState* st);

#endif  // MOLVEX_APP_GETOPT_H_
