// Molvex: netmail tracker and router for FidoNet-technology networks.
// What a configuration statement acts on, and the values of the statements
// that choose one of a few words.
#ifndef MOLVEX_CONFIG_STATEMENT_TARGET_H_
#define MOLVEX_CONFIG_STATEMENT_TARGET_H_

struct RunConfig;
struct ScanDir;

/// The run configuration being filled and the block whose header was read
/// last (null before the first `ScanDir:`).
struct StatementTarget {
  RunConfig* config;
  ScanDir* block;
};

#endif  // MOLVEX_CONFIG_STATEMENT_TARGET_H_
