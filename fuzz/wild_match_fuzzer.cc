// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the wildcard matcher and the mask text comparison: the input is
// split at its first NUL into a text and a pattern.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/oem.h"
#include "core/wild_match.h"
#include "match/text_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t nul = in.find('\0');
  std::string text = in.substr(0, nul);
  std::string pattern = nul == std::string::npos ? "" : in.substr(nul + 1);
  pattern = pattern.substr(0, pattern.find('\0'));
  WildMatch(text.c_str(), pattern.c_str());
  WildMatchNoCase(text.c_str(), pattern.c_str());
  TextMatch(text.c_str(), pattern.c_str());
  std::string upper = pattern;
  OemUpper(upper.data());
  WildMatchUpperText(text.c_str(), upper.c_str());
  return 0;
}
