// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/kludge_mask.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "match/mask_limit.h"
#include "message/message_text.h"
#include "message/message.h"
#include "support/log_capture.h"

namespace {

// Five kludge lines, two of them Via and one with no value after its name, come before a single
// text line, and the text line never counts as a kludge.
const char kText[] =
    "\x01MSGID: 2:5020/1 12345678\r"
    "\x01PID: Test 1.0\r"
    "\x01Via 2:5020/2 @20040305.060702.UTC Other\r"
    "\x01Via 2:5020/3 @20040305.060702.UTC Other\r"
    "\x01NOVALUE\r"
    "Hello\r";

// A name pattern matches the whole name with its leading control character and ignores case: "?"
// stands for that character, and "\x01VIA" finds both Via lines.
TEST(KludgeMaskTest, CountsLinesWithBothPatterns) {
  Message m;
  SetText(m, kText, MessageOptions());
  const struct {
    const char* name;
    const char* value;
    uint32_t count;
  } rows[] = {
      {"\x01MSGID:", "*", 1},
      {"?msgid:", "2:5020/1 *", 1},
      {"\x01VIA", "*", 2},
      {"\x01Via", "~5020/3", 1},
      {"*", "*", 5},
      {"\x01NOVALUE", "*", 1},       // a missing value matches "*" ...
      {"\x01NOVALUE", "!~x", 0},     // ... and nothing else
      {"MSGID:", "*", 0},            // the control character is part of the name
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.count, CountKludges(m, TextPattern(r.name), TextPattern(r.value)))
        << r.name << " " << r.value;
}

// A plain count is a minimum and kLimitBelow turns it into a bound the count must stay under. Via
// appears twice, so 2 passes, 3 fails and below 3 passes. A mask whose kludge is absent fails
// whatever its limit.
TEST(KludgeMaskTest, CountLimit) {
  Message m;
  SetText(m, kText, MessageOptions());
  const struct {
    const char* name;
    int32_t count;
    bool match;
  } rows[] = {
      {"\x01Via", kLimitAny, true},
      {"\x01Via", 2, true},
      {"\x01Via", 3, false},
      {"\x01Via", 3 | kLimitBelow, true},
      // "!1" never matches: none found fails first, one found fails the limit.
      {"\x01Via", 1 | kLimitBelow, false},
      {"\x01PID:", 1 | kLimitBelow, false},
      {"\x01NONE", 1 | kLimitBelow, false},
      {"\x01NONE", kLimitAny, false},
  };
  for (const auto& r : rows) {
    KludgeMask mask;
    mask.name = TextPattern(r.name);
    mask.value = TextPattern("*");
    mask.count = r.count;
    EXPECT_EQ(r.match, mask.Compare(&m, MatchContext())) << r.name << " " << r.count;
  }
}

// A kludge cleared with MakeCleared is hidden from every pattern, so "*" now finds four of the
// five lines.
TEST(KludgeMaskTest, ClearedLinesAreSkipped) {
  Message m;
  SetText(m, kText, MessageOptions());
  m.kludges.front().MakeCleared();
  EXPECT_EQ(0u, CountKludges(m, TextPattern("\x01MSGID:"), TextPattern("*")));
  EXPECT_EQ(4u, CountKludges(m, TextPattern("*"), TextPattern("*")));
}

// A kMaskPlain mask at log level 5 logs the mask it compares, how many kludge lines matched and
// the verdict.
TEST(KludgeMaskTest, DetailLines) {
  Message m;
  SetText(m, kText, MessageOptions());
  KludgeMask mask;
  mask.kind = kMaskPlain;
  mask.name = TextPattern("\x01Via");
  mask.value = TextPattern("*");
  mask.count = kLimitAny;
  LogCapture capture(5);
  EXPECT_TRUE(mask.Compare(&m, MatchContext()));
  EXPECT_EQ("Compare message with mask 'KludgeMask: \"\x01Via\" \"*\" *'\n"
            "Matches 2 times.\nMessage is equal to mask.\n",
            capture.Text());
}

}  // namespace
