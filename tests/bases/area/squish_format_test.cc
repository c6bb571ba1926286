// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/squish_format.h"

#include <gtest/gtest.h>

#include "core/coding.h"

namespace {

// SquishHash must reproduce a fixed value, treat upper and lower case alike, give 0 for an empty
// name, stop at an embedded NUL, add high bytes unsigned, and always clear bit 31.
TEST(SquishHashTest, KnownValuesAndTheOrQuirk) {
  EXPECT_EQ(0x2680AEE0u, SquishHash("Test Sysop"));
  EXPECT_EQ(SquishHash("test sysop"), SquishHash("TEST SYSOP"));
  EXPECT_EQ(0u, SquishHash(""));
  // Stops at a NUL, as the C string it was written for.
  EXPECT_EQ(SquishHash("ab"), SquishHash(std::string("ab\0cd", 5)));
  // A byte from 0x80 up is added as it is, never sign-extended.
  EXPECT_EQ(0xE9u, SquishHash("\xE9"));
  // Eight characters push bits into the top nibble, which is ORed back in
  // rather than XORed away, and the hash keeps bit 31 clear.
  uint32_t h = 0;
  // Rebuilds the expected hash by hand from the lower-case letters and compares it with an
  // upper-case input, so the hash must fold to lower case before each byte is added.
  for (char c : std::string("abcdefgh")) {
    h = (h << 4) + static_cast<uint8_t>(c);
    const uint32_t g = h & 0xF0000000u;
    // By the eighth character the first byte has been shifted 28 bits, so its low nibble lands in
    // the top nibble and g is nonzero; g >> 24 copies that nibble into bits 4 to 7.
    if (g) h |= (g >> 24) | g;
  }
  // Bit 31 is masked off only at the end, so the top nibble set during the loop still feeds every
  // later step.
  EXPECT_EQ(h & 0x7FFFFFFFu, SquishHash("ABCDEFGH"));
  // Sixteen characters shift the top nibble many times over, and bit 31 must still come out clear.
  EXPECT_EQ(0u, SquishHash("ABCDEFGHIJKLMNOP") & 0x80000000u);
}

TEST(DosStampTest, WordsBothWays) {
  struct Case {
    WallClock w;
    uint16_t date, time;
  };
  // Worked numbers: 2004-03-05 is (24 << 9) | (3 << 5) | 5 = 0x3065, and 09:07:02 is (9 << 11) |
  // (7 << 5) | (2 / 2) = 0x48E1. The second row changes only the hour, and the last two rows are
  // the first and last dates that fit.
  const Case cases[] = {
      {{2004, 3, 5, 9, 7, 2}, 0x3065, 0x48E1},
      {{2004, 3, 5, 10, 7, 2}, 0x3065, 0x50E1},
      {{1980, 1, 1, 0, 0, 0}, 0x0021, 0x0000},
      {{2107, 12, 31, 23, 59, 58}, 0xFF9F, 0xBF7D},
  };
  for (const Case& c : cases) {
    DosStamp s = DosStamp::FromWallClock(c.w);
    EXPECT_EQ(c.date, s.date) << c.w.year;
    EXPECT_EQ(c.time, s.time) << c.w.year;
    // Every case uses an even second, so the round trip gives back the exact WallClock.
    EXPECT_EQ(c.w, s.ToWallClock()) << c.w.year;
  }
  // Only even seconds fit.
  EXPECT_EQ(58, DosStamp::FromWallClock({2000, 1, 1, 0, 0, 59}).ToWallClock().second);
  // What cannot be stored becomes the zero stamp, and that reads as no date.
  for (WallClock w : {WallClock{1979, 12, 31, 0, 0, 0}, WallClock{2108, 1, 1, 0, 0, 0},
                      WallClock{2000, 13, 1, 0, 0, 0}, WallClock{}}) {
    // 1979, 2108, month 13 and a default WallClock all fall outside the stamp's fields.
    DosStamp s = DosStamp::FromWallClock(w);
    EXPECT_EQ(0, s.date);
    EXPECT_EQ(0, s.time);
  }
  EXPECT_FALSE(DosStamp{}.ToWallClock().valid());
  EXPECT_FALSE((DosStamp{0x3065, 0xBFFF}.ToWallClock().valid()));  // minute 63
}

// A default header encodes to exactly kBaseHeaderSize bytes, has fixed values at offsets 0, 20,
// 120 and 130, and passes its own Check.
TEST(SquishBaseHeaderTest, NewBaseLayout) {
  SquishBaseHeader h;
  std::string b;
  h.EncodeTo(&b);
  ASSERT_EQ(sqfmt::kBaseHeaderSize, b.size());
  const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data());
  EXPECT_EQ(256, DecodeFixed16(p + 0));
  EXPECT_EQ(1u, DecodeFixed32(p + 20));
  EXPECT_EQ(256u, DecodeFixed32(p + 120));
  EXPECT_EQ(28, DecodeFixed16(p + 130));
  std::string why;
  EXPECT_TRUE(h.Check(&why)) << why;

