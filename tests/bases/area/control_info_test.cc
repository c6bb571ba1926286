// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/control_info.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvertControlInfoTest, AddressesFromIntlFmptTopt) {
  struct Case {
    const char* ctrl;
    AreaAddress orig, dest;  // what the header says
    const char* left;
    AreaAddress want_orig, want_dest;
  };
  const Case cases[] = {
      {"\x01MSGID: x\x01INTL 2:450/1 2:450/2\x01" "FMPT 7", {0, 450, 2, 0}, {0, 450, 1, 0},
       "\x01MSGID: x", {2, 450, 2, 7}, {2, 450, 1, 0}},
      {"\x01INTL 1:10/1 2:20/2\x01TOPT 3", {0, 20, 2, 0}, {0, 10, 1, 0}, "",
       {2, 20, 2, 0}, {1, 10, 1, 3}},
      // An INTL that disagrees with the header stays and is not used.
      {"\x01INTL 2:450/9 2:450/2", {0, 450, 2, 0}, {0, 450, 1, 0},
       "\x01INTL 2:450/9 2:450/2", {0, 450, 2, 0}, {0, 450, 1, 0}},
      {"\x01INTL garbage\x01" "FMPT x", {1, 2, 3, 4}, {5, 6, 7, 8}, "\x01INTL garbage",
       {1, 2, 3, 4}, {5, 6, 7, 8}},
      // INTLX is another kludge.
      {"\x01INTLX 2:1/1 2:1/2", {0, 1, 2, 0}, {0, 1, 1, 0}, "\x01INTLX 2:1/1 2:1/2",
       {0, 1, 2, 0}, {0, 1, 1, 0}},
      {"", {1, 2, 3, 4}, {5, 6, 7, 8}, "", {1, 2, 3, 4}, {5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    std::string ctrl = c.ctrl;
    AreaAddress orig = c.orig, dest = c.dest;
    ConvertControlInfo(&ctrl, &orig, &dest);
    EXPECT_EQ(c.left, ctrl) << c.ctrl;
    EXPECT_EQ(c.want_orig, orig) << c.ctrl;
    EXPECT_EQ(c.want_dest, dest) << c.ctrl;
  }
}

}  // namespace
