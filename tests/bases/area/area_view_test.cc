// Molvex: netmail tracker and router for FidoNet-technology networks.
// A walk over an area reads headers through windows and looks at the
// area's header again only when a window is refilled. These tests hold it
// to what that may and may not cost: a stale look is allowed between two
// refills, a stale change never, and our own changes are seen at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "platform/memory_file_system.h"
#include "support/area_samples.h"

namespace {

constexpr char kPath[] = "/mail/net";

class AreaViewTest : public ::testing::TestWithParam<AreaKind> {
 protected:
  void SetUp() override { fs.AddDirectory("/mail"); }
  std::unique_ptr<MessageArea> Open(bool create = false) {
    std::unique_ptr<MessageArea> a;
    AreaOptions o;
    o.create = create;
    AreaStatus s = OpenMessageArea(fs, GetParam(), kPath, o, &a);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return a;
  }
  void Fill(MessageArea* a, int count) {
    for (int i = 1; i <= count; ++i) ASSERT_TRUE(a->Write(0, Tagged(std::to_string(i))).ok());
  }
  std::string HeaderFrom(MessageArea* a, uint32_t n) {
    AreaHeader h;
    AreaStatus s = a->ReadHeader(n, &h);
    return s.ok() ? h.from : s.ToString();
  }
  std::string ReadFrom(MessageArea* a, uint32_t n) {
    AreaMessage m;
    AreaStatus s = a->Read(n, &m);
    return s.ok() ? m.header.from : s.ToString();
  }

  platform::MemoryFileSystem fs;
};

// Enough messages that their headers fill more than one window of either
// kind, so that walking on from the middle refills one.
constexpr int kMany = 1500;

TEST_P(AreaViewTest, AWalkFollowsAnotherProgramsChangeOnceItReadsOn) {
  auto a = Open(true);
  Fill(a.get(), kMany);
  ASSERT_EQ(uint32_t{kMany}, a->HighestNumber());
  for (uint32_t n = 1; n <= kMany / 2; ++n)
    ASSERT_EQ("From " + std::to_string(n), HeaderFrom(a.get(), n));
  auto other = Open();
  ASSERT_TRUE(other->Locate(1).ok());
  ASSERT_TRUE(other->Kill(1).ok());
  AreaHeader h;
  for (uint32_t n = kMany / 2; n < kMany - 1; ++n) a->ReadHeader(n, &h);
  // Past a refill the walk reads the area as it is now.
  EXPECT_EQ("From " + std::to_string(kMany), ReadFrom(other.get(), kMany - 1));
  EXPECT_EQ("From " + std::to_string(kMany), HeaderFrom(a.get(), kMany - 1));
  EXPECT_EQ(AreaError::kNoEntry, a->Locate(kMany).code());
}

TEST_P(AreaViewTest, AStaleLookNeverLeadsToAChange) {
  auto a = Open(true);
  Fill(a.get(), 5);
  ASSERT_EQ(5u, a->HighestNumber());
  ASSERT_EQ("From 1", HeaderFrom(a.get(), 1));
  auto other = Open();
  ASSERT_TRUE(other->Locate(1).ok());
  ASSERT_TRUE(other->Kill(1).ok());
  // The window may still show the old numbering; what it showed cannot be
  // acted on, since message 3 is now another one.
  ASSERT_TRUE(a->Locate(3).ok());
  EXPECT_EQ(AreaError::kChanged, a->Kill(3).code());
  EXPECT_EQ(AreaError::kChanged, a->Write(3, Tagged("x")).code());
  EXPECT_EQ("From 4", ReadFrom(a.get(), 3));
  ASSERT_TRUE(a->Kill(3).ok());  // now read afresh
  EXPECT_EQ("From 5", ReadFrom(other.get(), 3));
}

TEST_P(AreaViewTest, MessagesAddedDuringTheWalkAreFoundAtItsEnd) {
  auto a = Open(true);
  Fill(a.get(), 3);
  ASSERT_EQ(3u, a->HighestNumber());
  for (uint32_t n = 1; n <= 3; ++n) ASSERT_TRUE(a->Locate(n).ok());
  auto other = Open();
  ASSERT_TRUE(other->Write(0, Tagged("late")).ok());
  ASSERT_TRUE(a->Locate(4).ok());
  EXPECT_EQ(4u, a->KnownHighest());
  EXPECT_EQ("From late", HeaderFrom(a.get(), 4));
}

TEST_P(AreaViewTest, OurOwnChangesAreSeenAtOnce) {
  auto a = Open(true);
  Fill(a.get(), 3);
  ASSERT_EQ(3u, a->HighestNumber());
  ASSERT_EQ("From 1", HeaderFrom(a.get(), 1));
  ASSERT_TRUE(a->Write(1, Tagged("new")).ok());
  EXPECT_EQ("From new", HeaderFrom(a.get(), 1));
  ASSERT_TRUE(a->Kill(1).ok());
  EXPECT_EQ("From 2", HeaderFrom(a.get(), 1));
  ASSERT_TRUE(a->Write(0, Tagged("last")).ok());
  EXPECT_EQ("From last", HeaderFrom(a.get(), 3));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, AreaViewTest,
                         ::testing::Values(AreaKind::kSquish, AreaKind::kJam),
                         [](const auto& info) {
                           return info.param == AreaKind::kSquish ? "Squish" : "Jam";
                         });

}  // namespace
