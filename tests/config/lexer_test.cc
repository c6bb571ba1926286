// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/lexer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The tokens of a text, one word each: keywords as spelled, N<value>,
// S<value>, EOL, BAD, FATAL, other characters as themselves.
std::string Tokens(const std::string& text) {
  Lexer lx("t.cfg", text);
  std::string out;
  for (int i = 0; i < 200; ++i) {
    int t = lx.Lex();
    if (t == TOK_END) break;
    if (!out.empty()) out += ' ';
    if (t == TOK_NUMBER)
      out += "N" + std::to_string(lx.NumberValue());
    else if (t == TOK_STRING)
      out += "S" + lx.StringValue();
    else if (t == TOK_EOL)
      out += "EOL";
    else if (t == TOK_BAD)
      out += "BAD";
    else if (t == TOK_FATAL)
      return out + "FATAL";
    else if (IsKeywordToken(t))
      out += TokenName(t);
    else
      out += static_cast<char>(t);
  }
  return out;
}

TEST(LexerTest, TokenStreams) {
  const struct {
    const char* text;
    const char* tokens;
  } rows[] = {
      {"", ""},
      {"\n\n", "EOL EOL"},
      {"LogLevel: 3\n", "LogLevel: N3 EOL"},
      {"LogLevel: 3", "LogLevel: N3 EOL"},  // no line end at the end
      {"lOGlEVEL:\t3", "LogLevel: N3 EOL"},
      {"mAsK: x", "Mask: x EOL"},
      // Whole words only, colon included.
      {"Mask : x", "M a s k : x EOL"},
      {"Mask:\"a\"", "M a s k : Sa EOL"},
      {"Flags", "F l a g s EOL"},
      {"LogLevel:3", "L o g L e v e l : N3 EOL"},
      // Keywords start where a token starts: after blanks, a character
      // token, a string or a comment; never after a number.
      {"*Mask: !Mask: x", "*Mask: ! Mask: x EOL"},
      {"12Mask: ", "N12 M a s k : EOL"},
      {"\"s\"Flag x", "Ss Flag x EOL"},
      {"(c)Flag x", "Flag x EOL"},
      // A parenthesised comment spans lines; a backslash ends the line.
      {"(a\nb) LogLevel: 3\n", "LogLevel: N3 EOL"},
      {"x \\ LogLevel: 3\ny", "x EOL y EOL"},
      {"(never closed\nLogLevel: 3\n", "FATAL"},
      // Strings: no escapes, may not span lines.
      {"\"a\\b\" \"\"", "Sa\\b S EOL"},
      {"\"open\nx", "BAD EOL x EOL"},
      // Characters with no meaning of their own, bytes above 127 included.
      {";#\xB0", "; # \xB0 EOL"},
      {"2:5020/9999.1", "N2 : N5020 / N9999 . N1 EOL"},
      // Numbers stop growing instead of wrapping.
      {"99999999999 4294967297", "N2147483647 N2147483647 EOL"},
      // Lines are cut at a NUL and at their last carriage return.
      {"a\r\nb\n", "a EOL b EOL"},
      {"a\rb\nc", "a EOL c EOL"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.tokens, Tokens(r.text)) << r.text;
  EXPECT_EQ("a EOL c EOL", Tokens(std::string("a\0b\nc", 5)));
}

TEST(LexerTest, PercentExpansion) {
  setenv("MOLVEX_LEX_VAR", "value", 1);
  setenv("ADD", "env wins", 1);
  const struct {
    const char* raw;
    const char* expanded;
  } rows[] = {
      {"<%MOLVEX_LEX_VAR%>", "<value>"},
      {"%molvex_lex_var%", ""},  // names are case-sensitive here
      {"%41%%42%", "AB"},
      {"%0D%", "\r"},
      {"a%20%b", "a b"},
      {"%141%", "A"},  // modulo 256
      {"%ADD%", "env wins"},
      {"100%%", "100%"},
      {"%NOT_SET_NOR_HEX%x", "x"},
      {"50%", "50%"},
      {"a%bc", "a%bc"},
      {"x%00%y", "x"},  // an inserted NUL ends the text
  };
  for (const auto& r : rows) {
    Lexer lx("t.cfg", std::string("\"") + r.raw + "\"");
    ASSERT_EQ(TOK_STRING, lx.Lex()) << r.raw;
    EXPECT_EQ(r.expanded, lx.StringValue()) << r.raw;
  }
  unsetenv("MOLVEX_LEX_VAR");
  unsetenv("ADD");
}

TEST(LexerTest, LinesAreReadWhole) {
  std::string text = std::string(5000, 'x') + "\r\nLogLevel: 1\n";
  Lexer lx("t.cfg", text);
  while (lx.Lex() != TOK_EOL) {
  }
  EXPECT_EQ(1, lx.LineNo());
  EXPECT_EQ(5000u, lx.Line().size());
  EXPECT_EQ(TOK_LOGLEVEL, lx.Lex());
  EXPECT_EQ(2, lx.LineNo());
  EXPECT_EQ("LogLevel: 1", lx.Line());
}

TEST(LexerTest, CommentNeverClosedIsFatalAtItsOpening) {
  Lexer lx("t.cfg", "LogLevel: 1\n  (open\nMask: * * * * * *\nAction: Delete\n");
  int t;
  while ((t = lx.Lex()) != TOK_FATAL && t != TOK_END) {
  }
  ASSERT_EQ(TOK_FATAL, t);
  EXPECT_STREQ("Comment is not closed: no ')' before the end of the file.", lx.FatalText());
  EXPECT_EQ(2, lx.LineNo());
  EXPECT_EQ("  (open", lx.Line());
  EXPECT_EQ(2, lx.Pos());
}

TEST(LexerTest, PositionIsAfterTheLastCharacterRead) {
  Lexer lx("t.cfg", "Origin: \"abc\"  x\n");
  EXPECT_EQ(TOK_ORIGIN, lx.Lex());
  EXPECT_EQ(7, lx.Pos());
  EXPECT_EQ(TOK_STRING, lx.Lex());
  EXPECT_EQ(13, lx.Pos());
  EXPECT_EQ('x', lx.Lex());
  EXPECT_EQ(16, lx.Pos());
  EXPECT_EQ(TOK_EOL, lx.Lex());
  EXPECT_EQ(16, lx.Pos());
  EXPECT_EQ("Origin: \"abc\"  x", lx.Line());
}

TEST(LexerTest, StringsOfOneLineMustFitTheBuffer) {
  // The raw text of a line always fits; only expansion can overflow.
  EXPECT_EQ("S" + std::string(4093, 'a') + " EOL",
            Tokens("\"" + std::string(4093, 'a') + "\""));
  setenv("MOLVEX_LEX_BIG", std::string(3000, 'b').c_str(), 1);
  EXPECT_EQ("S" + std::string(3000, 'b') + " EOL", Tokens("\"%MOLVEX_LEX_BIG%\""));
  EXPECT_EQ("S" + std::string(3000, 'b') + " FATAL",
            Tokens("\"%MOLVEX_LEX_BIG%\" \"%MOLVEX_LEX_BIG%\""));
  // Each line starts with an empty buffer.
  EXPECT_EQ("S" + std::string(3000, 'b') + " EOL S" + std::string(3000, 'b') + " EOL",
            Tokens("\"%MOLVEX_LEX_BIG%\"\n\"%MOLVEX_LEX_BIG%\""));
  Lexer lx("t.cfg", "\"%MOLVEX_LEX_BIG%%MOLVEX_LEX_BIG%\"");
  EXPECT_EQ(TOK_FATAL, lx.Lex());
  EXPECT_STREQ(Lexer::kStringTooLong, lx.FatalText());
  EXPECT_EQ(TOK_FATAL, lx.Lex());
  unsetenv("MOLVEX_LEX_BIG");
}

TEST(LexerTest, KeywordsOffAndSkipLine) {
  Lexer lx("t.cfg", "x Mask: y\nMask: z\n");
  EXPECT_EQ('x', lx.Lex());
  lx.SetKeywordsOff(true);
  EXPECT_EQ('M', lx.Lex());
  lx.SkipLine();
  EXPECT_EQ(TOK_EOL, lx.Lex());
  // Skipping a line turns keywords back on.
  EXPECT_EQ(TOK_MASK, lx.Lex());
}

TEST(LexerTest, KeywordTable) {
  EXPECT_EQ(103, kKeywordCount);
  for (int i = 0; i < kKeywordCount; ++i) {
    const Keyword& k = kKeywords[i];
    EXPECT_TRUE(IsKeywordToken(k.token)) << k.text;
    EXPECT_EQ(k.text, TokenName(k.token));
    Lexer lx("t.cfg", k.text);
    EXPECT_EQ(k.token, lx.Lex()) << k.text;
    for (int j = 0; j < i; ++j) EXPECT_NE(kKeywords[j].token, k.token) << k.text;
  }
}

}  // namespace
