// Molvex: netmail tracker and router for FidoNet-technology networks.
// The manual pages beside the code: molvex.cfg(5) names every keyword the
// configuration reader knows, every flag letter of a mask and every
// template variable, so the manual cannot fall behind the reader; both
// pages pass mandoc's lint, lexgrog and man without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/lexer.h"
#include "match/mask.h"
#include "platform/process.h"
#include "process/template.h"
#include "support/temp_dir.h"

namespace {

const std::string kDocDir = std::string(MOLVEX_SOURCE_DIR) + "/doc/";

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The page's source with roff's zero-width escape "\&" taken out: the page
// writes "LogFile\&:" so that the colon is not read as punctuation.
std::string Words(const std::string& source) {
  std::string out;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '&') {
      ++i;
      continue;
    }
    out += source[i];
  }
  return out;
}

// Characters that keywords are made of; any other ends a word.
bool KeywordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '*' ||
         c == '+' || c == '@';
}

// Whether `word` stands in `text` as a whole word, spelled as given.
bool MentionsWord(const std::string& text, const std::string& word) {
  for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
    const size_t end = p + word.size();
    if ((p == 0 || !KeywordChar(text[p - 1])) &&
        (end == text.size() || !KeywordChar(text[end])))
      return true;
  }
  return false;
}

// The lines of `source` from the `.Sh` heading `section` to the next one.
std::vector<std::string> SectionLines(const std::string& source, const std::string& section) {
  std::vector<std::string> lines;
  std::istringstream in(source);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".Sh ", 0) == 0) inside = line == ".Sh " + section;
    else if (inside) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  return tokens;
}

std::string Joined(const std::set<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

bool HaveTool(const std::string& name) {
  return platform::RunShell(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ManualWords, WholeWordsSpelledAsTheReaderSpellsThem) {
  struct Case {
    const char* text;
    const char* word;
    bool found;
  };
  const Case cases[] = {
      {".It Cm Mask: Ar from-name", "Mask:", true},
      {".Cm *Mask: , +Mask: ,", "Mask:", false},  // only inside other keywords
      {".It Cm CopyAttach Qq Ar directory", "Copy", false},
      {".It Cm Copy Qq Ar base", "Copy", true},
      {".It Cm copy", "Copy", false},  // another spelling
      {"write LogLevel:3", "LogLevel:", false},
      {".Cm @BeforeRoute", "@BeforeRoute", true},
      {".Ss Flags", "Flag", false},
      {"Flag", "Flag", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.found, MentionsWord(c.text, c.word)) << c.word << " in: " << c.text;
  EXPECT_EQ(".Cm LogFile: Qq Ar file", Words(".Cm LogFile\\&: Qq Ar file"));
}

TEST(Manual, ConfigurationPageNamesEveryKeywordOfTheReader) {
  const std::string page = Words(ReadFile(kDocDir + "molvex.cfg.5"));
  ASSERT_FALSE(page.empty());
  ASSERT_GT(kKeywordCount, 0);
  std::string missing;
  for (int i = 0; i < kKeywordCount; ++i)
    if (!MentionsWord(page, kKeywords[i].text)) missing += std::string(" ") + kKeywords[i].text;
  EXPECT_EQ("", missing) << "keywords that molvex.cfg(5) does not name";
}

TEST(Manual, ConfigurationPageListsEveryFlagLetterOfMasks) {
  // The letter tables hold one ".It Cm x Ta meaning" line per letter.
  std::set<std::string> listed;
  for (const std::string& line : SectionLines(ReadFile(kDocDir + "molvex.cfg.5"), "MASKS")) {
    std::vector<std::string> t = Tokens(line);
    if (t.size() >= 4 && t[0] == ".It" && t[1] == "Cm" && t[3] == "Ta") listed.insert(t[2]);
  }
  std::set<std::string> letters;
  for (int i = 0; i < Mask::kLetterCount; ++i) letters.insert(std::string(1, Mask::kLetters[i]));
  EXPECT_EQ(Joined(letters), Joined(listed));
}

TEST(Manual, ConfigurationPageListsEveryTemplateVariable) {
  // Each ".It Li @A , @B" line of TEMPLATES names variables.
  std::set<std::string> listed;
  for (const std::string& line : SectionLines(ReadFile(kDocDir + "molvex.cfg.5"), "TEMPLATES")) {
    std::vector<std::string> t = Tokens(line);
    if (t.size() < 3 || t[0] != ".It" || t[1] != "Li") continue;
    for (const std::string& word : t)
      if (word.size() > 1 && word[0] == '@') listed.insert(word.substr(1));
  }
  std::set<std::string> variables;
  for (std::string_view v : TemplateVariableNames()) variables.insert(std::string(v));
  EXPECT_EQ(variables.size(), TemplateVariableNames().size()) << "a name is listed twice";
  EXPECT_EQ(Joined(variables), Joined(listed));
}

// The literal blocks (.Bd -literal ... .Ed) of a list of lines, with
// roff's "\e" turned back into the backslash it prints.
std::vector<std::string> LiteralBlocks(const std::vector<std::string>& lines) {
  std::vector<std::string> blocks;
  bool inside = false;
  for (const std::string& line : lines) {
    if (line.rfind(".Bd -literal", 0) == 0) {
      inside = true;
      blocks.emplace_back();
    } else if (line == ".Ed") {
      inside = false;
    } else if (inside) {
      std::string text = line;
      for (size_t p = text.find("\\e"); p != std::string::npos; p = text.find("\\e", p + 1))
        text.replace(p, 2, "\\");
      blocks.back() += text + "\n";
    }
  }
  return blocks;
}

// The lines indented by four blanks that follow the heading `heading` of
// the README, unindented: its first example.
std::string ReadmeExample(const std::string& readme, const std::string& heading) {
  std::istringstream in(readme.substr(readme.find(heading)));
  std::string example;
  bool started = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("    ", 0) == 0) {
      started = true;
      example += line.substr(4) + "\n";
    } else if (started && !line.empty()) {
      break;
    } else if (started) {
      example += "\n";
    }
  }
  return example;
}

// Runs the program on `config` in a scratch node whose /var lies inside
// it, with the directories the examples name; the run must read the
// configuration and go through without an error.
void ExpectRuns(const std::string& config, const std::vector<std::pair<std::string, std::string>>& files,
                const std::string& what) {
  TempDir d;
  for (const char* dir : {"var/log/molvex", "var/spool/ftn/netmail", "var/spool/ftn/sysop",
                          "var/spool/ftn/points/1", "var/spool/ftn/outb"})
    ASSERT_EQ(0, platform::RunShell(("mkdir -p '" + d.File(dir) + "'").c_str()));
  std::string text = config;
  for (size_t p = text.find("\"/var/"); p != std::string::npos; p = text.find("\"/var/", p + 1))
    text.replace(p, 6, "\"" + d.path() + "/var/");
  d.Write("molvex.cfg", text);
  for (const auto& [name, content] : files) d.Write(name, content);
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "-c molvex.cfg");
  EXPECT_EQ(0, r.status) << what << ":\n" << text << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Error")) << what << ":\n" << text << r.out;
}

