// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/mask_group.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "support/recording.h"

namespace {

// "P1" a plain mask that matches, "S0" a "*" mask that does not, "+1" a
// "+" mask that matches; the journal names each mask by its position.
void Fill(MaskGroup* group, Journal* journal, const std::string& masks) {
  int i = 0;
  for (size_t p = 0; p < masks.size(); p += 3, ++i) {
    int32_t kind = masks[p] == 'P' ? kMaskPlain : masks[p] == 'S' ? kMaskStar : kMaskPlus;
    group->masks.emplace_back(new RecordingMask(journal, "m" + std::to_string(i), kind,
                                               masks[p + 1] == '1'));
  }
}

std::string Joined(const Journal& j) {
  std::string out;
  for (const std::string& s : j) out += (out.empty() ? "" : " ") + s;
  return out;
}

TEST(MaskGroupTest, ChainsDecide) {
  const struct {
    const char* masks;
    int result;
    const char* compared;
  } rows[] = {
      {"", 3, ""},
      {"P1", 2, "m0"},
      {"S1", 1, "m0"},
      {"+1", 2, "m0"},        // a group may begin with a "+" mask
      {"P0", 3, "m0"},
      {"P0 +1 +1", 3, "m0"},  // the rest of a failed chain is not asked
      {"P1 +0 P1", 2, "m0 m1 m2"},
      {"P1 +1 +0 S1", 1, "m0 m1 m2 m3"},
      {"S1 +1", 1, "m0 m1"},
      {"S0 P1 +1", 2, "m0 m1 m2"},
      {"P1 +1 S1", 2, "m0 m1"},  // the first chain that holds decides
  };
  for (const auto& r : rows) {
    MaskGroup group;
    Journal journal;
    if (*r.masks) Fill(&group, &journal, r.masks);
    Message m;
    EXPECT_EQ(r.result, group.Match(&m, MatchContext())) << r.masks;
    EXPECT_EQ(r.compared, Joined(journal)) << r.masks;
  }
}

TEST(MaskGroupTest, ExecuteStopsAtTheFirstFailureAndSkipsTimedActions) {
  MaskGroup group;
  Journal journal;
  group.actions.emplace_back(new RecordingAction(&journal, "a0"));
  Action* later = group.actions.emplace_back(new RecordingAction(&journal, "a1")).get();
  later->times.push_back(TimeSlot{platform::Now() + 3600, 0});
  group.actions.emplace_back(new RecordingAction(&journal, "a2", false));
  group.actions.emplace_back(new RecordingAction(&journal, "a3"));
  Message m;
  m.SetSubject("s");
  RunContext ctx;
  EXPECT_FALSE(group.Execute(ctx, nullptr, &m));
  EXPECT_EQ("a0:s a2:s", Joined(journal));
}

}  // namespace
