// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/area_status.h"

std::string AreaStatus::ToString() const {
  if (ok()) return "ok";
  return detail_ + " (code " + std::to_string(static_cast<unsigned>(code_)) +
         ", errno " + std::to_string(sys_errno_) + ")";
}