  // Each field gets a distinct nonzero value, so a field that is dropped or swapped in encoding
  // breaks the equality check.
  h.num_msg = h.high_msg = 7;
  h.uid = 9;
  h.begin_frame = 0x100;
  h.last_frame = 0x200;
  h.end_frame = 0x400;
  h.max_msg = 5;
  // The reserved bytes must round-trip as well, not come back zeroed.
  h.rsvd2[3] = 'x';
  b.clear();
  h.EncodeTo(&b);
  ByteReader r(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  SquishBaseHeader back;
  ASSERT_TRUE(back.DecodeFrom(&r));
  EXPECT_EQ(h, back);
  // A reader one byte short of the header makes DecodeFrom fail instead of reading past the end.
  ByteReader shortr(reinterpret_cast<const uint8_t*>(b.data()), b.size() - 1);
  EXPECT_FALSE(back.DecodeFrom(&shortr));
}

TEST(SquishBaseHeaderTest, ChecksOnOpening) {
  struct Case {
    const char* name;
    void (*change)(SquishBaseHeader*);
  };
  // The rules implied here are: the count equals the high count and is at most uid + 1, it is not
  // over a million, len is from 256 to 1023, the frame header size is at least 28, end_frame is
  // nonzero, frame offsets lie before the end, and begin_frame is not moved without last_frame.
  const Case bad[] = {
      {"count differs from high", [](SquishBaseHeader* h) { h->num_msg = 2; }},
      {"more than uid allows", [](SquishBaseHeader* h) { h->num_msg = h->high_msg = 5; }},
      {"over a million", [](SquishBaseHeader* h) {
         h->num_msg = h->high_msg = 1000001;
         h->uid = 2000000;
       }},
      {"short len", [](SquishBaseHeader* h) { h->len = 255; }},
      {"long len", [](SquishBaseHeader* h) { h->len = 1024; }},
      {"small frame header", [](SquishBaseHeader* h) { h->sz_sqhdr = 27; }},
      {"end zero", [](SquishBaseHeader* h) { h->end_frame = 0; }},
      {"begin past end", [](SquishBaseHeader* h) { h->begin_frame = h->last_frame = 0x1000; }},
      {"free past end", [](SquishBaseHeader* h) { h->free_frame = h->last_free_frame = 0x1000; }},
      {"one-ended chain", [](SquishBaseHeader* h) { h->begin_frame = 0x100; }},
  };
  for (const Case& c : bad) {
    SquishBaseHeader h;
    // The default header passes Check, and an end of 0x800 keeps offsets of 0x100 inside it, so
    // each case breaks only the rule it changes.
    h.end_frame = 0x800;
    c.change(&h);
    std::string why;
    EXPECT_FALSE(h.Check(&why)) << c.name;
    // A failing Check must also say why.
    EXPECT_FALSE(why.empty()) << c.name;
  }
  SquishBaseHeader ok;
  ok.num_msg = ok.high_msg = 3;
  ok.uid = 2;  // uid + 1 is still allowed
  // 1023 is the largest len accepted, one below the "long len" case.
  ok.len = 1023;
  ok.end_frame = 1023;
  std::string why;
  EXPECT_TRUE(ok.Check(&why)) << why;
}

// XMSG round trip: fields that are too long are cut on encoding, and the umsgid passed in is kept
// only while the MSGUID bit is set.
TEST(XmsgTest, RoundTripAndCuts) {
  AreaHeader h;
  h.attr = xmsg::kPrivate | xmsg::kUid | xmsg::kLocked;
  h.from = std::string(50, 'f');
  h.to = "To";
  h.subj = std::string(80, 's');
  h.orig = {2, 450, 2, 7};
  // A zone of 65535 checks that the full 16-bit value survives.
  h.dest = {65535, 1, 2, 3};
  h.date_written = {2004, 3, 5, 9, 7, 2};
  h.replyto = 77;
  // Only the 19-character standard date survives; the trailing text is cut.
  h.ftsc_date = "05 Mar 04  09:07:02 and more";
  std::string b;
  EncodeXmsg(h, 42, &b);
  ASSERT_EQ(sqfmt::kXmsgSize, b.size());
  ByteReader r(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  AreaHeader back;
  ASSERT_TRUE(DecodeXmsg(&r, &back));
  EXPECT_EQ(h.attr, back.attr);
  // 50 characters come back as 35, and the subject's 80 come back as 71.
  EXPECT_EQ(std::string(35, 'f'), back.from);
  EXPECT_EQ(std::string(71, 's'), back.subj);
  EXPECT_EQ(h.dest, back.dest);
  EXPECT_EQ(h.date_written, back.date_written);
  // date_arrived was never set, so it reads back as no date.
  EXPECT_FALSE(back.date_arrived.valid());
  EXPECT_EQ(77u, back.replyto);
  EXPECT_EQ(42u, back.umsgid);
  EXPECT_EQ("05 Mar 04  09:07:02", back.ftsc_date);

  // Without the MSGUID bit the umsgid field means nothing.
  h.attr = 0;
  b.clear();
  EncodeXmsg(h, 42, &b);
  ByteReader r2(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  ASSERT_TRUE(DecodeXmsg(&r2, &back));
  EXPECT_EQ(0u, back.umsgid);
}

}  // namespace
