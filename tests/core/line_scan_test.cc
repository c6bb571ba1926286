// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/line_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

const char* NaiveBreak(const char* p, const char* end) {
  while (p < end && *p != '\r' && *p != '\n' && *p != '\0') ++p;
  return p;
}

// Texts of every length around the block sizes, from an alphabet where the
// bytes looked for are frequent, rare or absent.
std::string RandomText(std::mt19937& rng, size_t length, const std::string& alphabet) {
  std::string s(length, ' ');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

TEST(LineScanTest, AgreesWithAPlainLoop) {
  std::mt19937 rng(7);
  const std::string alphabets[] = {"ab\r", "abcdefghijklmnopqrstuvwxyz\r\n",
                                   std::string("abcdefghij\r\n\0", 13), "xyz"};
  for (const std::string& alphabet : alphabets) {
    for (size_t length = 0; length < 300; ++length) {
      // Copied to a buffer of exactly that size, so reading past the end
      // shows under the address sanitizer.
      std::string text = RandomText(rng, length, alphabet);
      std::unique_ptr<char[]> buffer(new char[length ? length : 1]);
      memcpy(buffer.get(), text.data(), length);
      const char* begin = buffer.get();
      const char* end = begin + length;
      for (const char* p = begin; p <= end; p += 1 + rng() % 7)
        ASSERT_EQ(NaiveBreak(p, end) - begin, FindLineBreak(p, end) - begin)
            << length << " from " << (p - begin);

      CrScanner scanner(begin, end);
      for (const char* p = begin; p <= end;) {
        const char* expected = p;
        while (expected < end && *expected != '\r') ++expected;
        ASSERT_EQ(expected - begin, scanner.Next(p) - begin) << length;
        p = expected + 1 + rng() % 3;  // also from past the CR, as lines skip
      }
      for (size_t at = 0; at + 64 <= length; at += 9) {
        ASSERT_EQ(CrMaskPortable(begin + at, 64), CrMask64(begin + at));
      }
    }
  }
}

}  // namespace
