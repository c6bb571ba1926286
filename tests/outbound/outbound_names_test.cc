// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/own_addresses.h"
#include "platform/memory_file_system.h"

namespace {

// Fixture shared by every test here: one main address of our own, and an options block whose
// outbound and file-box roots are the prefixes every expected name below starts with.
class OutboundNamesTest : public ::testing::Test {
 protected:
  OutboundNamesTest() {
    own.SetMain(FtnAddress(2, 5020, 9999, 0));
    // The options keep a pointer to the fixture's own member, so own must outlive every call that
    // reads opts.
    opts.own = &own;
    opts.outbound = "out/";
    opts.fileBoxDir = "boxes/";
  }
  OwnAddresses own;
  OutboundOptions opts;
};

// Net and node become four hex digits each, so 2:450/1 gives 01c20001 (450 is 0x1c2). A point adds
// a .pnt directory holding the point in eight digits. A zone other than our main zone 2 moves the
// name into out.<zone in hex>, at least three digits wide: 10 gives out.00a and 4096 gives
// out.1000.
TEST_F(OutboundNamesTest, BinkleyAndNumericNames) {
  const struct {
    FtnAddress a;
    bool aso;
    const char* base;
  } rows[] = {
      {FtnAddress(2, 450, 1, 0), false, "out/01c20001"},
      {FtnAddress(2, 450, 2, 7), false, "out/01c20002.pnt/00000007"},
      {FtnAddress(3, 690, 12, 0), false, "out.003/02b2000c"},
      {FtnAddress(3, 690, 12, 4), false, "out.003/02b2000c.pnt/00000004"},
      {FtnAddress(10, 1, 1, 0), false, "out.00a/00010001"},
      {FtnAddress(4096, 65535, 65535, 65535), false, "out.1000/ffffffff.pnt/0000ffff"},
      {FtnAddress(2, 450, 1, 0), true, "out/2.450.1.0"},
      {FtnAddress(3, 690, 12, 4), true, "out/3.690.12.4"},
  };
  for (const auto& r : rows) {
    // opts is shared across the loop, so useAso is set on every row rather than only when it
    // changes.
    opts.useAso = r.aso;
    EXPECT_EQ(r.base, OutboundBase(r.a, opts)) << r.base;
  }
}

// Flavour values 0 to 4 index both tables in the same order, and value 4 maps to no extension;
// values outside that range also give an empty string.
TEST_F(OutboundNamesTest, FlavourExtensions) {
  const char* packets[] = {".dut", ".cut", ".hut", ".out", ""};
  const char* lists[] = {".dlo", ".clo", ".hlo", ".flo", ""};
  for (int f = 0; f <= 4; ++f) {
    EXPECT_STREQ(packets[f], PacketExtension(static_cast<Flavour>(f)));
    EXPECT_STREQ(lists[f], AttachListExtension(static_cast<Flavour>(f)));
  }
  EXPECT_STREQ("", PacketExtension(static_cast<Flavour>(5)));
  EXPECT_STREQ("", AttachListExtension(static_cast<Flavour>(-1)));
}

// Hold adds an h in the tmlong and tmshort styles, while the crash, normal and direct rows add no
// letter.
TEST_F(OutboundNamesTest, FileBoxNames) {
  const struct {
    FileBoxStyle style;
    FtnAddress a;
    Flavour flavour;
    const char* box;
  } rows[] = {
      {FileBoxStyle::kLong, FtnAddress(2, 450, 1, 0), Flavour::kHold, "boxes/2.450.1.0"},
      {FileBoxStyle::kTmlong, FtnAddress(2, 450, 1, 0), Flavour::kHold, "boxes/2.450.1.0.h"},
      {FileBoxStyle::kTmlong, FtnAddress(2, 450, 1, 3), Flavour::kCrash, "boxes/2.450.1.3"},
      {FileBoxStyle::kTmshort, FtnAddress(2, 450, 1, 0), Flavour::kHold, "boxes/020E2001.00h"},
      {FileBoxStyle::kTmshort, FtnAddress(2, 450, 2, 0), Flavour::kNormal, "boxes/020E2002.00"},
      // Each field keeps its low digits only.
      {FileBoxStyle::kTmshort, FtnAddress(1023, 32767, 32767, 1023), Flavour::kDirect,
       "boxes/VVVVVVVV.VV"},
      {FileBoxStyle::kTmshort, FtnAddress(1024, 32768, 0, 1024), Flavour::kDirect,
       "boxes/00000000.00"},
  };
  for (const auto& r : rows) {
    opts.fileBoxType = r.style;
    EXPECT_EQ(r.box, FileBoxPath(r.a, r.flavour, opts)) << r.box;
  }
}

// The other spellings flip the case of the base and the extension: all capitals first, then the
// extension alone, then the base alone; the given spelling is never returned.
TEST_F(OutboundNamesTest, OtherSpellingsOfAName) {
  EXPECT_EQ((std::vector<std::string>{"out/01C20001.BSY", "out/01c20001.BSY",
                                      "out/01C20001.bsy"}),
            OtherSpellings("out/01c20001.bsy"));
  // Digits have no case: only the extension changes.
  EXPECT_EQ(std::vector<std::string>{"out/2.450.1.0.OUT"}, OtherSpellings("out/2.450.1.0.out"));
  // A base of digits and an extension of digits have no letters to flip, so the list is empty.
  EXPECT_EQ(std::vector<std::string>{}, OtherSpellings("out/0000.123"));
  // The directories keep their spelling.
  EXPECT_EQ("out.00a/01c2.pnt/0000000A.BSY", OtherSpellings("out.00a/01c2.pnt/0000000a.bsy")[0]);
}

// The directory is accepted with or without its trailing slash, and a name already present in the
// file system is not handed out again.
TEST_F(OutboundNamesTest, NewPacketNamesAreFreshLowerCase) {
  platform::MemoryFileSystem fs;
  fs.AddDirectory("apkt");
  std::string a = NewPacketName("apkt", fs);
  fs.AddFile(a, "x");
  std::string b = NewPacketName("apkt/", fs);
  EXPECT_NE(a, b);
  for (const std::string& p : {a, b}) {
    // Five characters for "apkt/", eight hex digits and four for ".pkt" make 17.
    ASSERT_EQ(17u, p.size()) << p;
    EXPECT_EQ("apkt/", p.substr(0, 5));
    EXPECT_EQ(".pkt", p.substr(13));
    for (char c : p.substr(5, 8)) EXPECT_TRUE(isdigit(c) || (c >= 'a' && c <= 'f')) << p;
  }
}

}  // namespace
