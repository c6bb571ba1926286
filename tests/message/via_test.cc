// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "message/via.h"

#include <gtest/gtest.h>

#include <string>

#include "core/file_utils.h"
#include "core/ftn_address.h"
#include "core/own_addresses.h"
#include "message/message_text.h"
#include "message/message.h"
#include "message/message_text.h"
#include "support/scoped_env.h"

namespace {

class ViaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    own_.SetMain(FtnAddress::FromText("1:100/1"));
    own_.AddAka(FtnAddress::FromText("2:5020/1.5"), FtnAddress::FromText("2:*/*"));
    opts_.own = &own_;
    // An offset of 3 appears as UTC+0300 in the old form and is subtracted from local time in the
    // new form.
    opts_.utcOffset = 3;
    msg_.toAddr = FtnAddress::FromText("1:100/2");
    at_ = LocalSeconds(2004, 3, 5, 9, 7, 2);
  }
  // Rebuilds the last kludge as name, blank, value. The name keeps its leading \x01. It needs at
  // least one kludge in the message.
  std::string Last() const {
    const Kludge* k = &msg_.kludges.back();
    return *k->name + " " + *k->value;
  }

  // The time zone is given both by name and as a POSIX TZ rule string. Declared first, it is
  // constructed before the other members and destroyed after them.
  ScopedTz tz_{"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"};
  OwnAddresses own_;
  MessageOptions opts_;
  Message msg_;
  int64_t at_ = 0;
};

TEST_F(ViaTest, BothForms) {
  // In the old form the program name comes before the local time, which is shown as given,
  // followed by the offset. In the new form, with offset 3, the local 09:07:02 minus 3 hours gives
  // the stamp time 060702, and the program name follows the stamp.
  EXPECT_EQ("\x01Via 1:100/1 Molvex 3.1.1-qz7/W32 05 Mar 2004 09:07:02 UTC+0300",
            OwnViaLine(msg_, at_, opts_));
  opts_.useNewVia = true;
  EXPECT_EQ("\x01Via 1:100/1 @20040305.060702.UTC Molvex 3.1.1-qz7/W32",
            OwnViaLine(msg_, at_, opts_));
  // With offset -5, the same local 09:07:02 plus 5 hours gives 140702 in the new form.
  opts_.utcOffset = -5;
  EXPECT_EQ("\x01Via 1:100/1 @20040305.140702.UTC Molvex 3.1.1-qz7/W32",
            OwnViaLine(msg_, at_, opts_));
  opts_.useNewVia = false;
  // Negative and zero offsets keep a sign and four digits: UTC-0500 and UTC+0000.
  EXPECT_NE(std::string::npos, OwnViaLine(msg_, at_, opts_).find(" UTC-0500"));
  opts_.utcOffset = 0;
  EXPECT_NE(std::string::npos, OwnViaLine(msg_, at_, opts_).find(" UTC+0000"));
  // Our AKA towards the recipient, with its point.
  msg_.toAddr = FtnAddress::FromText("2:5030/7");
  // A find result of 0 means the line starts with this prefix.
  EXPECT_EQ(0u, OwnViaLine(msg_, at_, opts_).find("\x01Via 2:5020/1.5 Molvex "));
}

TEST_F(ViaTest, OffsetFromTheSystemWhenNotGiven) {
  int expected = UtcOffsetHours();
  // 99 is taken as no offset given and is replaced by the system's hour offset. The expected value
  // comes from the same call, so the check holds in any zone.
  EXPECT_EQ(expected, ViaUtcOffset(99));
  EXPECT_EQ(-7, ViaUtcOffset(-7));  // a given offset is kept as it is
}

TEST_F(ViaTest, AddedAsTrailingKludge) {
  // SetText turns the MSGID line into a kludge and keeps hello as the body.
  SetText(msg_, "\x01MSGID: 1:100/9 00000001\rhello\r", opts_);
  AddViaAt(msg_, at_, opts_);
  EXPECT_EQ(2u, msg_.kludges.size());
  // The Via goes after the existing MSGID kludge, so it is the last one.
  EXPECT_EQ("\x01Via 1:100/1 Molvex 3.1.1-qz7/W32 05 Mar 2004 09:07:02 UTC+0300",
            Last());
  std::string out;
  // MSGID stays before the body and the Via follows it. Each line ends in CR, and the whole text
  // ends in one NUL.
  WriteText(msg_, opts_, &out);
  EXPECT_EQ(std::string("\x01MSGID: 1:100/9 00000001\rhello\r\x01Via 1:100/1 Molvex "
                        "3.1.1-qz7/W32 05 Mar 2004 09:07:02 UTC+0300\r") + '\0',
            out);
}

