// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/body_mask.h"

#include <gtest/gtest.h>

#include "match/mask_limit.h"
#include "message/message_text.h"
#include "message/message.h"

namespace {

TEST(BodyMaskTest, TextAndLimits) {
  const struct {
    const char* text;   // null: a message without text
    const char* pattern;
    int32_t lines, bytes;
    bool match;
  } rows[] = {
      {nullptr, "*", kLimitAny, kLimitAny, true},
      {"one\r", "*", kLimitAny, kLimitAny, true},
      {nullptr, "!~x", kLimitAny, kLimitAny, false},
      {"hello world\r", "~WORLD", kLimitAny, kLimitAny, true},
      {"hello world\r", "!~WORLD", kLimitAny, kLimitAny, false},
      // "!2" lines: at most one line.
      {"one\r", "*", 2 | kLimitBelow, kLimitAny, true},
      {"one\rtwo", "*", 2 | kLimitBelow, kLimitAny, false},
      {nullptr, "*", 2 | kLimitBelow, kLimitAny, true},
      // A plain number is a minimum.
      {"one\rtwo\r", "*", 2, kLimitAny, true},
      {"one\r", "*", 2, kLimitAny, false},
      {"12345", "*", kLimitAny, 5, true},
      {"1234", "*", kLimitAny, 5, false},
      {"1234", "*", kLimitAny, 5 | kLimitBelow, true},
      // Limits left at 0 pass every message.
      {nullptr, "*", 0, 0, true},
  };
  for (const auto& r : rows) {
    Message m;
    if (r.text) SetText(m, r.text, MessageOptions());
    BodyMask mask;
    mask.text = TextPattern(r.pattern);
    mask.lines = r.lines;
    mask.bytes = r.bytes;
    EXPECT_EQ(r.match, mask.Compare(&m, MatchContext()))
        << (r.text ? r.text : "(none)") << " " << r.pattern << " " << r.lines
        << " " << r.bytes;
  }
}

}  // namespace
