// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/mask.h"

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "message/message_text.h"
#include "nodelist/nodelist_fixture.h"
#include "nodelist/nodelists.h"
#include "platform/clock.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

FtnAddress A(const char* text) { return FtnAddress::FromText(text); }
// Puts the same mark in all four parts, the form the mark rows use; negation sets AF_NOT on the
// zone alone.
FtnAddress Marks(int32_t mark, bool negated = false) {
  FtnAddress a(mark, mark, mark, mark);
  if (negated) a.zone |= AF_NOT;
  return a;
}

// Each test gets its own directory, addresses, nodelists and limits. The context from Ctx points
// at these members, so it is valid only while the fixture lives.
class MaskTest : public ::testing::Test {
 protected:
  // The sample nodelist of the nodelist tests, compiled and loaded.
  void LoadNodelist() {
    dir_.Write("nodelist.065", nodelist_test::SampleNodelist());
    lists_.SetIndexFile(dir_.File("molvex.ndl").c_str());
    ASSERT_EQ("", lists_.Add(dir_.File("nodelist.065").c_str(), -3, "").message());
    LogCapture quiet;
    ASSERT_TRUE(lists_.Load());
  }
  /// What the masks are handed: our addresses, the nodelists and the
  /// limits in force (the block's own over the global ones).
  MatchContext Ctx() {
    // The limits are resolved again on every call, so a row may change global_ or block_ and the
    // next comparison sees it.
    limits_ = BlockLimits::Resolve(block_, global_);
    MatchContext c;
    c.own = &own_;
    c.nodelists = &lists_;
    c.limits = &limits_;
    return c;
  }
  bool Match(const FtnAddress& mask, const FtnAddress& address) {
    return AddrMaskMatch(mask, address, Ctx());
  }

  TempDir dir_;
  OwnAddresses own_;
  NodeLists lists_{platform::HostFileSystem()};
  BlockLimits global_;
  BlockLimits block_;
  BlockLimits limits_;
};

