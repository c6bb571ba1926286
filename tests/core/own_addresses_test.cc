// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/own_addresses.h"

#include <gtest/gtest.h>

namespace {

// With only the main address set, it answers every destination. Once AKAs are added, 2:50/1
// matches both masks and gets 2:450/1, the AKA added first, while 3:3/3 matches only the wildcard
// and gets 1:1/1.
TEST(OwnAddressesTest, OurAkaForAndIsOurAddress) {
  auto A = FtnAddress::FromText;
  OwnAddresses own;
  own.SetMain(A("2:5020/9999"));
  EXPECT_STREQ("2:5020/9999", own.OurAkaFor(A("3:3/3")).ToStr().c_str());
  own.AddAka(A("2:450/1"), A("2:*/*.*"));
  own.AddAka(A("1:1/1"), A("*:*/*.*"));
  EXPECT_STREQ("2:450/1", own.OurAkaFor(A("2:50/1")).ToStr().c_str());
  EXPECT_STREQ("1:1/1", own.OurAkaFor(A("3:3/3")).ToStr().c_str());
  EXPECT_TRUE(own.IsOurAddress(A("1:1/1")));
  EXPECT_TRUE(own.IsOurAddress(A("2:5020/9999")));
  EXPECT_FALSE(own.IsOurAddress(A("2:5020/1")));
}

}  // namespace
