// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "message/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "message/message_text.h"
#include "platform/clock.h"
#include "support/scoped_env.h"

namespace {

// Short name for AF_UNDEF, the value of an unknown address part; ToStr prints such a part as "?",
// as in "1:?/?" below.
constexpr int32_t U = AF_UNDEF;

// True only when all four parts are undefined, the state that a new or cleared message's addresses
// must be in.
bool AllUndefined(const FtnAddress& a) {
  return a.zone == U && a.net == U && a.node == U && a.point == U;
}

// A new message carries exactly kEmpty, undefined addresses and date 0. Clear must reset every
// field filled afterwards except date.
TEST(MessageTest, NewAndClearedMessageIsEmptyButKeepsDate) {
  Message m;
  EXPECT_EQ(Message::kEmpty, m.flags);
  EXPECT_TRUE(AllUndefined(m.fromAddr) && AllUndefined(m.toAddr));
  EXPECT_EQ(0, m.date);

  // SetText fills body, area and kludges and takes the sender from the MSGID, so Clear has real
  // content to undo.
  SetText(m, "AREA:X\r\x01MSGID: 2:5020/1 1234abcd\rHi\r", MessageOptions());
  m.SetSubject("s");
  m.SetRoutedVia("2:5020/2");
  m.cost = m.timesRead = m.replyTo = m.nextReply = 7;
  m.hdrZones = m.hdrPoints = 9;
  m.Set(Message::kPvt | Message::kRenewMsgId);
  m.date = 1234567;
  // Clear also drops flags set through Set, kRenewMsgId included, leaving only kEmpty.
  m.Clear();
  EXPECT_EQ(Message::kEmpty, m.flags);
  EXPECT_TRUE(m.body.empty());
  EXPECT_TRUE(m.kludges.empty());
  EXPECT_STREQ("", m.subject);
  EXPECT_STREQ("", m.area);
  EXPECT_STREQ("", m.routedVia);
  // One sum stands for six checks: each counter was set to 7 or 9, so any one left nonzero makes
  // the sum nonzero.
  EXPECT_EQ(0u, m.cost + m.timesRead + m.replyTo + m.nextReply + m.hdrZones +
                    m.hdrPoints);
  EXPECT_TRUE(AllUndefined(m.fromAddr) && AllUndefined(m.toAddr));
  EXPECT_EQ(1234567, m.date);
}

// Each fixed field keeps one byte for its terminator, so 200 bytes are cut to 35 for fromName, 71
// for subject and 127 for area.
TEST(MessageTest, FixedFieldsAreCutWithTerminator) {
  Message m;
  std::string longText(200, 'x');
  m.SetFromName(longText);
  m.SetSubject(longText);
  m.SetArea(longText);
  EXPECT_EQ(35u, strlen(m.fromName));
  EXPECT_EQ(71u, strlen(m.subject));
  EXPECT_EQ(127u, strlen(m.area));
  // The length passed is 5, but copying stops at the embedded NUL, which leaves "ab".
  m.SetToName(std::string("ab\0cd", 5));
  EXPECT_STREQ("ab", m.toName);
  // Index 3 lies past the terminator at index 2; a zero there shows the tail is padded, not left
  // holding "cd".
  EXPECT_EQ(0, m.toName[3]);  // padded with zero bytes
}

// Each row ties one flag set to three encodings: AttrText for display, FlagsText for the words of
// a FLAGS kludge, and AttrToWord for the 16-bit header word. Dir and Imm exist only as FLAGS words
// (word 0). FURQ exists only in the word. Scn shows in AttrText but not in FlagsText. For example,
// 0x0181 is the sum of bits 0x0100, 0x0080 and 0x0001.
TEST(MessageTest, AttributeEncodings) {
  struct Row {
    uint32_t flags;
    const char* attrText;
    const char* flagsText;
    uint16_t word;
  } rows[] = {
      {0, "", "", 0},
      {Message::kFURQ, "FURQ", "", 0x8000},
      {Message::kPvt | Message::kKS | Message::kLoc, "Pvt K/S Loc", "", 0x0181},
      {Message::kImm | Message::kDir, "Dir Imm", "DIR IMM", 0},
      {Message::kAS | Message::kLok | Message::kKFS | Message::kTFS |
           Message::kCfm | Message::kScn,
       "Cfm TFS KFS Scn Lok A/S", "CFM TFS KFS LOK A/S", 0},
      // Flags that are not attributes appear nowhere.
      {Message::kEchomail | Message::kEmpty | Message::kRenewMsgId, "", "", 0},
  };
  for (const Row& r : rows) {
    Message m;
    m.flags = r.flags;
    EXPECT_EQ(r.attrText, m.AttrText()) << r.attrText;
    EXPECT_EQ(r.flagsText, m.FlagsText()) << r.attrText;
    EXPECT_EQ(r.word, m.AttrToWord()) << r.attrText;
  }

  // An all-ones word sets every attribute that has a word bit. It reads back as 0xFFFF minus the
  // unmapped bit 0x0400, which is 0xFBFF.
  Message all;
  all.AttrFromWord(0xFFFF);
  EXPECT_EQ(0xFBFF, all.AttrToWord());  // 0x0400 has no attribute
  EXPECT_EQ("Pvt Cra Rcv Snt Att Trn Orp K/S Loc Hld FRQ RRQ IRR ARQ FURQ",
            all.AttrText());
  // AttrFromWord only adds bits, so a zero word leaves the flags as they were.
  all.AttrFromWord(0);  // never clears
  EXPECT_EQ(0xFBFF, all.AttrToWord());
  // Each bit alone is its own attribute and nothing else, both ways.
  for (const AttributeInfo& a : kAttributes) {
    // Entries without a word bit, like Dir and Imm in the rows above, cannot be checked through
    // the word.
    if (!a.wordBit) continue;
    Message one;
    // The flags must be zeroed first, since a new message starts with kEmpty and that flag would
    // otherwise show beside the single attribute.
    one.flags = 0;
    one.AttrFromWord(a.wordBit);
    EXPECT_EQ(a.flag, one.flags) << a.name;
    EXPECT_EQ(a.wordBit, one.AttrToWord()) << a.name;
  }
  Message hold;
  hold.flags = 0;
  // 0x0600 is bits 0x0200 and 0x0400. The second maps to nothing, so only Hld appears.
  hold.AttrFromWord(0x0600);
  EXPECT_EQ("Hld", hold.AttrText());
}

// A final CR does not open another line: "a\rb" and "a\rb\r" both count 2. A lone "\r" is one
// empty line, and empty text counts 0.
TEST(MessageTest, LineCountAndBodyLength) {
  struct Row {
    const char* body;
    uint32_t lines;
  } rows[] = {{"a\rb", 2}, {"a\rb\r", 2}, {"", 0}, {"\r", 1}, {"\r\r", 2},
              {"abc", 1}};
  for (const Row& r : rows) {
    Message m;
    m.SetBody(r.body, strlen(r.body));
    EXPECT_EQ(r.lines, m.LineCount()) << r.body;
    EXPECT_EQ(strlen(r.body), m.BodyLength()) << r.body;
  }
}

// SetBody stops at the first NUL within the given length, so the 5 bytes store "ab". Setting any
// body clears kEmpty.
TEST(MessageTest, SetBodyStopsAtNulAndClearsEmpty) {
  Message m;
  m.SetBody("ab\0cd", 5);
  EXPECT_EQ("ab", m.body);
  EXPECT_FALSE(m.empty());
  m.SetBody("xyz", 3);
  EXPECT_EQ("xyz", m.body);
}

class DateTest : public ::testing::Test {
 protected:
  // Fixes the local zone with a POSIX rule: one hour east, with summer time from the last Sunday
  // of March to the last Sunday of October at 03:00. This makes LocalSeconds and the date texts
  // agree on any host.
  ScopedTz tz_{"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"};
};

// Two-digit years below 70 read as 20xx ("69" gives 2069), and 70 or more as 19xx. Month names
// match without case, and an unknown name counts as January. Text that yields nothing gives 1 Jan
// 2000 00:00. In the last row only "00" is read as the day before "5" misfits, giving day 0 of
// January 2000.
TEST_F(DateTest, KnownTexts) {
  struct Row {
    const char* text;
    int64_t expected;
  } rows[] = {
      {"31 Dec 99  23:59:59", LocalSeconds(1999, 12, 31, 23, 59, 59)},
      {"01 jan 70  00:00:00", LocalSeconds(1970, 1, 1, 0, 0, 0)},
      {"01 Jan 69  00:00:00", LocalSeconds(2069, 1, 1, 0, 0, 0)},
      {"05 Foo 04  09:07:02", LocalSeconds(2004, 1, 5, 9, 7, 2)},
      {"05 MAR 04  09:07:02", LocalSeconds(2004, 3, 5, 9, 7, 2)},
      // Blanks in the pattern match any run of white space, also none.
      {" 5 Mar 04 9:07:02", LocalSeconds(2004, 3, 5, 9, 7, 2)},
      {"05Mar04  09:07:02", LocalSeconds(2004, 3, 5, 9, 7, 2)},
      // Reading stops at the first misfit; unread fields count 0.
      {"05 Mar 04  09:07", LocalSeconds(2004, 3, 5, 9, 7, 0)},
      {"05 Mar 04", LocalSeconds(2004, 3, 5, 0, 0, 0)},
      // The other FTS-0001 form, with the day of the week, and a year
      // written with four digits.
      {"Fri 05 Mar 04 09:07", LocalSeconds(2004, 3, 5, 9, 7, 0)},
      {"Tue  1 Dec 26 14:30", LocalSeconds(2026, 12, 1, 14, 30, 0)},
      {"01 Dec 2026 14:30:00", LocalSeconds(2026, 12, 1, 14, 30, 0)},
      {"Mar 05 04", LocalSeconds(2000, 1, 1, 0, 0, 0)},
      {"", LocalSeconds(2000, 1, 1, 0, 0, 0)},
      // At most two digits per number.
      {"005 Mar 04  09:07:02", LocalSeconds(2000, 1, 0, 0, 0, 0)},
  };
  for (const Row& r : rows) EXPECT_EQ(r.expected, DateFromText(r.text)) << r.text;
  // A null text falls back exactly as an empty one does.
  EXPECT_EQ(LocalSeconds(2000, 1, 1, 0, 0, 0), DateFromText(nullptr));

  // Writing uses the two-blank FTS-0001 form with a two-digit year, so 2069 writes back as "69".
  EXPECT_STREQ("31 Dec 99  23:59:59",
               DateToText(LocalSeconds(1999, 12, 31, 23, 59, 59)));
  EXPECT_STREQ("05 Mar 04  09:07:02",
               DateToText(LocalSeconds(2004, 3, 5, 9, 7, 2)));
  EXPECT_STREQ("01 Jan 69  00:00:00",
               DateToText(LocalSeconds(2069, 1, 1, 0, 0, 0)));
}

TEST_F(DateTest, RoundTripAcrossSummerTime) {
  // Summer time in 2021 ran from 28 Mar 02:00 CET to 31 Oct 03:00 CEST.
  const int64_t points[] = {
      LocalSeconds(2021, 3, 28, 1, 59, 59),   // last second of winter time
      LocalSeconds(2021, 3, 28, 3, 0, 0),     // first second of summer time
      LocalSeconds(2021, 7, 1, 12, 0, 0),
      LocalSeconds(2021, 10, 31, 1, 59, 59),  // before the repeated hour
      LocalSeconds(2021, 10, 31, 3, 0, 0),    // after it
      LocalSeconds(2021, 12, 31, 23, 59, 59),
  };
  // Each instant beside both switches must read back exactly, not an hour off.
  for (int64_t t : points) {
    std::string text = DateToText(t);
    EXPECT_EQ(t, DateFromText(text.c_str())) << text;
  }
  // Each hour of a whole year, summer and winter alike.
  int64_t start = LocalSeconds(2021, 1, 1, 0, 0, 0);
  // The loop takes 8760 hourly steps through 2021.
  for (int64_t t = start; t < start + 365 * 86400; t += 3600) {
    std::string text = DateToText(t);
    int64_t back = DateFromText(text.c_str());
    // The hour repeated in autumn has one text for two moments; the text
    // reads back as one of them.
    if (back != t) {
      // The repeated 02:xx hour prints the same text under CEST and CET, one hour apart. So the
      // difference must be exactly 3600, and the moment read back must print the same text.
      EXPECT_EQ(3600, std::llabs(back - t)) << text;
      EXPECT_STREQ(text.c_str(), DateToText(back));
    }
  }
}

TEST(MessageTest, NextSerialDiffersBetweenCalls) {
  uint32_t a = NextSerial();
  uint32_t b = NextSerial();
  EXPECT_NE(a, b);
  // Unsigned subtraction makes a serial below eight times the current time wrap to a huge value
  // and fail this check.
  uint32_t now8 = static_cast<uint32_t>(platform::Now()) * 8u;
  EXPECT_LT(b - now8, 1000u);  // time times 8 plus a small counter
}

TEST(MessageTest, RecodeTranslatesTextFieldsAndKludges) {
  RecodeTable t;
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  // The table maps 'a' to 'z' to upper case by subtracting 32 and leaves other bytes as they are.
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  t['q'] = 0;    // text ends where the table gives NUL
  t[0] = 'Z';    // never: a NUL stays a NUL

  Message m;
  SetText(m, "\x01pid: abc\rhello qx\rworld\r", MessageOptions());
  m.SetSubject("subj");
  m.SetFromName("from");
  m.SetToName("to");
  // "hello qx\rworld\r" becomes "HELLO ": 'q' maps to NUL, so the body ends there. The kludge's
  // control byte passes through unchanged while its name and value are upper-cased.
  m.Recode(t);
  EXPECT_EQ("HELLO ", m.body);
  EXPECT_STREQ("SUBJ", m.subject);
  EXPECT_STREQ("FROM", m.fromName);
  EXPECT_STREQ("TO", m.toName);
  // The subject's last byte stays NUL after recoding.
  EXPECT_EQ(0, m.subject[Message::kSubjectSize - 1]);
  ASSERT_EQ(1u, m.kludges.size());
  EXPECT_EQ("\x01PID:", *m.kludges.front().name);
  EXPECT_EQ("ABC", *m.kludges.front().value);
}

// Despite the name, CopyHeader also copies the body. It leaves timesRead, date, area, routedVia
// and the kludge list untouched.
TEST(MessageTest, CopyHeaderCopiesHeaderTextAndFlagsOnly) {
  Message src;
  SetText(src, "\x01INTL 2:5020/1 2:5020/2\rbody\r", MessageOptions());
  src.SetSubject("s");
  src.SetFromName("f");
  src.SetToName("t");
  src.SetArea("AREA1");
  src.cost = 1;
  src.replyTo = 2;
  src.nextReply = 3;
  src.hdrZones = 4;
  src.hdrPoints = 5;
  src.timesRead = 6;
  src.date = 7;
  src.Set(Message::kPvt | Message::kEchomail);

  Message dst;
  // dst's own MSGID kludge must survive the copy, as checked at the end.
  SetText(dst, "\x01MSGID: 1:1/1 00000001\r", MessageOptions());
  dst.SetArea("KEEP");
  dst.SetRoutedVia("1:1/2");
  dst.timesRead = 60;
  dst.date = 70;
  dst.CopyHeader(src);
  EXPECT_EQ("2:5020/2", std::string(dst.fromAddr.ToStr().c_str()));
  EXPECT_EQ("2:5020/1", std::string(dst.toAddr.ToStr().c_str()));
  EXPECT_EQ("body\r", dst.body);
  EXPECT_STREQ("s", dst.subject);
  EXPECT_STREQ("f", dst.fromName);
  EXPECT_STREQ("t", dst.toName);
  EXPECT_EQ(1u, dst.cost);
  EXPECT_EQ(2u, dst.replyTo);
  EXPECT_EQ(3u, dst.nextReply);
  EXPECT_EQ(4u, dst.hdrZones);
  EXPECT_EQ(5u, dst.hdrPoints);
  EXPECT_EQ(src.flags, dst.flags);
  // Left as they were:
  EXPECT_EQ(60u, dst.timesRead);
  EXPECT_EQ(70, dst.date);
  EXPECT_STREQ("KEEP", dst.area);
  EXPECT_STREQ("1:1/2", dst.routedVia);
  ASSERT_EQ(1u, dst.kludges.size());
  EXPECT_EQ("\x01MSGID:", *dst.kludges.front().name);
}

TEST(MessageTest, DumpDescribesTheMessage) {
  ScopedTz tz("Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3");
  Message m;
  SetText(m, "AREA:TEST\r\x01MSGID: 1:100/200 0a1b2c3d\rHello\rWorld\r", MessageOptions());
  // A default-constructed kludge is a cleared entry; Dump prints it as the empty line after the
  // MSGID line.
  m.kludges.emplace_back();  // a cleared entry shows as an empty line
  m.SetFromName("John");
  m.SetToName("All");
  m.SetSubject("Hi");
  m.Set(Message::kPvt | Message::kKS);
  m.date = LocalSeconds(2004, 3, 5, 9, 7, 2);
  // Age is computed as Dump computes it: whole days since the date, by integer division.
  int64_t age = (platform::Now() - m.date) / 86400;

  LogCapture log(5);
  m.Dump();
  std::string dashes(54, '-');
  EXPECT_EQ(dashes + "\n"
                     "Message is not Empty\n"
                     "Message is Echomail\n"
                     "Area: TEST\n"
                     "Kludges:\n"
                     "'AREA:TEST'\n"
                     "'\x01MSGID:' --- '1:100/200 0a1b2c3d'\n"
                     "\n" +
                dashes + "\n"
                         "From : John (1:100/200)\n"
                         "To   : All (1:?/?)\n"
                         "Attr : Pvt K/S\n"
                         "Subj : Hi\n"
                         "Time : 05 Mar 04  09:07:02\n"
                         "Age  : " +
                std::to_string(age) +
                "\n"
                "Bytes: 12\n"
                "Lines: 2\n" +
                dashes + "\n",
            log.Text());

  // After Clear the message is reported empty although `date` stays, and a
  // date in the future gives age 0.
  m.Clear();
  // A date three days ahead must report age 0, not a negative count.
  m.date = platform::Now() + 86400 * 3;
  LogCapture log2(5);
  m.Dump();
  std::string text = log2.Text();
  EXPECT_NE(std::string::npos, text.find("Message is Empty\nMessage is Netmail\nKludges:\n"));
  EXPECT_NE(std::string::npos, text.find("Age  : 0\n"));
  // An empty name prints as nothing before the fully undefined address "?:?/?".
  EXPECT_NE(std::string::npos, text.find("From :  (?:?/?)\n"));
}

}  // namespace