TEST_F(MaskTest, PlainAddressMasks) {
  const struct {
    const char* mask;
    const char* address;
    bool match;
  } rows[] = {
      {"2:5020/1", "2:5020/1", true},
      {"2:5020/1", "2:5020/1.0", true},
      {"2:5020/1", "2:5020/1.1", false},
      {"2:5020/*", "2:5020/7", true},
      {"2:5020/*", "2:5020/7.1", false},  // "*" in the node leaves point 0
      {"2:5020/*.*", "2:5020/7.1", true},
      {"!2:*/*.*", "2:5020/7", false},
      {"!2:*/*.*", "3:1/1", true},
      {"*", "1:2/3.4", true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.match, Match(A(r.mask), A(r.address)))
        << r.mask << " " << r.address;
}

TEST_F(MaskTest, OwnAddressMarks) {
  own_.SetMain(A("2:5020/1"));
  // Both the main address and the AKA count as ours, and the negated mark turns every answer
  // around.
  own_.AddAka(A("2:5020/1.1"), A("*"));
  EXPECT_TRUE(Match(Marks(AF_OURS), A("2:5020/1")));
  EXPECT_TRUE(Match(Marks(AF_OURS), A("2:5020/1.1")));
  EXPECT_FALSE(Match(Marks(AF_OURS), A("2:5020/2")));
  EXPECT_FALSE(Match(Marks(AF_OURS, true), A("2:5020/1")));
  EXPECT_TRUE(Match(Marks(AF_OURS, true), A("2:5020/2")));
}

TEST_F(MaskTest, NodelistMarks) {
  LoadNodelist();
  FtnAddress hub100 = A("2:450/100");
  // A point of AF_BELOW asks for the hub and the nodes after it in the nodelist, up to the next
  // hub.
  hub100.point = AF_BELOW;
  const struct {
    FtnAddress mask;
    const char* address;
    bool match;
  } rows[] = {
      {Marks(AF_LISTED), "2:450/1", true},
      {Marks(AF_LISTED), "2:450/999", false},
      {Marks(AF_LISTED, true), "2:450/999", true},
      {Marks(AF_PVT), "2:450/2", true},
      {Marks(AF_PVT), "2:450/1", false},
      {Marks(AF_HOLD), "2:450/3", true},
      {Marks(AF_HOLD, true), "2:450/3", false},
      {Marks(AF_DOWN), "2:450/4", true},
      {Marks(AF_HUB), "2:450/100", true},
      {Marks(AF_HUB), "2:450/999", false},
      // "&": the hub, its run of nodes, not the nodes after the next hub.
      {hub100, "2:450/100", true},
      {hub100, "2:450/1", true},
      {hub100, "2:450/201", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(r.match, Match(r.mask, A(r.address)))
        << r.mask.ToStr().c_str() << " " << r.address;
}

TEST_F(MaskTest, NodelistMarksWithoutNodelist) {
  // Nothing is listed, so "#" and the status marks never match.
  EXPECT_FALSE(Match(Marks(AF_LISTED), A("2:450/1")));
  // With no nodelist loaded nothing is listed, so only the negated listed mark matches; the
  // SetLookup call below makes the listed mark match as well.
  EXPECT_TRUE(Match(Marks(AF_LISTED, true), A("2:450/1")));
  EXPECT_FALSE(Match(Marks(AF_HOLD), A("2:450/1")));
  lists_.SetLookup(true, 0);
  EXPECT_TRUE(Match(Marks(AF_LISTED), A("2:450/1")));
}

// The caller owns the result. It has two Via lines of 2:5020/1 and one text line, with Pvt and Loc
// set, and these fields feed the header, attribute and loop checks.
Message* NewMessage() {
  auto* m = new Message;
  SetText(*m, "\x01Via 2:5020/1 Molvex\r\x01Via 2:5020/1 Molvex\rHi\r",
          MessageOptions());
  m->fromAddr = A("2:5020/7");
  m->toAddr = A("2:5020/1.3");
  m->SetFromName("Ivan Petrov");
  m->SetToName("Sysop");
  m->SetSubject("Hello there");
  m->Set(Message::kPvt | Message::kLoc);
  return m;
}

TEST_F(MaskTest, HeaderFields) {
  std::unique_ptr<Message> m(NewMessage());
  const struct {
    const char* fromName;
    const char* from;
    const char* toName;
    const char* to;
    const char* subject;
    bool match;
  } rows[] = {
      {"*", "*", "*", "*", "*", true},
      {"ivan*", "2:5020/*", "SYSOP", "2:5020/1.*", "~THERE", true},
      {"Petr*", "*", "*", "*", "*", false},
      {"*", "2:5020/8", "*", "*", "*", false},
      {"*", "*", "!Sysop", "*", "*", false},
      {"*", "*", "*", "2:5020/1", "*", false},
      {"*", "*", "*", "*", "!~hello", false},
  };
  // Name and subject patterns ignore case and "~" matches a part; any one failing field fails the
  // mask. "2:5020/1" misses 2:5020/1.3 because its point stays 0.
  for (const auto& r : rows) {
    Mask mask;
    mask.fromName = TextPattern(r.fromName);
    mask.fromAddr = A(r.from);
    mask.toName = TextPattern(r.toName);
    mask.toAddr = A(r.to);
    mask.subject = TextPattern(r.subject);
    EXPECT_EQ(r.match, mask.Compare(m.get(), Ctx())) << r.fromName << " " << r.to;
  }
}

// Sets both address fields to "*" and leaves the rest as a default Mask has them, so only the
// conditions a test adds decide the match.
void MakeAny(Mask* mask) { mask->fromAddr = mask->toAddr = A("*"); }

TEST_F(MaskTest, AttributeLetters) {
  std::unique_ptr<Message> m(NewMessage());  // Pvt, Loc, not empty, netmail
  const struct {
    const char* plus;
    const char* minus;
    bool match;
  } rows[] = {
      {"pl", "", true},
      {"p", "k", true},
      {"k", "", false},
      {"", "p", false},
      {"", "eE", true},
      {"e", "", false},
  };
  for (const auto& r : rows) {
    Mask mask;
    MakeAny(&mask);
    // Letters given with kMustSet must be set and letters given with kMustClear must be clear; "e"
    // is the empty message, which the new message, having text, is not.
    for (const char* c = r.plus; *c; ++c) mask.SetCondition(*c, kMustSet);
    for (const char* c = r.minus; *c; ++c) mask.SetCondition(*c, kMustClear);
    EXPECT_EQ(r.match, mask.Compare(m.get(), Ctx())) << "+" << r.plus << " -" << r.minus;
  }
  // Every flag letter against its attribute.
  for (const AttributeInfo& info : kAttributes) {
    Message plain;
    plain.Set(info.flag);
    int tested = 0;
    for (const char* c = Mask::kLetters; *c; ++c) {
      Mask probe;
      MakeAny(&probe);
      probe.SetCondition(*c, kMustSet);
      // The age and attached-file letters depend on the date, the subject and the files rather
      // than on a flag, so they are left out.
      if (strchr("gxA", *c)) continue;
      if (probe.Compare(&plain, Ctx())) {
        Mask clear;
        MakeAny(&clear);
        clear.SetCondition(*c, kMustClear);
        EXPECT_FALSE(clear.Compare(&plain, Ctx())) << *c;
        ++tested;
      }
    }
    // Each attribute answers to exactly one letter, and "e" (the message
    // is empty) to the new message too.
    EXPECT_EQ(2, tested) << info.name;
  }
}

TEST_F(MaskTest, LoopCount) {
  std::unique_ptr<Message> m(NewMessage());  // two Via lines of 2:5020/1
  const struct {
    const char* global;
    const char* local;
    MaskCondition sign;
    uint32_t n;
    bool match;
  } rows[] = {
      {"2:5020/1 Molvex", "", kMustSet, 2, true},
      {"2:5020/1 Molvex", "", kMustSet, 3, false},
      {"2:5020/1 Molvex", "", kMustClear, 3, true},
      {"2:5020/1 Molvex", "2:9999/9", kMustSet, 1, false},  // the block's wins
      {"", "", kMustSet, 1, false},                         // no loop string: 0
      {"", "", kMustClear, 1, true},
  };
  // The loop string is counted among the Via lines, and the block's string, when it is not empty,
  // replaces the global one. Here the count is 2, so kMustSet with 2 passes, with 3 fails, and
  // kMustClear with 3 passes. An empty loop string counts 0.
  for (const auto& r : rows) {
    global_.loopStr = r.global;
    block_.loopStr = r.local;
    Mask mask;
    MakeAny(&mask);
    mask.SetLoop(r.sign, r.n);
    EXPECT_EQ(r.match, mask.Compare(m.get(), Ctx())) << r.global << "|" << r.local << " " << r.n;
  }
}

TEST_F(MaskTest, Age) {
  std::unique_ptr<Message> m(NewMessage());
  global_.maxAge = 5;
  const struct {
    int64_t ageDays;  // -1: date 0
    int32_t blockMax;
    MaskCondition sign;
    bool match;
  } rows[] = {
      {10, 0, kMustSet, true},
      {10, 0, kMustClear, false},
      {5, 0, kMustSet, false},
      {5, 0, kMustClear, true},
      {10, 20, kMustSet, false},  // the block's MaxAge: wins
      {-1, 0, kMustSet, false},   // no date: age 0
      {-2, 0, kMustSet, false},   // a date in the future: age 0
  };
  // "g" passes when the age in days is above MaxAge: 10 days against 5 passes, 5 days does not. A
  // block MaxAge of 20 replaces the global 5, and a date of 0 or a future date counts as age 0.
  for (const auto& r : rows) {
    int64_t now = platform::Now();
    // The extra 100 seconds put the age just past the whole days, so the 5-day row shows that an
    // age equal to MaxAge does not pass.
    m->date = r.ageDays == -1 ? 0
              : r.ageDays == -2 ? now + 86400 * 30
                                : now - r.ageDays * 86400 - 100;
    block_.maxAge = static_cast<uint32_t>(r.blockMax);
    Mask mask;
    MakeAny(&mask);
    mask.SetCondition('g', r.sign);
    EXPECT_EQ(r.match, mask.Compare(m.get(), Ctx())) << r.ageDays << " " << r.blockMax;
  }
}

TEST_F(MaskTest, AttachedFiles) {
  dir_.Write("in/a.zip", std::string(10, 'a'));
  dir_.Write("in/b.zip", std::string(20, 'b'));
  block_.fileInbound = dir_.File("in/");
  global_.fileInbound = "/global/";
  global_.maxAttachSize = 25;
  const struct {
    const char* subject;
    bool att;
    char letter;
    MaskCondition sign;
    int32_t blockMax;
    bool match;
  } rows[] = {
      {"a.zip  b.zip", true, 'x', kMustSet, 0, true},
      {"a.zip c.zip", true, 'x', kMustSet, 0, false},
      {"a.zip c.zip", true, 'x', kMustClear, 0, true},
      {"a.zip", false, 'x', kMustClear, 0, false},  // no Att: fails either way
      {"   ", true, 'x', kMustSet, 0, false},
      {"a.zip b.zip", true, 'A', kMustSet, 0, true},     // 30 > 25
      {"a.zip b.zip", true, 'A', kMustClear, 0, false},
      {"a.zip b.zip", true, 'A', kMustSet, 30, false},   // the block's limit
      {"a.zip", true, 'A', kMustClear, 0, true},
      {"a.zip", false, 'A', kMustClear, 0, false},
  };
  // The subject names files separated by spaces, looked up in the block's file inbound. "x" needs
  // Att and every file present, and a blank subject fails. "A" compares the total size, 10 + 20 =
  // 30: it is over the global 25 but not over the block's 30.
  for (const auto& r : rows) {
    Message m;
    m.fromAddr = m.toAddr = A("2:5020/1");
    m.SetSubject(r.subject);
    m.Set(Message::kAtt, r.att);
    block_.maxAttachSize = static_cast<uint32_t>(r.blockMax);
    Mask mask;
    MakeAny(&mask);
    mask.SetCondition(r.letter, r.sign);
    EXPECT_EQ(r.match, mask.Compare(&m, Ctx())) << r.subject << " " << r.letter;
  }
}

// Print writes the mask in config syntax behind a mark of its kind, and a mask of the default kind
// is printed behind an internal-error marker. The conditions come out in the listing's own order,
// with the loop limit last.
TEST_F(MaskTest, Listing) {
  Mask m;
  m.kind = kMaskStar;
  m.fromName = TextPattern("Ivan*");
  m.fromAddr = A("2:5020/*");
  m.toName = TextPattern("*");
  // The negated listed mark is printed as "!#:#/#.#".
  m.toAddr = Marks(AF_LISTED, true);
  m.subject = TextPattern("~re:");
  for (char c : std::string("Skxgp")) m.SetCondition(c, kMustSet);
  m.SetCondition('A', kMustClear);
  m.SetLoop(kMustClear, 4);
  LogCapture capture(5);
  TheLog.SetMsgLevel(105);
  m.Print();
  TheLog << "\n";
  Mask plain;
  plain.fromAddr = plain.toAddr = A("*");
  plain.Print();
  TheLog << "\n";
  plain.kind = kMaskPlus;
  plain.Print();
  TheLog << "\n";
  EXPECT_EQ(
      "*Mask: \"Ivan*\" 2:5020/* \"*\" !#:#/#.# \"~re:\" +g+x+p+k-A+S-4\n"
      "--==(InternalError)==--Mask: \"*\" *:*/*.* \"*\" *:*/*.* \"*\" *\n"
      "+Mask: \"*\" *:*/*.* \"*\" *:*/*.* \"*\" *\n",
      capture.Text());
}

// With detail on, a plain mask logs itself before each comparison; a match adds the verdict line,
// while a mismatch adds nothing more.
TEST_F(MaskTest, CompareLogsWithDetail) {
  std::unique_ptr<Message> m(NewMessage());
  Mask mask;
  MakeAny(&mask);
  mask.kind = kMaskPlain;
  LogCapture capture(5);
  EXPECT_TRUE(mask.Compare(m.get(), Ctx()));
  mask.subject = TextPattern("nothing");
  EXPECT_FALSE(mask.Compare(m.get(), Ctx()));
  EXPECT_EQ(
      "Compare message with mask 'Mask: \"*\" *:*/*.* \"*\" *:*/*.* \"*\" *'\n"
      "Message is equal to mask.\n"
      "Compare message with mask 'Mask: \"*\" *:*/*.* \"*\" *:*/*.* \"nothing\" *'\n",
      capture.Text());
}

}  // namespace
