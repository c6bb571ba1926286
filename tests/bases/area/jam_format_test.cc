// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/jam_format.h"

#include <gtest/gtest.h>

#include "core/coding.h"

namespace {

// JamCrc folds ASCII case before hashing, so both spellings of the name give one value. The two
// bytes that differ only by 0x20 outside ASCII are not folded and must hash apart.
TEST(JamCrcTest, KnownValues) {
  EXPECT_EQ(0x84E5B4A9u, JamCrc("Test Sysop"));
  EXPECT_EQ(0x84E5B4A9u, JamCrc("TEST SYSOP"));
  EXPECT_EQ(0x702E15CFu, JamCrc("2:450/2.7 22446b00"));
  EXPECT_EQ(0xFFFFFFFFu, JamCrc(""));
  // Only ASCII letters are folded.
  EXPECT_NE(JamCrc("\xC4"), JamCrc("\xE4"));
}

// The wall clock is counted as if it were UTC, with no zone shift. The 10:07:02 value 0x40485146
// is exactly 0xE10, or 3600 seconds, above 09:07:02. A default WallClock and any moment before
// 1970 both give 0, and 0 decodes to an invalid clock. 0xFFFFFFFF decodes to 2106-02-07 06:28:15,
// the top of an unsigned 32-bit count.
TEST(JamTimeTest, LocalWallClockCountedAsUtc) {
  const WallClock w{2004, 3, 5, 9, 7, 2};
  EXPECT_EQ(0x40484336u, JamTimeFromWallClock(w));
  EXPECT_EQ(w, WallClockFromJamTime(0x40484336u));
  EXPECT_EQ(0x40485146u, JamTimeFromWallClock({2004, 3, 5, 10, 7, 2}));
  EXPECT_EQ(0u, JamTimeFromWallClock(WallClock()));
  EXPECT_EQ(0u, JamTimeFromWallClock({1969, 12, 31, 23, 59, 59}));
  EXPECT_FALSE(WallClockFromJamTime(0).valid());
  EXPECT_EQ((WallClock{2106, 2, 7, 6, 28, 15}), WallClockFromJamTime(0xFFFFFFFFu));
}

// Each row must map exactly in both directions, so a row holds only bits with a one-to-one
// counterpart. Rows with several bits check that bits are mapped on their own and ORed together.
TEST(JamAttributeTest, MappedBothWays) {
  struct Case {
    uint32_t xmsg_bits, jam_bits;
  };
  const Case cases[] = {
      {xmsg::kPrivate | xmsg::kKill | xmsg::kLocal, 0x25},
      {xmsg::kCrash, jamfmt::kCrash},
      {xmsg::kFile, jamfmt::kFileAttach},
      {xmsg::kForward, jamfmt::kInTransit},
      {xmsg::kDirect, jamfmt::kDirect},
      {xmsg::kReceiptRequest | xmsg::kIsReceipt, jamfmt::kReceiptReq | jamfmt::kConfirmReq},
      {xmsg::kImmediate | xmsg::kLocked, jamfmt::kImmediate | jamfmt::kLocked},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.jam_bits, JamAttributeFromXmsg(c.xmsg_bits)) << std::hex << c.xmsg_bits;
    EXPECT_EQ(c.xmsg_bits, XmsgAttributeFromJam(c.jam_bits)) << std::hex << c.jam_bits;
  }
  // No counterpart: dropped.
  EXPECT_EQ(0u, JamAttributeFromXmsg(xmsg::kAuditRequest | xmsg::kUpdateRequest |
                                     xmsg::kScanned | xmsg::kUid));
  // JAM bits without an Xmsg counterpart are dropped the same way, so a JAM to Xmsg conversion can
  // lose them.
  EXPECT_EQ(0u, XmsgAttributeFromJam(jamfmt::kTypeNet | jamfmt::kDeleted | jamfmt::kKillFile));
}

