// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/shell_quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_utils.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace {

// Hostile values: every metacharacter of the shell, alone and in the forms
// that close a quote of the command text and open a command of their own.
// "D" stands for the scratch directory, so that an injected command would
// leave a file there.
const std::vector<std::string> kHostile = {
    "it's \"quoted\"",
    "a; touch D/semicolon",
    "a & touch D/amp &",
    "a | touch D/pipe",
    "a && touch D/and || touch D/or",
    "$(touch D/subst)",
    "`touch D/backquote`",
    "line\ntouch D/newline\n",
    "x\r\ntouch D/crlf",
    "'; touch D/single; '",
    "\"; touch D/double; \"",
    "\\'; touch D/backslash #",
    "\\",
    "'",
    "\"",
    "",
    "> D/redirect < /dev/null 2>&1",
    "$HOME ~ * ? [a] {a,b} ${PATH} $((1+1)) !!",
    "$'\\x27'; touch D/ansi",
    ") ; touch D/paren ; (",
    "\\`touch D/escbq\\`",
    "'\"`$\\\n#;&|<>(){}[]*?~!= \t",
};

// Runs a command line in the shell `shell` and returns the arguments that
// its `printf '%s\000'` wrote, one per entry.
std::vector<std::string> Arguments(const TempDir& dir, const std::string& shell,
                                   const std::string& line) {
  std::string out = dir.File("args");
  std::string command = shell + " -c " + ShellQuote(line) + " > " + ShellQuote(out);
  EXPECT_EQ(0, RunCommand(command.c_str())) << line;
  std::string text = dir.Read("args");
  platform::RemoveFile(out.c_str());
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\0') continue;
    args.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return args;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The command text with each "@V" replaced through the quoter by `value`.
std::string Build(const std::string& command, const std::string& value) {
  ShellQuoter quoter;
  std::string out;
  for (size_t i = 0; i < command.size(); ++i) {
    if (command.compare(i, 2, "@V") == 0) {
      quoter.AppendValue(value, &out);
      ++i;
    } else {
      quoter.AppendCommandChar(command[i], &out);
    }
  }
  return out;
}

std::vector<std::string> Shells() {
  std::vector<std::string> shells = {"/bin/sh"};
  if (platform::PathExists("/bin/bash")) shells.push_back("/bin/bash");
  return shells;
}

TEST(ShellQuoteTest, QuotesEveryByteLiterally) {
  EXPECT_EQ("''", ShellQuote(""));
  EXPECT_EQ("'a b'", ShellQuote("a b"));
  EXPECT_EQ("'it'\\''s'", ShellQuote("it's"));
  EXPECT_EQ("'ab'", ShellQuote(std::string("a\0b", 3)));
}

// Each row: the command text (with @V for the value) and the arguments it
// must give, where V stands for the value.
struct ContextCase {
  const char* command;
  std::vector<std::string> expected;
};

TEST(ShellQuoteTest, HostileValuesStayOneArgumentInEveryQuotingContext) {
  const ContextCase kCases[] = {
      {"printf '%s\\000' @V", {"V"}},
      {"printf '%s\\000' pre@Vpost", {"preVpost"}},
      {"printf '%s\\000' @V@V", {"VV"}},
      {"printf '%s\\000' 'in single @V quotes'", {"in single V quotes"}},
      {"printf '%s\\000' \"in double @V quotes\"", {"in double V quotes"}},
      {"printf '%s\\000' \"$(printf '%s' @V)\"", {"V"}},
      {"printf '%s\\000' \"$(printf '%s' \"@V\")\"", {"V"}},
      {"printf '%s\\000' \"`printf '%s' @V`\"", {"V"}},
      {"x=`printf '%s' \"@V\"`; printf '%s\\000' \"$x\"", {"V"}},
      {"x=`printf '%s' '@V'`; printf '%s\\000' \"$x\"", {"V"}},
      {"(printf '%s\\000' @V)", {"V"}},
      {"printf '%s\\000' \\@V", {"V"}},
      {"printf '%s\\000' \"\\@V\"", {"V"}},
      {"printf '%s\\000' end # comment @V", {"end"}},
      {"printf '%s\\000' it\\'s @V", {"it's", "V"}},
  };
  TempDir dir;
  for (const std::string& shell : Shells()) {
    for (const ContextCase& c : kCases) {
      // One shell run per context: each value's command line, then a
      // marker argument.
      std::string script;
      std::vector<std::vector<std::string>> expected;
      for (const std::string& raw : kHostile) {
        std::string value = Replace(raw, "D/", dir.path() + "/");
        // The command substitutions of the table drop trailing line feeds,
        // as they do for any output.
        bool subst = std::string(c.command).find("printf '%s' ") != std::string::npos;
        std::string expectedValue = value;
        if (subst)
          while (!expectedValue.empty() && expectedValue.back() == '\n')
            expectedValue.pop_back();
        std::vector<std::string> args;
        for (const std::string& e : c.expected)
          args.push_back(Replace(e, "V", expectedValue));
        expected.push_back(args);
        script += Build(c.command, value) + "\nprintf '%s\\000' =END=\n";
      }
      std::vector<std::vector<std::string>> got(1);
      for (const std::string& a : Arguments(dir, shell, script)) {
        if (a == "=END=")
          got.emplace_back();
        else
          got.back().push_back(a);
      }
      got.pop_back();
      ASSERT_EQ(expected.size(), got.size()) << shell << ": " << c.command << "\n" << script;
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], got[i]) << shell << ": " << c.command << " with ["
                                       << kHostile[i] << "]";
    }
    std::vector<std::string> names;
    platform::ListDirectory(dir.path().c_str(), &names);
    EXPECT_TRUE(names.empty()) << shell << " ran an injected command: " << names[0];
  }
}

TEST(ShellQuoteTest, DollarBeforeValueOpensNoEscapeQuotes) {
  // "$'" would let bash read \' as a quote inside the value.
  TempDir dir;
  std::string value = "a\\'; touch " + dir.path() + "/ansi; '";
  for (const std::string& shell : Shells()) {
    std::vector<std::string> args =
        Arguments(dir, shell, Build("printf '%s\\000' $@V", value));
    ASSERT_EQ(1u, args.size()) << shell;
    // dash keeps the "$", bash drops it with the empty $'' word.
    EXPECT_TRUE(args[0] == value || args[0] == "$" + value) << shell << args[0];
    EXPECT_FALSE(dir.Exists("ansi")) << shell;
  }
}

}  // namespace
