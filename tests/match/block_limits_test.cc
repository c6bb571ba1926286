// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/block_limits.h"

#include <gtest/gtest.h>

namespace {

// Resolve builds one set of limits, field by field, from the block's own values and the global
// ones.
TEST(BlockLimitsTest, TheBlocksOwnValuesWinOverTheGlobalOnes) {
  BlockLimits global{5, 100, "loop", "/global/"};
  BlockLimits none;
  BlockLimits r = BlockLimits::Resolve(none, global);
  EXPECT_EQ(5u, r.maxAge);
  EXPECT_EQ(100u, r.maxAttachSize);
  EXPECT_EQ("loop", r.loopStr);
  EXPECT_EQ("/global/", r.fileInbound);
  // The block's 7 and "/block/in/" win, while its 0 and empty loop string fall back to the global
  // 100 and "loop".
  BlockLimits own{7, 0, "", "/block/in/"};
  r = BlockLimits::Resolve(own, global);
  EXPECT_EQ(7u, r.maxAge);
  EXPECT_EQ(100u, r.maxAttachSize);
  EXPECT_EQ("loop", r.loopStr);
  EXPECT_EQ("/block/in/", r.fileInbound);
}

}  // namespace
