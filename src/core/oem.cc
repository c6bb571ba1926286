// Molvex: netmail tracker and router for FidoNet-technology networks.
// CP866 upper-casing table, built once at compile time.
#include "core/oem.h"

#include <array>

namespace {

constexpr std::array<unsigned char, 256> MakeTable() {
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

constexpr std::array<unsigned char, 256> kUpper = MakeTable();

}  // namespace

unsigned char OemUpperChar(unsigned char c) { return kUpper[c]; }

void OemUpper(char* s) {
  if (!s) return;
  for (; *s; ++s)
    *s = static_cast<char>(kUpper[static_cast<unsigned char>(*s)]);
}
