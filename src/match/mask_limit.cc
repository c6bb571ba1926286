// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/mask_limit.h"

#include "core/log.h"

void PrintLimit(int32_t limit) {
  if (limit == kLimitAny) {
    TheLog << "*";
    return;
  }
  if (limit & kLimitBelow) TheLog << "!";
  TheLog << static_cast<int>(limit & 0xFFFF);
}
