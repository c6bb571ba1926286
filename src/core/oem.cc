// Molvex: netmail tracker and router for FidoNet-technology networks.
// Upper-casing a whole string through the CP866 table, and the case-blind
// comparisons.
#include "core/oem.h"

void OemUpper(char* s) {
  if (!s) return;
  for (; *s; ++s)
    *s = static_cast<char>(oem_detail::kUpper[static_cast<unsigned char>(*s)]);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (OemUpperChar(static_cast<unsigned char>(a[i])) !=
        OemUpperChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}
