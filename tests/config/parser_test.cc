// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/parser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/lexer.h"
#include "config/settings.h"
#include "core/ftn_address.h"
#include "process/scan_dir.h"
#include "support/config_fixture.h"

namespace {

using ParserTest = ConfigFixture;

// Each row gives a text, the line and column the report must point at, and a message or nullptr.
// The column is usually the last character of the offending word: in "CheckPoints: Hard Soft" the
// keyword and blank take 13 columns, Hard 14-17 and Soft 19-22, so 22. A missing argument points
// at the end of the line, as column 8 for the colon of "LogFile:", and an unclosed string at its
// last character, column 12 in Origin: "abc.
TEST_F(ParserTest, Errors) {
  const ErrorRow rows[] = {
      {"LogLevel: x\n", 1, 11, nullptr},
      {"LogFile:\n", 1, 8, nullptr},
      {"Origin: \"abc\n", 1, 12, nullptr},
      {"\xB0\n", 1, 1, nullptr},
      {"Route Hold 2:5020/1\n", 1, 5, nullptr},
      {"\n\\ comment\nLogLevel: 1 2\n", 3, 13, nullptr},
      {"LogLevel: 1 \\ comment\nOrigin: \"x\" Never\n", 2, 17, nullptr},
      {"UTC: +-3\n", 1, 7, nullptr},
      {"CheckPoints: Hard Soft\n", 1, 22, nullptr},
      {"CheckPoints: Always\n", 1, 19, nullptr},
      {"FileBoxType: Short\n", 1, 14, nullptr},
      {"KillRoutedMessage:\n", 1, 18, nullptr},
      {"BadMessages: Move\n", 1, 17, nullptr},
      {"BadPackets: Exit \"x\"\n", 1, 20, nullptr},
      {"Semaphore: \"x\" 10\n", 1, 14, nullptr},
      {"Nodelist: 5\n", 1, 11, nullptr},
      {"Nodelist: \"x\" 2 3\n", 1, 17, nullptr},
      {"Include: x.cfg\n", 1, 10, nullptr},
      {"NoLogIgnore yes\n", 1, 13, nullptr},
      {"ScanDir:\n", 1, 8, nullptr},
      {"ScanDir: @BeforeRoute Renumber\n", 1, 30, nullptr},
      {"ScanDir: @AfterRoute Flag\n", 1, 25, nullptr},
      {"ScriptFile: \"x.scr\"\n", 1, 19,
       "Molvex compiled withoud script system support. Sorry."},
      {"ScriptMask: \"f\"\n", 1, 11, "'ScriptMask:' without 'ScanDir:'"},
      {"ScanDir: @AfterRoute\n*ScriptMask: \"f\"\n", 2, 16,
       "Subroutine not found in scripts."},
      {"ScanDir: @AfterRoute\n+ScriptMask: 5\n", 2, 14, nullptr},
  };
  ExpectErrors(rows, std::size(rows));
}

// Address takes only a full zone:net/node with an optional point, with no domain and no mask, and
// only once. A part over 65535 is reported where its number ends: in "Address: 2:5020/70000" the
// address spans columns 10-21, so 21.
TEST_F(ParserTest, AddressStatements) {
  // Aka needs a mask after the address, so "Aka: 2:5020/1" fails at its end, column 13. A masked
  // own AKA is refused only after the mask is read: in "Aka: 2:5020/1.* *" the caret sits on the
  // final star, column 17, not on the address.
  const ErrorRow rows[] = {
      // Parts above 65535 do not fit an address.
      {"Address: 2:5020/70000\n", 1, 21, nullptr},
      {"Address: 70000:1/1\n", 1, 15, nullptr},  // the ":" ended the number
      {"Address: 2:5020\n", 1, 15, nullptr},
      {"Address: 5020/1\n", 1, 14, nullptr},
      {"Address: 2:5020/1@fidonet\n", 1, 18, nullptr},
      {"Address: %.1\n", 1, 12, nullptr},
      {"Address: 2:5020/1.&\n", 1, 19, "You can't use mask in our address."},
      {"Address: 2:5020/&\n", 1, 17, nullptr},
      {"Address: *\n", 1, 10, "You can't use mask in our address."},
      {"Address: !2:5020/1\n", 1, 18, "You can't use mask in our address."},
      {"Address: 2:5020/1\nAddress: 2:5020/1\n", 2, 17, "Address already defined."},
      {"Aka: 2:5020/1\n", 1, 13, nullptr},
      {"Aka: 2:5020/1.* *\n", 1, 17, "Our AKA Address should do not be a mask."},
      {"Aka: # 2:5020/1\n", 1, 15, "Our AKA Address should do not be a mask."},
  };
  ExpectErrors(rows, std::size(rows));
}

// Each text is read as the mask of an Aka, and the four parts of the stored mask are compared.
// Blanks may stand between parts, and a missing point is 0, while a lone "*" fills all four parts
// with AF_ANY. A leading "!" adds AF_NOT to the zone only. A one-character class such as "#" or
// "H" puts the same flag in every part unless a point follows, as in "%.0".
TEST_F(ParserTest, AddressSyntaxBuildsMasks) {
  constexpr int32_t A = AF_ANY;
  const struct {
    const char* text;
    int32_t zone, net, node, point;
  } rows[] = {
      {"2:5020/1", 2, 5020, 1, 0},
      {"2:5020/1.7", 2, 5020, 1, 7},
      {"2 : 5020 / 1 . 7", 2, 5020, 1, 7},
      {"65535:0/65535.65535", 65535, 0, 65535, 65535},
      {"*:*/*.*", A, A, A, A},
      {"2:*/*", 2, A, A, 0},
      {"2:5020/1.&", 2, 5020, 1, AF_BELOW},
      {"!2:*/*.*", 2 | AF_NOT, A, A, A},
      {"*", A, A, A, A},
      {"!*", A | AF_NOT, A, A, A},
      {"#", AF_LISTED, AF_LISTED, AF_LISTED, AF_LISTED},
      {"H", AF_HOLD, AF_HOLD, AF_HOLD, AF_HOLD},
      {"U", AF_HUB, AF_HUB, AF_HUB, AF_HUB},
      {"D", AF_DOWN, AF_DOWN, AF_DOWN, AF_DOWN},
      {"P", AF_PVT, AF_PVT, AF_PVT, AF_PVT},
      {"@", AF_OURS, AF_OURS, AF_OURS, AF_OURS},
      {"$", AF_FROM, AF_FROM, AF_FROM, AF_FROM},
      {"%", AF_TO, AF_TO, AF_TO, AF_TO},
      {"%.0", AF_TO, AF_TO, AF_TO, 0},
  };
  for (const auto& r : rows) {
    // Each row starts from a fresh configuration, so nothing read by an earlier row is kept.
    Fresh();
    // "1:1/1" is the own address, and the row's text follows it as the mask.
    ASSERT_EQ(0, Read(std::string("Aka: 1:1/1 ") + r.text + "\n")) << r.text;
    ASSERT_FALSE(config().own.akas().empty()) << r.text;
    const FtnAddress& m = config().own.akas().back().mask;
    EXPECT_EQ(r.zone, m.zone) << r.text;
    EXPECT_EQ(r.net, m.net) << r.text;
    EXPECT_EQ(r.node, m.node) << r.text;
    EXPECT_EQ(r.point, m.point) << r.text;
  }
}

TEST_F(ParserTest, OwnAddressesAndAkaChoice) {
  ASSERT_EQ(0, Read("Address: 2:5020/9999\n"
                    "Aka: 2:450/1 2:*/*.*\n"
                    "Aka: 1:1/1 *\n"));
  const OwnAddresses& own = config().own;
  EXPECT_EQ("2:5020/9999", own.main().ToStr());
  EXPECT_EQ("2:450/1", own.OurAkaFor(FtnAddress::FromText("2:50/1")).ToStr());
  EXPECT_EQ("1:1/1", own.OurAkaFor(FtnAddress::FromText("3:3/3")).ToStr());
}

TEST_F(ParserTest, TempMailStatement) {
  const ErrorRow rows[] = {
      {"TempMail: \"\"\n", 1, 12, "Missed parameter: TempMail base name."},
      {"TempMail: \".\"\nTempMail: \".\"\n", 2, 13, "Directory for TempMail already defined."},
      {"TempMail: \"no-such-dir\"\n", 1, 23, "Unable to open TempMail base."},
      {"TempMail: \"#.\"\n", 1, 14, "Unable to open TempMail base."},
  };
  ExpectErrors(rows, std::size(rows));
  // The accepted case is read into a fresh configuration and must leave tempMail set.
  Fresh();
  ASSERT_EQ(0, Read("TempMail: \".\"\n"));
  EXPECT_NE(nullptr, config().tempMail);
}

// The headers name the current directory, which always exists.
void HeaderReady(RunConfig& config) { config.settings.timeStampFile = "stamp"; }

// Schedule words follow the directory: Daily takes hours:minutes or a from-to range, and Weekly
// takes a day 0-6 or a range. A repeated option or an out-of-range number is reported at the end
// of its word. "Flag "f" Renumber" fails at Renumber, column 30, so nothing may follow the flag
// name. An unquoted script name, a bare hour and a dangling "-" fail with no specific message.
TEST_F(ParserTest, ScanDirHeaderChecks) {
  const ErrorRow rows[] = {
      {"ScanDir: \".\" Renumber Renumber\n", 1, 30, "Renumber for this base already set."},
      {"ScanDir: \".\" Unpack\n", 1, 19, "Outbound directory not specified."},
      {"ScanDir: \".\" Fresh Fresh\n", 1, 24, "Fresh scripts for this base already set."},
      {"ScanDir: \".\" ScriptBefore \"f\"\n", 1, 29, "Script function not found."},
      {"ScanDir: \".\" ScriptAfter f\n", 1, 26, nullptr},
      {"ScanDir: \".\" Flag \"f\" Renumber\n", 1, 30, nullptr},
      {"ScanDir: \".\" Daily 24:00\n", 1, 24, "Hour should be between 00 and 23"},
      {"ScanDir: \".\" Daily 10:60\n", 1, 24, "Minutes should be between 00 and 59"},
      {"ScanDir: \".\" Daily 10:00-23:99\n", 1, 30, "Minutes should be between 00 and 59"},
      {"ScanDir: \".\" Daily 10:00-\n", 1, 25, nullptr},
      {"ScanDir: \".\" Daily 10\n", 1, 21, nullptr},
      {"ScanDir: \".\" Daily P.00:00\n", 1, 26,
       "Time of pereodical event should be between 00:01 and 23:59"},
      {"ScanDir: \".\" Daily p 06:00\n", 1, 24, nullptr},
      {"ScanDir: \".\" Weekly 7\n", 1, 21, "Day of week should be between 0 and 6"},
      {"ScanDir: \".\" Weekly 1-7\n", 1, 23, "Day of week should be between 0 and 6"},
  };
  // With HeaderReady the rows have a timestamp file, so the schedule checks themselves are
  // reached.
  ExpectErrors(rows, std::size(rows), HeaderReady);

  // Without a timestamp file the check comes once the schedule has ended.
  const ErrorRow no_stamp[] = {
      {"ScanDir: \".\" Daily 10:00\n", 1, 24,
       "You can't set scanning time without Timestamp File."},
      {"ScanDir: \".\" Weekly Renumber\n", 1, 28,
       "You can't set scanning time without Timestamp File."},
  };
  // In "Weekly Renumber" the report points at column 28, the last letter of Renumber, so a Weekly
  // with no day is not refused before that point.
  ExpectErrors(no_stamp, std::size(no_stamp));
}

// A timestamp file and an outbound are set first, because Unpack needs the outbound and any
// schedule needs the timestamp file. The four ScanDir statements make four blocks in the order
// read. The @BeforeRoute and @AfterRoute blocks are also kept in beforeRoute and afterRoute, and
// the last one opened is the current block.
TEST_F(ParserTest, ScanDirHeaderBuildsTheBlock) {
  HeaderReady(config());
  settings().outbound = "out/";
  ASSERT_EQ(0, Read("ScanDir: @BeforeRoute\n"
                    "ScanDir: \".\" Fresh Daily 10:00 12:00-13:00 Unpack Weekly 0 "
                    "Renumber Daily Flag \"#go\"\n"
                    "ScanDir: @AfterRoute Flag \"f\"\n"
                    "ScanDir: \".\"\n"))
      << Shown();
  const std::vector<std::unique_ptr<ScanDir>>& blocks = config().blocks;
  ASSERT_EQ(4u, blocks.size());
  ScanDir* before = blocks[0].get();
  ScanDir* b = blocks[1].get();
  ScanDir* after = blocks[2].get();
  EXPECT_EQ(before, config().beforeRoute);
  EXPECT_EQ(after, config().afterRoute);
  EXPECT_EQ(blocks.back().get(), CurrentBlock());
  EXPECT_EQ("f", after->FlagFile);
  EXPECT_EQ(1, b->Renumber);
  EXPECT_EQ(1, b->Unpack);
  EXPECT_EQ(1, b->Fresh);
  EXPECT_EQ("#go", b->FlagFile);
  // 10:00, 12:00-13:00, Sunday 00:00, today 00:00.
  EXPECT_EQ(4u, b->Times.size());
  // A header with only the directory leaves its schedule empty.
  EXPECT_TRUE(blocks.back()->Times.empty());
}

// The sign is optional and may stand apart from the digits, and both ends of -12..+12 are
// accepted. Fresh() before each row is needed because a second UTC statement is refused as already
// defined.
TEST_F(ParserTest, UtcSign) {
  const struct {
    const char* text;
    int32_t value;
  } rows[] = {{"UTC: -3\n", -3}, {"UTC: +3\n", 3}, {"UTC: 3\n", 3},
              {"UTC: -12\n", -12}, {"UTC: +12\n", 12}, {"UTC: - 0\n", 0}};
  for (const auto& r : rows) {
    Fresh();
    EXPECT_EQ(0, Read(r.text)) << r.text;
    EXPECT_EQ(r.value, settings().utcOffset) << r.text;
  }
}

TEST_F(ParserTest, LayoutOfTheFile) {
  // Empty files, comments spanning lines and a last line without its end.
  EXPECT_EQ(0, Read(""));
  // A comment in parentheses may span lines, and the last statement is read even though no newline
  // ends it.
  EXPECT_EQ(0, Read("\n\\ only a comment\n   \n(a comment\nover lines) LogLevel: 3"));
  EXPECT_EQ(3, settings().LogLevelSetting);
  // The first read left LogLevel set, and without Fresh() the next one would be refused as a
  // repeat.
  Fresh();
  // Keywords match regardless of letter case, a CRLF ending is accepted, and both comment kinds
  // may share a line with a statement.
  EXPECT_EQ(0, Read("lOGlEVEL: 4 (comment) \\ and another\r\n"));
  EXPECT_EQ(4, settings().LogLevelSetting);
  // No report at all is logged for these layouts.
  EXPECT_EQ("", Shown());
}

TEST_F(ParserTest, FirstErrorEndsTheRead) {
  std::string text = "SysopName: \"a\"\nOrigin: \"\"\nTearline: \"t\"\n";
  EXPECT_EQ(1, Read(text));
  EXPECT_EQ(Report(text, 2, 10, "Missed parameter: Origin string."), Shown());
  EXPECT_EQ("a", settings().sysopName);
  EXPECT_EQ("", settings().origin);
  EXPECT_EQ("", settings().tearline);
}

// Files served from memory for the include tests.
std::map<std::string, std::string>* g_files = nullptr;

// Serves files from g_files by name. A name that is absent returns kConfigNotReadable, which is
// reported as not found, and three marker contents return the open, not-regular and too-large
// failures. On success the text is copied out, and the name itself is given as the identity.
int LoadFromMap(const char* name, std::string* text, std::string* identity) {
  auto it = g_files->find(name);
  if (it == g_files->end()) return kConfigNotReadable;
  if (it->second == "<unopenable>") return kConfigOpenFailed;
  if (it->second == "<fifo>") return kConfigNotRegular;
  if (it->second == "<huge>") return kConfigTooLarge;
  *text = it->second;
  *identity = name;
  return 0;
}

// LoadFromMap is a plain function and cannot capture, so SetUp points g_files at this test's map
// and TearDown clears it again.
class IncludeTest : public ConfigFixture {
 protected:
  void SetUp() override { g_files = &files_; }
  void TearDown() override { g_files = nullptr; }
  /// Reads the file into a fresh configuration kept by the test.
  int ReadFile(const std::string& name) {
    // Each call builds a new configuration and reader. The reader is kept after the read so tests
    // can ask it for the current block.
    ResetLog();
    read_ = std::make_unique<RunConfig>(platform::HostFileSystem());
    reader_ = std::make_unique<ConfigReader>(read_.get(), LoadFromMap);
    return reader_->ReadFile(name);
  }
  std::map<std::string, std::string> files_;
  // read_ is declared before reader_, so it is destroyed after the reader that holds its raw
  // pointer.
  std::unique_ptr<RunConfig> read_;
  std::unique_ptr<ConfigReader> reader_;
};

// Included text is read at its Include line: b.cfg opens a block, and MaxAge, read later in
// main.cfg, goes to that block while the global value stays 0.
TEST_F(IncludeTest, NestedFilesReadInPlace) {
  files_["main.cfg"] = "LogLevel: 1\nInclude: \"a.cfg\"\nMaxAge: 5\n";
  files_["a.cfg"] = "\nInclude: \"b.cfg\"\nOrigin: \"o\"\n";
  files_["b.cfg"] = "ScanDir: @BeforeRoute\n";
  EXPECT_EQ(0, ReadFile("main.cfg")) << Shown();
  EXPECT_EQ("o", read_->settings.origin);
  // The block opened in b.cfg is still the current block in main.cfg.
  ASSERT_NE(nullptr, reader_->block());
  EXPECT_EQ(5u, reader_->block()->own.maxAge);
  EXPECT_EQ(0u, read_->globalLimits.maxAge);
}

TEST_F(IncludeTest, ErrorsNameTheFileAndLine) {
  files_["main.cfg"] = "Include: \"a.cfg\"\nLogLevel: 2\n";
  files_["a.cfg"] = "\n\nLogLevel: 1\nLogLevel: 1 x\n";
  EXPECT_EQ(1, ReadFile("main.cfg"));
  EXPECT_EQ(Report(files_["a.cfg"], 4, 13, kSyntax, "a.cfg"), Shown());
}

TEST_F(IncludeTest, IncludeFailures) {
  const struct {
    const char* main;
    const char* report;  // the file whose line is reported, or "" for none
    int line, column;
    const char* message;
  } rows[] = {
      {"Include: \"\"\n", "main.cfg", 1, 11, "Missed parameter: Include file name."},
      {"Include: \"none.cfg\"\n", "main.cfg", 1, 19, "File is not exists."},
      {"Include: \"main.cfg\"\n", "main.cfg", 1, 19,
       "Include loop: file 'main.cfg' is already being read."},
      {"Include: \"loop1.cfg\"\n", "loop2.cfg", 2, 20,
       "Include loop: file 'loop1.cfg' is already being read."},
      {"Include: \"fifo\"\n", "main.cfg", 1, 15,
       "Include file 'fifo' is not a regular file."},
      {"Include: \"huge\"\n", "main.cfg", 1, 15,
       "Include file 'huge' is larger than 16 MiB."},
      // A chain of distinct files, each including the next: 64 deep at most.
      {"Include: \"d1\"\n", "d63", 1, 14,
       "Include nesting too deep: at most 64 files may be open at once."},
  };
  files_["loop1.cfg"] = "Include: \"loop2.cfg\"\n";
  files_["loop2.cfg"] = "\nInclude: \"loop1.cfg\"\n";
  files_["fifo"] = "<fifo>";
  files_["huge"] = "<huge>";
  // The chain d1..d100 runs past the limit. main.cfg and d1..d63 make 64 open files, so d63's
  // Include of d64 is refused at column 14, its closing quote.
  for (int i = 1; i <= 100; ++i)
    files_["d" + std::to_string(i)] = "Include: \"d" + std::to_string(i + 1) + "\"\n";
  for (const auto& r : rows) {
    // A capture per row keeps each comparison to that row's own report.
    LogCapture capture;
    files_["main.cfg"] = r.main;
    EXPECT_EQ(1, ReadFile("main.cfg")) << r.main;
    EXPECT_EQ(Report(files_[r.report], r.line, r.column, r.message, r.report),
              capture.Text());
  }
}

// Failures of the top file are reported with no line or caret, one message each. A name absent
// from the map is not found, and the unopenable marker gives the open failure.
TEST_F(IncludeTest, MissingFiles) {
  files_["bad.cfg"] = "<unopenable>";
  EXPECT_EQ(1, ReadFile("none.cfg"));
  EXPECT_EQ(1, ReadFile("bad.cfg"));
  EXPECT_EQ("Configuration file 'none.cfg' not found.\n"
            "Unable to open configuration file 'bad.cfg'.\n",
            Shown());
}

// %NAME% inside a string is replaced from the environment, so each string here grows to 3000
// characters. The first is accepted, and the second ends the read with kConfigFatal at its closing
// quote. That is column 51, because the two strings take columns 9-29 and 31-51 of the raw line.
TEST_F(ParserTest, FatalLexerErrorsAreReportedWhereTheyHappen) {
  setenv("MOLVEX_PARSER_BIG", std::string(3000, 'b').c_str(), 1);
  std::string text = "LogLevel: 1\nOrigin: \"%MOLVEX_PARSER_BIG%\" \"%MOLVEX_PARSER_BIG%\"\n";
  EXPECT_EQ(kConfigFatal, Read(text));
  EXPECT_EQ(Report(text, 2, 51, Lexer::kStringTooLong), Shown());
  unsetenv("MOLVEX_PARSER_BIG");

  // A comment never closed would take every rule after it along.
  Fresh();
  // Only text logged after this point is compared.
  const size_t before = Shown().size();
  text = "LogLevel: 1\nMaxAge: 3 (to be\nchanged\nScanDir: \"net\"\nAction: Delete\n";
  EXPECT_EQ(kConfigFatal, Read(text));
  EXPECT_EQ(Report(text, 2, 10, "Comment is not closed: no ')' before the end of the file."),
            Shown().substr(before));
}

TEST_F(ParserTest, LongLinesAreReadWhole) {
  // A rule commented out far along a long line stays a comment, and the
  // line numbers of later errors are the real ones.
  std::string text = "\\ " + std::string(5000, 'x') + " Action: Delete\n"
                     "LogLevel: 1 x\n";
  EXPECT_EQ(1, Read(text));
  EXPECT_EQ(Report(text, 2, 13, kSyntax), Shown());
  // A long line in an error report is shown around the place.
  Fresh();
  const size_t before = Shown().size();
  text = "Origin: \"o\"" + std::string(1000, ' ') + "x\n";
  EXPECT_EQ(1, Read(text));
  std::string shown = Shown().substr(before);
  // The header still names the file and line, while the whole report stays under 500 characters
  // for a line over 1000 long.
  EXPECT_NE(std::string::npos, shown.find("\nError in 'test.cfg' Line: 1\n")) << shown;
  EXPECT_LT(shown.size(), 500u) << shown;
}

}  // namespace
