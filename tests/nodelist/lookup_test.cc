// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "nodelist/lookup.h"

#include <gtest/gtest.h>

#include "nodelist/nodelist_fixture.h"

namespace {

using namespace nodelist;

// Every test shares one tree built from the sample nodelist followed by the sample point list,
// both passed to TreeOf with zone 0.
class LookupTest : public ::testing::Test {
 protected:
  LookupTest()
      : tree_(nodelist_test::TreeOf({{nodelist_test::SampleNodelist(), 0},
                                     {nodelist_test::SamplePointlist(), 0}})) {}

  // Lets the tables below give addresses as text.
  static FtnAddress A(const char* text) { return FtnAddress::FromText(text); }

  NodeTree tree_;
};

TEST_F(LookupTest, FindAndStatus) {
  // A listed node yields a value built from its entry type and number. A /0 net or region entry
  // yields HOST_VALUE, and an address not listed yields NONODE.
  const uint32_t kNode1 = MakeValue(ORDINARY, 1);
  struct Row {
    const char* addr;
    uint32_t find, findSoft, status;
  } rows[] = {
      {"2:450/1", kNode1, kNode1, kNode1},
      {"2:450/2", MakeValue(PVT, 2), MakeValue(PVT, 2), MakeValue(PVT, 2)},
      {"2:450/3", MakeValue(HOLD, 3), MakeValue(HOLD, 3), MakeValue(HOLD, 3)},
      {"2:450/4", MakeValue(DOWN, 4), MakeValue(DOWN, 4), MakeValue(DOWN, 4)},
      {"2:450/100", MakeValue(HUB, 100), MakeValue(HUB, 100),
       MakeValue(HUB, 100)},
      {"2:450/0", HOST_VALUE, HOST_VALUE, HOST_VALUE},
      {"2:24/0", HOST_VALUE, HOST_VALUE, HOST_VALUE},
      {"2:24/100", MakeValue(ORDINARY, 100), MakeValue(ORDINARY, 100),
       MakeValue(ORDINARY, 100)},
      {"2:2/1", kNode1, kNode1, kNode1},
      {"2:450/77", NONODE, NONODE, NONODE},
      {"2:999/1", NONODE, HOST_VALUE, NONODE},
      {"5:5/5", NONODE, HOST_VALUE, NONODE},
      {"3:3000/1", kNode1, kNode1, kNode1},
  };
  // Each address is checked with default settings and again with softCheck. softCheck turns NONODE
  // into HOST_VALUE only where the net or zone is not listed (2:999/1, 5:5/5), not for 2:450/77 in
  // a listed net. Status is the same either way.
  for (const Row& r : rows) {
    LookupSettings s;
    EXPECT_EQ(r.find, FindInTree(tree_, s, A(r.addr))) << r.addr;
    EXPECT_EQ(r.status, StatusInTree(tree_, s, A(r.addr))) << r.addr;
    s.softCheck = true;
    EXPECT_EQ(r.findSoft, FindInTree(tree_, s, A(r.addr))) << r.addr;
    EXPECT_EQ(r.status, StatusInTree(tree_, s, A(r.addr))) << r.addr;
  }
}

TEST_F(LookupTest, PointsUnderNeverHardSoft) {
  const uint32_t kNode1 = MakeValue(ORDINARY, 1);
  const uint32_t kPvt2 = MakeValue(PVT, 2);
  // never, hard and soft are the FindInTree results under each checkPoints setting. In the tree,
  // node 2:450/1 lists points 1 and 2, and 2:450/2 lists none.
  struct Row {
    const char* addr;
    uint32_t never, hard, soft;
  } rows[] = {
      {"2:450/1.1", kNode1, kNode1, kNode1},  // a listed point
      {"2:450/1.9", kNode1, NONODE, NONODE},  // its node lists others
      {"2:450/2.1", kPvt2, NONODE, kPvt2},    // its node lists none
      {"2:450/1.0", kNode1, kNode1, kNode1},  // point 0 is the node
  };
  for (const Row& r : rows) {
    LookupSettings s;
    s.checkPoints = kCheckPointsNever;
    EXPECT_EQ(r.never, FindInTree(tree_, s, A(r.addr))) << r.addr;
    s.checkPoints = kCheckPointsHard;
    EXPECT_EQ(r.hard, FindInTree(tree_, s, A(r.addr))) << r.addr;
    // Status never looks at points.
    EXPECT_EQ(r.never, StatusInTree(tree_, s, A(r.addr))) << r.addr;
    // Soft checking refuses an unlisted point only when its node lists points of its own. Hard
    // checking refuses it whether or not the node lists any, as 2:450/2.1 shows.
    s.checkPoints = kCheckPointsSoft;
    EXPECT_EQ(r.soft, FindInTree(tree_, s, A(r.addr))) << r.addr;
  }
}

TEST_F(LookupTest, CheckingOffAndNoNodelist) {
  LookupSettings off;
  // With checking off, each of these addresses (listed, unlisted, held or in an unknown zone) is
  // found as HOST_VALUE and has status 0.
  off.checkingOff = true;
  for (const char* addr : {"2:450/1", "2:450/77", "7:7/7.7", "2:450/3"}) {
    EXPECT_EQ(HOST_VALUE, FindInTree(tree_, off, A(addr))) << addr;
    EXPECT_EQ(0u, StatusInTree(tree_, off, A(addr))) << addr;
  }
  // An empty tree finds nothing and matches nothing. softCheck makes FindInTree answer HOST_VALUE,
  // but status stays NONODE.
  NodeTree none;
  LookupSettings s;
  EXPECT_EQ(NONODE, FindInTree(none, s, A("2:450/1")));
  EXPECT_EQ(NONODE, StatusInTree(none, s, A("2:450/1")));
  EXPECT_FALSE(MatchInTree(none, s, A("2:450/1"), A("2:450/100")));
  s.softCheck = true;
  EXPECT_EQ(HOST_VALUE, FindInTree(none, s, A("2:450/1")));
  EXPECT_EQ(NONODE, StatusInTree(none, s, A("2:450/1")));
}

TEST_F(LookupTest, MatchBelowNodeHubNetRegion) {
  // never and hard are the MatchInTree results with points ignored and with hard point checking.
  // Net 450 is listed as 5 U100 1 P2 H3 D4 U200 201, so hub 100's run is nodes 1 to 4, and node 5
  // belongs to the host.
  struct Row {
    const char* addr;
    const char* mask;
    bool never, hard;
  } rows[] = {
      // a hub: its run, not the next hub's
      {"2:450/1", "2:450/100", true, true},
      {"2:450/4", "2:450/100", true, true},
      {"2:450/201", "2:450/100", false, false},
      {"2:450/200", "2:450/100", false, false},
      {"2:450/5", "2:450/100", false, false},
      {"2:450/1.1", "2:450/100", true, true},
      {"2:450/1.9", "2:450/100", true, false},
      {"2:450/201", "2:450/200", true, true},
      // the node itself and its points
      {"2:450/100", "2:450/100", true, true},
      {"2:450/100.1", "2:450/100", true, false},
      {"2:999/1", "2:999/1", true, true},
      // a node that is not a hub has no run
      {"2:450/2", "2:450/1", false, false},
      // a net: the host's own nodes before the first hub
      {"2:450/5", "2:450/0", true, true},
      {"2:450/1", "2:450/0", false, false},
      {"2:451/1", "2:451/0", true, true},
      {"2:451/1", "2:450/0", false, false},
      // a region: its own nodes and the nets up to the next region
      {"2:24/100", "2:24/0", true, true},
      {"2:450/3", "2:24/0", true, true},
      {"2:451/1", "2:24/0", true, true},
      {"2:451/0", "2:24/0", true, true},
      {"2:460/1", "2:24/0", false, false},
      {"2:460/1", "2:25/0", true, true},
      {"2:450/77", "2:24/0", false, false},
      {"2:2/1", "2:24/0", false, false},
      {"3:3000/1", "2:24/0", false, false},
      {"2:450/1", "2:999/0", false, false},
  };
  // Region 24 takes its own node 100 and nets 450 and 451, up to region 25. Net 460 follows region
  // 25, and net 2 comes before region 24. An address equal to the mask matches even when unlisted,
  // and hard checking refuses unlisted points such as 2:450/100.1.
  for (const Row& r : rows) {
    LookupSettings s;
    EXPECT_EQ(r.never, MatchInTree(tree_, s, A(r.addr), A(r.mask)))
        << r.addr << " under " << r.mask;
    s.checkPoints = kCheckPointsHard;
    EXPECT_EQ(r.hard, MatchInTree(tree_, s, A(r.addr), A(r.mask)))
        << r.addr << " under " << r.mask << " (hard)";
  }
}

}  // namespace
