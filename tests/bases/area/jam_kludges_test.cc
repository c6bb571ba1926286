// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/jam_kludges.h"

#include <gtest/gtest.h>

namespace {

// Each subfield is rendered as "LoID=data|" so a whole vector compares as one string. HiID is left
// out.
std::string Dump(const std::vector<JamSubfield>& subs) {
  std::string out;
  for (const JamSubfield& s : subs) out += std::to_string(s.LoID) + "=" + s.data + "|";
  return out;
}

// Each control string is split with an empty text. Keywords, the spaces after "MSGID:" and
// trailing spaces are dropped. INTL, FMPT and TOPT produce no subfield. Kludges without an id of
// their own, such as CHRS and AREA, go under 2000 with their keyword kept. CR and LF between
// kludges are skipped, and an empty kludge yields nothing.
TEST(SplitForJamTest, EachKludgeToItsKind) {
  struct Case {
    const char* ctrl;
    const char* subfields;
  };
  const Case cases[] = {
      {"\x01MSGID: 2:450/2.7 22446b00", "4=2:450/2.7 22446b00|"},
      {"\x01MSGID:  2:450/2 1 ", "4=2:450/2 1|"},
      {"\x01REPLY: 2:450/1 5", "5=2:450/1 5|"},
      {"\x01PID: Tst 1.0", "7=Tst 1.0|"},
      {"\x01" "FLAGS DIR IMM", "2003=DIR IMM|"},
      {"\x01TZUTC: 0100", "2004=0100|"},
      {"\x01Via 2:450/2 @20040305.080800.UTC Tst", "8=2:450/2 @20040305.080800.UTC Tst|"},
      {"\x01PATH: 450/2", "2002=450/2|"},
      {"\x01INTL 2:450/1 2:450/2\x01" "FMPT 7\x01TOPT 3\x01INTL", ""},
      {"\x01" "CHRS: CP866 2\x01" "AREA:NET", "2000=CHRS: CP866 2|2000=AREA:NET|"},
      {"\x01MSGID: a\r\n\x01PID: b\r", "4=a|7=b|"},
      {"\x01\x01", ""},
  };
  for (const Case& c : cases) {
    std::vector<JamSubfield> subs;
    std::string body;
    SplitForJam(c.ctrl, "", &subs, &body);
    EXPECT_EQ(c.subfields, Dump(subs)) << c.ctrl;
    // The text was empty, so the body must stay empty whatever the control string held.
    EXPECT_EQ("", body);
  }
  // Control information ends at a NUL.
  std::vector<JamSubfield> subs;
  std::string body;
  // The length 22 keeps the bytes after the embedded NUL in the std::string. SplitForJam still
  // stops at the NUL and never sees the MSGID behind it.
  SplitForJam(std::string("\x01PID: x\0\x01MSGID: hidden", 22), "", &subs, &body);
  EXPECT_EQ("7=x|", Dump(subs));
}

// Kludge lines and SEEN-BY lines found in the text are moved into subfields in the order met, and
// only the other lines stay in the body. SEEN-BY keeps what follows "SEEN-BY: " under 2001, PATH
// goes under 2002, Via under 8, and CHRS under 2000 with its keyword.
TEST(SplitForJamTest, TextKeepsOnlyTheBody) {
  std::vector<JamSubfield> subs;
  std::string body;
  SplitForJam("", "\x01" "CHRS: LATIN-1 2\rHello\rSEEN-BY: 450/1 2\r\x01PATH: 450/2\r"
                  " * Origin: here\r\x01Via 2:450/2 @x\r",
              &subs, &body);
  EXPECT_EQ("Hello\r * Origin: here\r", body);
  EXPECT_EQ("2000=CHRS: LATIN-1 2|2001=450/1 2|2002=450/2|8=2:450/2 @x|", Dump(subs));

  // The last line gets its CR; CRLF line ends stay with the body.
  SplitForJam("", "one\r\ntwo", &subs, &body);
  // The body is replaced on each call rather than appended to. The LF of a CRLF stays, and a CR is
  // added only after a last line that had none.
  EXPECT_EQ("one\r\ntwo\r", body);
  SplitForJam("", "", &subs, &body);
  // An empty text gives an empty body, not a lone CR.
  EXPECT_EQ("", body);
  // "SEEN-BY" must be a whole keyword at the start of a line.
  subs.clear();
  // "SEEN-BY:" with no space after it is not taken, nor is "SEEN-BY: " in the middle of a line, so
  // both lines stay in the body.
  SplitForJam("", "SEEN-BY:450\r x SEEN-BY: 1\r", &subs, &body);
  EXPECT_EQ("SEEN-BY:450\r x SEEN-BY: 1\r", body);
  EXPECT_TRUE(subs.empty());
}

TEST(JoinFromJamTest, ClassicFormBack) {
  const std::vector<JamSubfield> subs = {
      {jamfmt::kSenderName, 0, "John Doe"},
      {jamfmt::kPid, 0, "Tst 1.0"},
      {jamfmt::kSeenBy, 0, "450/1"},
      {jamfmt::kTrace, 0, "2:450/2 @a"},
      {jamfmt::kMsgId, 0, "2:450/2.7 1"},
      {jamfmt::kPath, 0, "450/2"},
      {jamfmt::kFtsKludge, 0, "CHRS: IBMPC 2"},
      {jamfmt::kFlags, 0, "DIR"},
      {jamfmt::kTzUtc, 0, "0100"},
      {jamfmt::kReplyId, 0, "2:450/1 5"},
      {4242, 0, "unknown"},
  };
  std::string ctrl, text;
  // With netmail true, ctrl starts with INTL from destination then origin, followed by FMPT 7 and
  // TOPT 3 from the two points. The rest follows in the order MSGID, REPLY, PID, FLAGS, TZUTC,
  // then FTS kludges, not in the vector's order. SEEN-BY, PATH and Via are appended to the text
  // after the body, each ending in CR, with SEEN-BY having no SOH. The sender name and id 4242
  // produce nothing.
  JoinFromJam(subs, true, {2, 450, 2, 7}, {2, 450, 1, 3}, "Body\r", &ctrl, &text);
  EXPECT_EQ("\x01INTL 2:450/1 2:450/2\x01" "FMPT 7\x01TOPT 3\x01MSGID: 2:450/2.7 1"
            "\x01REPLY: 2:450/1 5\x01PID: Tst 1.0\x01" "FLAGS DIR\x01TZUTC: 0100"
            "\x01" "CHRS: IBMPC 2",
            ctrl);
  EXPECT_EQ("Body\rSEEN-BY: 450/1\r\x01PATH: 450/2\r\x01Via 2:450/2 @a\r", text);

  // Echomail: no INTL; the forms some tossers use (all as FTSKLUDGE).
  const std::vector<JamSubfield> other = {
      {jamfmt::kFtsKludge, 0, "TZUTC: 0100"},
      {jamfmt::kFtsKludge, 0, "Via 2:450/2 @20040305.080800.UTC CrashMail"},
      {jamfmt::kFtsKludge, 0, "FLAGS DIR"},
  };
  // With netmail false, no INTL, FMPT or TOPT is made. An FTS kludge starting with "Via" becomes a
  // Via line in the text, while TZUTC and FLAGS stay in ctrl in their given order.
  JoinFromJam(other, false, {}, {}, "", &ctrl, &text);
  EXPECT_EQ("\x01TZUTC: 0100\x01" "FLAGS DIR", ctrl);
  EXPECT_EQ("\x01Via 2:450/2 @20040305.080800.UTC CrashMail\r", text);
}

// Accepted forms are zone:net/node with an optional .point, leading spaces, and an "@domain" or a
// blank-separated tail. A missing zone gives zone 0, and each part must fit in 16 bits. A missing
// node, an empty net, a non-digit zone or junk after the node fails. On failure the address must
// keep its 9,9,9,9 start values.
TEST(JamAddressTest, ParseAndFormat) {
  struct Case {
    const char* text;
    bool ok;
    AreaAddress a;
  };
  const Case cases[] = {
      {"2:450/2.7", true, {2, 450, 2, 7}},
      {"2:450/1", true, {2, 450, 1, 0}},
      {"2:450/1@fidonet", true, {2, 450, 1, 0}},
      {" 2:450/2.7 22446b00", true, {2, 450, 2, 7}},
      {"450/1", true, {0, 450, 1, 0}},
      {"2:65535/65535.65535", true, {2, 65535, 65535, 65535}},
      {"2:65536/1", false, {}},
      {"2:450", false, {}},
      {"2:/1", false, {}},
      {"x:1/2", false, {}},
      {"2:450/1x", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    AreaAddress a{9, 9, 9, 9};
    EXPECT_EQ(c.ok, ParseJamAddress(c.text, &a)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.a, a) << c.text;
    } else {
      EXPECT_EQ((AreaAddress{9, 9, 9, 9}), a) << c.text;
    }
  }
  // A zero point is left off, not written as ".0".
  EXPECT_EQ("2:450/2.7", FormatJamAddress({2, 450, 2, 7}));
  EXPECT_EQ("2:450/1", FormatJamAddress({2, 450, 1, 0}));
}

}  // namespace
