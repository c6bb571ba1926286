// Molvex: netmail tracker and router for FidoNet-technology networks.
// Upper-casing a whole string through the CP866 table.
#include "core/oem.h"

void OemUpper(char* s) {
  if (!s) return;
  for (; *s; ++s)
    *s = static_cast<char>(oem_detail::kUpper[static_cast<unsigned char>(*s)]);
}
