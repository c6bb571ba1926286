// Molvex: netmail tracker and router for FidoNet-technology networks.
// Text is 8-bit in the OEM code page (CP866). Upper-casing covers Latin and
// Cyrillic letters by our own table; it never depends on the host locale.
// Also the case-blind comparisons: CP866 for message text and names,
// ASCII for keywords and file names.
#ifndef MOLVEX_CORE_OEM_H_
#define MOLVEX_CORE_OEM_H_

#include <array>
#include <string_view>

namespace oem_detail {

constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  // а..п (0xA0-0xAF) -> А..П (0x80-0x8F)
  for (int c = 0xA0; c <= 0xAF; ++c) t[c] = static_cast<unsigned char>(c - 0x20);
  // р..я (0xE0-0xEF) -> Р..Я (0x90-0x9F)
  for (int c = 0xE0; c <= 0xEF; ++c) t[c] = static_cast<unsigned char>(c - 0x50);
  // ё -> Ё, є -> Є, ї -> Ї, ў -> Ў
  t[0xF1] = 0xF0;
  t[0xF3] = 0xF2;
  t[0xF5] = 0xF4;
  t[0xF7] = 0xF6;
  return t;
}

inline constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

}  // namespace oem_detail

/// Upper-cases one CP866 character. Inline: the masks fold every character
/// of the fields they compare.
inline unsigned char OemUpperChar(unsigned char c) { return oem_detail::kUpper[c]; }
/// Upper-cases a terminated CP866 string in place; null is ignored.
void OemUpper(char* s);

/// Equal when upper-cased through the CP866 table (Latin and Cyrillic).
bool EqualsNoCase(std::string_view a, std::string_view b);

/// Lower-cases an ASCII letter; every other byte stays.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
/// Equal when ASCII letters are lower-cased (keywords, file names).
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

#endif  // MOLVEX_CORE_OEM_H_
