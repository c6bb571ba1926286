// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/checkpoint.h"

volatile int32_t CrashCheckpoint = 0;