// EncodeTo writes exactly kHeaderInfoSize bytes, led by "JAM" and a NUL. DecodeFrom reads every
// field back, the reserved area included, and returns false when the four signature bytes differ.
TEST(JamHeaderInfoTest, RoundTripKeepsReservedBytes) {
  JamHeaderInfo info;
  info.DateCreated = 0x40485146;
  info.ModCounter = 0x80000001u;  // bytes from 0x80 up stay unsigned
  info.ActiveMsgs = 3;
  // A nonzero reserved byte shows that the reserved area is carried through rather than rewritten
  // as zeros.
  info.reserved[0] = '\x7f';
  std::string b;
  info.EncodeTo(&b);
  ASSERT_EQ(jamfmt::kHeaderInfoSize, b.size());
  EXPECT_EQ(std::string("JAM\0", 4), b.substr(0, 4));
  ByteReader r(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  JamHeaderInfo back;
  ASSERT_TRUE(back.DecodeFrom(&r));
  EXPECT_EQ(0x80000001u, back.ModCounter);
  EXPECT_EQ(info.reserved, back.reserved);
  // Changing only the signature's NUL must be enough for DecodeFrom to refuse.
  b[3] = 'X';
  ByteReader bad(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  EXPECT_FALSE(back.DecodeFrom(&bad));
}

// Each subfield is an 8-byte head followed by its data, so "John Doe", "unknown" and "" take 24
// head bytes plus 8+7+0 data bytes, 39 in all. DecodeFixed reports that total as SubfieldLen. The
// unknown ids 999 and 2000 are kept with LoID and HiID intact.
TEST(JamMessageHeaderTest, SubfieldsBoundedByWhatIsThere) {
  JamMessageHeader h;
  h.subfields = {{jamfmt::kSenderName, 0, "John Doe"}, {999, 7, "unknown"}, {2000, 0, ""}};
  std::string b;
  h.EncodeTo(&b);
  ASSERT_EQ(jamfmt::kFixedHeaderSize + 8 + 8 + 8 + 7 + 8, b.size());
  ByteReader r(reinterpret_cast<const uint8_t*>(b.data()), b.size());
  JamMessageHeader back;
  ASSERT_TRUE(back.DecodeFixed(&r));
  EXPECT_EQ(39u, back.SubfieldLen);
  // DecodeFixed leaves the reader just past the fixed part, so Position and Remaining cover
  // exactly the subfield bytes.
  const uint8_t* sub = r.Position();
  ASSERT_TRUE(back.DecodeSubfields(sub, r.Remaining()));
  ASSERT_EQ(3u, back.subfields.size());
  EXPECT_EQ(999, back.subfields[1].LoID);
  EXPECT_EQ(7, back.subfields[1].HiID);
  // Find yields a pointer to a subfield with the given id, or null when none has it.
  ASSERT_NE(nullptr, back.Find(jamfmt::kSenderName));
  EXPECT_EQ(nullptr, back.Find(jamfmt::kSubject));

  // A DatLen past the end is cut to what is left; a head cut short ends it.
  std::string huge = b.substr(jamfmt::kFixedHeaderSize, 16);
  // These two bytes lie in the first head's length field, making DatLen far larger than the 16
  // bytes handed over.
  huge[4] = '\xff';
  huge[7] = '\xff';
  // The oversized subfield keeps the 8 bytes that remain, which are still "John Doe", and is
  // stored. The call still reports false.
  ASSERT_FALSE(back.DecodeSubfields(reinterpret_cast<const uint8_t*>(huge.data()), huge.size()));
  ASSERT_EQ(1u, back.subfields.size());
  EXPECT_EQ("John Doe", back.subfields[0].data);
  // Five bytes are less than one head, so nothing is decoded. The earlier list is cleared, showing
  // DecodeSubfields replaces the vector rather than appending to it.
  ASSERT_FALSE(back.DecodeSubfields(sub, 5));
  EXPECT_TRUE(back.subfields.empty());
}

}  // namespace