TEST(Manual, ExampleConfigurationsRun) {
  const std::vector<std::string> blocks =
      LiteralBlocks(SectionLines(Words(ReadFile(kDocDir + "molvex.cfg.5")), "EXAMPLES"));
  // A configuration, masks for its block, and the two templates they use.
  ASSERT_EQ(4u, blocks.size());
  ExpectRuns(blocks[0] + blocks[1], {{"seen.tpl", blocks[2]}, {"pong.tpl", blocks[3]}},
             "molvex.cfg(5)");
  const std::string readme = ReadFile(std::string(MOLVEX_SOURCE_DIR) + "/README.md");
  ExpectRuns(ReadmeExample(readme, "## A first configuration"), {}, "README");
}

struct Page {
  const char* file;
  const char* whatis;  // the NAME line as lexgrog reads it
};
const Page kPages[] = {
    {"molvex.1", "molvex - netmail tracker and router for FidoNet-technology networks"},
    {"molvex.cfg.5", "molvex.cfg - configuration file of the Molvex netmail tracker and router"},
};

TEST(Manual, MandocLintFindsNothing) {
  if (!HaveTool("mandoc")) GTEST_SKIP() << "mandoc is not installed (scripts/deps.sh installs it)";
  TempDir d;
  for (const Page& p : kPages) {
    RunResult r = RunIn(d.path(), "mandoc", "-Tlint '" + kDocDir + p.file + "'");
    // Whether the pages a cross-reference names are installed depends on
    // the machine, not on the page: those notes are left aside.
    std::istringstream in(r.out + r.err);
    std::string rest;
    for (std::string line; std::getline(in, line);) {
      if (line.find("referenced manual not found") != std::string::npos ||
          line.find("outdated mandoc.db") != std::string::npos)
        continue;
      rest += line + "\n";
    }
    EXPECT_EQ("", rest) << p.file;
  }
}

TEST(Manual, LexgrogReadsTheNameLine) {
  if (!HaveTool("lexgrog")) GTEST_SKIP() << "man-db is not installed (scripts/deps.sh installs it)";
  TempDir d;
  for (const Page& p : kPages) {
    RunResult r = RunIn(d.path(), "lexgrog", "'" + kDocDir + p.file + "'");
    EXPECT_EQ(0, r.status) << p.file << ": " << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find(std::string("\"") + p.whatis + "\"")) << r.out;
  }
}

TEST(Manual, ManRendersWithoutWarnings) {
  if (!HaveTool("man")) GTEST_SKIP() << "man-db is not installed (scripts/deps.sh installs it)";
  TempDir d;
  for (const char* locale : {"C", "C.UTF-8"}) {
    for (const Page& p : kPages) {
      RunResult r = RunIn(d.path(), "man", "-l --warnings '" + kDocDir + p.file + "'",
                          std::string("MANWIDTH=80 MANPAGER=cat LC_ALL=") + locale);
      EXPECT_EQ(0, r.status) << p.file;
      EXPECT_EQ("", r.err) << p.file << " in " << locale;
      EXPECT_NE(std::string::npos, r.out.find("SEE ALSO")) << p.file;
    }
  }
}

}  // namespace
