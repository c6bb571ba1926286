// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/wild_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the wildcard matchers against plain text: a table of cases for WildMatch, case-sensitive,
// covering stars, '?', bracket classes with ranges, '!' negation and a leading ']', backslash
// escapes, and the '$' and '#' classes. Further tests show that WildMatchNoCase folds both sides,
// including CP866 letters, while WildMatchUpperText upper-cases only the text. The last test
// checks that a miss with many stars still ends.
struct Case {
  const char* text;
  const char* pattern;
  bool match;
};

TEST(WildMatchTest, Table) {
  const Case cases[] = {
      {"", "*", true},
      {"anything", "*", true},
      {"", "?", false},
      {"a", "?", true},
      {"dx", "[!a-c]x", true},
      {"bx", "[!a-c]x", false},
      {"]", "[]a]", true},
      {"a", "[]a]", true},
      {"b", "[]a]", false},
      {"-", "[-a]", true},
      {"a*", "a\\*", true},
      {"ab", "a\\*", false},
      {" ", "$", false},
      {"\xA0", "$", false},
      {"x", "$", true},
      {"5", "#", true},
      {"x", "#", false},
      {"1.MSG", "*.MSG", true},
      {"1.MSG", "*.msg", false},
      {"abc", "a*c", true},
      {"abc", "a*b", false},
      {"abc", "a**c", true},
      {"abc", "abc*", true},
      {"ab", "abc", false},
      {"abcd", "abc", false},
      {"nodelist.123", "nodelist.###", true},
      {"abc", "[a-c][a-c][a-c]", true},
  };
  // Each failing row prints its text and pattern, so it can be found in the table.
  for (const Case& c : cases)
    EXPECT_EQ(c.match, WildMatch(c.text, c.pattern))
        << "'" << c.text << "' vs '" << c.pattern << "'";
}

TEST(WildMatchTest, NoCaseCoversCyrillicAndLongInputs) {
  EXPECT_TRUE(WildMatchNoCase("C:\\MAIL\\1.MSG", "c:\\mail\\*.msg"));
  // CP866: "привет" against "ПРИВЕТ", with the letter yo.
  EXPECT_TRUE(WildMatchNoCase("\xAF\xE0\xA8\xA2\xA5\xE2\xF1", "\x8F\x90\x88\x82\x85\x92\xF0"));
  // 5003 characters: the leading star must carry the match past thousands of positions to the
  // tail.
  std::string long_text(5000, 'a');
  long_text += "END";
  EXPECT_TRUE(WildMatchNoCase(long_text.c_str(), "*end"));
  EXPECT_FALSE(WildMatchNoCase(long_text.c_str(), "*enx"));
}

TEST(WildMatchTest, UpperTextFoldsOnlyTheText) {
  EXPECT_TRUE(WildMatchUpperText("Hello.zip", "HEL*.ZIP"));
  EXPECT_TRUE(WildMatchUpperText("b", "[A-C]"));
  EXPECT_TRUE(WildMatchUpperText("\xAF\xE0\xA8", "\x8F\x90\x88"));
  // The pattern is taken as given: a lower-case letter in it never
  // matches, as the text is upper-cased.
  EXPECT_FALSE(WildMatchUpperText("hello", "hello"));
  EXPECT_TRUE(WildMatchUpperText("anything", "*"));
}

TEST(WildMatchTest, ManyStarsOnAMissStayFast) {
  std::string text(200, 'a');
  // There are ten stars and 200 letters but no 'b'. A matcher that retried every split of the text
  // among the stars would not finish in test time.
  EXPECT_FALSE(WildMatch(text.c_str(), "*a*a*a*a*a*a*a*a*a*a*b"));
}

}  // namespace
