// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/str.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The error text a call answered; "" for success.
std::string ErrorOf(const char* e) { return e ? e : ""; }

// This helper fails the test if Substr reports an error, and returns the extracted Str.
Str Sub(const Str& s, uint32_t start, uint32_t count) {
  Str out;
  EXPECT_EQ("", ErrorOf(s.Substr(start, count, &out)));
  return out;
}

// Capacity is the smallest 512·k + 1 that holds the characters plus the terminator. 511 characters
// fit in 513 bytes, but 513 characters need 1025.
TEST(StrTest, BlocksGrowAndShrinkInStepsOf512) {
  Str s;
  EXPECT_EQ(513u, s.Capacity());
  for (int i = 0; i < 511; ++i) s += "x";
  EXPECT_EQ(513u, s.Capacity());
  s += "xx";
  EXPECT_EQ(513u, s.Length());
  EXPECT_EQ(1025u, s.Capacity());

  // 1023 characters that sit in a 1537-byte block move to a fresh block of
  // the same size when an empty Str is appended, and keep every character.
  Str big;
  for (int i = 0; i < 1100; ++i) big += 'a';
  // Positions are 1-based and a count of 0 removes to the end, so this keeps the first 1023
  // characters.
  ASSERT_EQ(nullptr, big.Remove(1024, 0));
  ASSERT_EQ(1023u, big.Length());
  // Growth to 1100 characters gave 1537 bytes. Cutting to 1023 does not shrink the block, though
  // 1025 bytes would hold them.
  ASSERT_EQ(1537u, big.Capacity());
  big += Str();
  EXPECT_EQ(1537u, big.Capacity());
  EXPECT_EQ(std::string(1023, 'a'), big.c_str());

  // A need far below the block gives memory back.
  Str shrink;
  for (int i = 0; i < 2000; ++i) shrink += 'b';
  // 2000 characters occupy 2049 bytes. Keeping only 9 is far below that, so the block drops to
  // 513.
  ASSERT_EQ(nullptr, shrink.Remove(10, 0));
  EXPECT_EQ(513u, shrink.Capacity());
  EXPECT_STREQ("bbbbbbbbb", shrink.c_str());
}

TEST(StrTest, AppendsNumbersAndText) {
  Str s;
  s += static_cast<int32_t>(INT32_MIN);
  EXPECT_STREQ("-2147483648", s.c_str());
  Str z;
  z += static_cast<int32_t>(0);
  z += static_cast<uint32_t>(4294967295u);
  // The two appends concatenate "0" and "4294967295" with no separator.
  EXPECT_STREQ("04294967295", z.c_str());
  Str t("ab");
  // Appending a null pointer or an empty string adds nothing.
  t += static_cast<const char*>(nullptr);
  t += "";
  t += 'c';
  t += t;  // appending itself must not read freed memory
  EXPECT_STREQ("abcabc", t.c_str());
  EXPECT_TRUE(Str(nullptr).Empty());
}

TEST(StrTest, SubstrRemoveAndErrors) {
  Str abc("abc");
  // Substr uses the same 1-based start and count-0-to-end rule, so start 1 with count 0 copies the
  // whole string.
  EXPECT_STREQ("abc", Sub(abc, 1, 0).c_str());
  EXPECT_STREQ("c", Sub(abc, 3, 1).c_str());
  Str out("kept");
  // The start must lie within 1 to the length, and start plus count minus one must not pass the
  // end; "abc" from 2 with count 3 would reach position 4. On any error the output keeps its old
  // value.
  EXPECT_EQ("Diapason out of range", ErrorOf(Str("abc").Substr(4, 0, &out)));
  EXPECT_EQ("Diapason out of range", ErrorOf(Str("abc").Substr(2, 3, &out)));
  EXPECT_EQ("Diapason out of range", ErrorOf(Str("abc").Substr(0, 1, &out)));
  EXPECT_EQ("Diapason out of range", ErrorOf(Str().Substr(1, 0, &out)));
  EXPECT_STREQ("kept", out.c_str());

  Str s("abcdef");
  EXPECT_EQ("", ErrorOf(s.Remove(2, 2)));
  EXPECT_STREQ("adef", s.c_str());
  Str s2("abcdef");
  EXPECT_EQ("", ErrorOf(s2.Remove(3, 0)));
  EXPECT_STREQ("ab", s2.c_str());
  // Position 3 is past the end of "ab", so the call fails and the string is left unchanged.
  EXPECT_EQ("Diapason out of range", ErrorOf(s2.Remove(3, 1)));
  EXPECT_STREQ("ab", s2.c_str());

  char c = 'x';
  // At is 1-based. Index 0 and a past-the-end index give different errors and leave c unchanged.
  EXPECT_EQ("Index is 0", ErrorOf(Str("a").At(0, &c)));
  EXPECT_EQ("Index out of range", ErrorOf(Str("a").At(2, &c)));
  EXPECT_EQ('x', c);
  EXPECT_EQ("", ErrorOf(Str("a").At(1, &c)));
  EXPECT_EQ('a', c);
  Str cleared;
  cleared.Clear();
  // After Clear, CheckedAt reports "Str is NULL" rather than an index error.
  EXPECT_EQ("Str is NULL", ErrorOf(cleared.CheckedAt(1, &c)));
}

TEST(StrTest, FindTrimCompareAssign) {
  Str s("hello world");
  // Find returns a 1-based position, so 0 means not found, also for a null pattern.
  EXPECT_EQ(7u, s.Find("world"));
  EXPECT_EQ(0u, s.Find("xyz"));
  EXPECT_EQ(0u, s.Find(nullptr));

  Str t("  -x- ");
  // Trim strips any of the given characters from both ends, and a null set changes nothing.
  t.Trim(" -");
  EXPECT_STREQ("x", t.c_str());
  t.Trim(nullptr);
  EXPECT_STREQ("x", t.c_str());

  EXPECT_TRUE(Str("a") == "a");
  EXPECT_TRUE("a" == Str("a"));
  // A Str never equals a null pointer.
  EXPECT_FALSE(Str("a") == static_cast<const char*>(nullptr));
  EXPECT_FALSE(Str("a") == Str("ab"));

  Str a("abc");
  // Self-assignment must keep the content.
  a = a;
  EXPECT_STREQ("abc", a.c_str());
  a = 'z';
  EXPECT_STREQ("z", a.c_str());
  a = static_cast<const char*>(nullptr);
  EXPECT_TRUE(a.Empty());
  Str u("abc");
  u.ToUpper();
  EXPECT_STREQ("ABC", u.c_str());
}

}  // namespace
