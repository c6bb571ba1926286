// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/text_match.h"

#include <gtest/gtest.h>

namespace {

TEST(TextMatchTest, Table) {
  const struct {
    const char* field;  // null: the message lacks the field
    const char* pattern;
    bool match;
  } rows[] = {
      {nullptr, "*", true},
      {nullptr, "", false},
      {nullptr, "!x", false},
      {"", "*", true},
      {"anything", "!*", false},
      {"", "!*", false},
      {"Hello", "hel*", true},
      {"Hello", "HELLO", true},
      {"Hello", "hell", false},
      {"Hello", "!hel*", false},
      {"Goodbye", "!hel*", true},
      // A Cyrillic subject in lower case, the same word in upper case.
      {"\xAF\xE0\xA8\xA2\xA5\xE2", "\x8F\x90\x88\x82\x85\x92", true},
      {"\x8F\x90\x88\x82\x85\x92", "\xAF\xE0\xA8*", true},
      // "~" searches anywhere; "!~" excludes.
      {"this is a test", "~TEST", true},
      {"this is a tes", "~TEST", false},
      {"this is a test", "!~TEST", false},
      {"no such word", "!~TEST", true},
      {"say !x now", "~!X", true},
      {"say x now", "~!X", false},
      {"abc", "~", true},
      {"ttest", "~test", true},  // a partial match must not hide a later one
      {"te", "~test", false},
      // Wildcards over the upper-cased text.
      {"file.zip", "*.ZIP", true},
      {"a1", "A#", true},
      {"ab", "A#", false},
      {"b", "[a-c]", true},
      {"B", "[a-c]", true},
      {"d", "[!a-c]", true},
      {"a*b", "a\\*b", true},
      {"axb", "a\\*b", false},
      {"x", "?", true},
      {"", "?", false},
      // The first character alone may decide, folded as the rest is;
      // patterns led by a wildcard character never are decided so.
      {"", "hel*", false},
      {"", "!hel*", true},
      {"xHello", "hel*", false},
      {"hELLO", "Hel*", true},
      {"\xAF\xE0", "\x8F\x91*", false},
      {"\xAF\xE0", "!\x8F\x91*", true},
      {"\xAF\xE0\xA8", "\x8F\x90\x88", true},
      {"7up", "#UP", true},
      {"xup", "$UP", true},
      {"cup", "[a-c]UP", true},
      {"*up", "\\*UP", true},
      {"\\up", "\\UP", true},
      {"cup", "?UP", true},
      {"cup", "*UP", true},
      {"ab", "!A#", true},
      {"a1", "!A#", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.match, TextMatch(r.field, r.pattern))
        << (r.field ? r.field : "(missing)") << " ~ " << r.pattern;
    TextPattern prepared(r.pattern);
    EXPECT_EQ(r.match, TextMatch(r.field, prepared)) << r.pattern;
  }
}

TEST(TextMatchTest, PatternKeepsItsTextAsWritten) {
  TextPattern p("!~Re:");
  EXPECT_EQ("!~Re:", p.text());
  EXPECT_FALSE(p.MatchesAll());
  EXPECT_TRUE(TextPattern("*").MatchesAll());
  EXPECT_TRUE(TextPattern().MatchesAll());
}

}  // namespace
