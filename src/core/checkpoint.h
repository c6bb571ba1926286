// Molvex: netmail tracker and router for FidoNet-technology networks.
// The number of the last step worth locating; printed by the crash report.
// Each module keeps to its own range of numbers.
#ifndef MOLVEX_CORE_CHECKPOINT_H_
#define MOLVEX_CORE_CHECKPOINT_H_

#include <cstdint>

/// Global on purpose: the crash handler reads it from a signal, where
/// nothing handed down can reach.
extern volatile int32_t CrashCheckpoint;

#endif  // MOLVEX_CORE_CHECKPOINT_H_