TEST_F(ViaTest, RoutedTwiceCarriesOneOwnVia) {
  // The other system's Via is the only kludge before ours is added.
  SetText(msg_, "hello\r\x01Via 1:200/1 @20040101.000000.UTC Other 1.0\r", opts_);
  AddViaAt(msg_, at_, opts_);
  EXPECT_EQ(2u, msg_.kludges.size());  // the other system's line is kept
  // A second pass replaces our own last line instead of adding one. There are still two kludges,
  // and the time moved on by 60 seconds to 09:08:02.
  AddViaAt(msg_, at_ + 60, opts_);
  EXPECT_EQ(2u, msg_.kludges.size());
  EXPECT_NE(std::string::npos, Last().find("09:08:02"));

  opts_.useNewVia = true;  // either form is recognised as ours
  // An old-form line of ours is replaced by a new-form one, and that one by another, so the count
  // stays at two.
  AddViaAt(msg_, at_, opts_);
  EXPECT_EQ(2u, msg_.kludges.size());
  AddViaAt(msg_, at_, opts_);
  EXPECT_EQ(2u, msg_.kludges.size());

  // A line after ours protects it.
  msg_.kludges.emplace_back("\x01Recd", "x");
  // Our earlier Via is no longer last, so it stays and a new one is appended. The other system's
  // Via, ours, Recd and the new Via make four kludges, three of them Via lines.
  AddViaAt(msg_, at_, opts_);
  EXPECT_EQ(4, CountVias(msg_, "") + 1);
}

TEST_F(ViaTest, OnlyTheLastOwnLineWithTheCurrentAkaIsDeleted) {
  // Each row is the only kludge of a message to 1:100/2, and deleted says whether DeleteOwnVia
  // removes it. Upper-case VIA and the new form are both taken as ours. A Via from 1:100/1 naming
  // another program stays.
  struct Row {
    const char* last;
    bool deleted;
  } rows[] = {
      {"\x01Via 1:100/1 Molvex 3.1.1-qz7/W32 01 Jan 2004 00:00:00 UTC+0300", true},
      {"\x01VIA 1:100/1 @20040101.000000.UTC Molvex 2.0", true},
      // Another AKA of ours: not the address used towards this recipient.
      {"\x01Via 2:5020/1.5 Molvex 3.1.1-qz7/W32 01 Jan 2004 00:00:00 UTC+0300", false},
      {"\x01Via 1:100/10 Molvex 3.1.1", false},  // prefix ends in a blank
      {"\x01Via 1:100/1 Other 1.0", false},
      {"\x01PATH: 1:100/1 Molvex x", false},
      {"\x01Via", false},
  };
  for (const Row& r : rows) {
    Message m;
    m.toAddr = FtnAddress::FromText("1:100/2");
    m.kludges.emplace_back(std::string_view(r.last));
    DeleteOwnVia(m, opts_);
    // r.last + 1 skips the leading \x01 in the failure message.
    EXPECT_EQ(r.deleted ? 0 : 1, static_cast<int>(m.kludges.size())) << r.last + 1;
  }
  Message none;
  DeleteOwnVia(none, opts_);  // no kludges at all
  EXPECT_TRUE(none.kludges.empty());
}

TEST_F(ViaTest, DeletionIsLoggedAtDetailLevel) {
  msg_.kludges.emplace_back(std::string_view("\x01Via 1:100/1 Molvex 1"));
  LogCapture log(5);
  // The logged prefix '1:100/1 ' ends in the blank that keeps a line from 1:100/10 from matching.
  DeleteOwnVia(msg_, opts_);
  EXPECT_EQ(
      "Delete our via. Via is '1:100/1 ' Via (or Klu) in msg: \x01Via '--' "
      "1:100/1 Molvex 1\n",
      log.Text());
}

TEST_F(ViaTest, CountVias) {
  // The lower-case via line counts as a Via. The bare \x01Via line and the PATH line do not.
  SetText(msg_,
          "hi\r\x01Via 1:100/1 Molvex 3.1.1 05 Mar 2004 09:07:02 UTC+0300\r"
          "\x01via 1:100/1 @20040305.060702.UTC Molvex 3.1.1\r"
          "\x01Via 1:100/10 @20040305.060702.UTC Other 1\r"
          "\x01Via\r\x01PATH: 1:100/1\r", opts_);
  // An empty kludge after the parsed ones must be passed over without being counted.
  msg_.kludges.emplace_back();
  // With the trailing blank, only the two 1:100/1 lines match. Without it, 1:100/10 matches too.
  EXPECT_EQ(2, CountVias(msg_, "1:100/1 "));
  EXPECT_EQ(3, CountVias(msg_, "1:100/1"));
  EXPECT_EQ(0, CountVias(msg_, "molvex"));  // case as written
  // An empty prefix counts the three Via lines that carry text, and still leaves out the bare
  // \x01Via.
  EXPECT_EQ(3, CountVias(msg_, ""));
  // A null prefix counts nothing.
  EXPECT_EQ(0, CountVias(msg_, nullptr));
}

}  // namespace
