// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/apply_header.h"

#include <gtest/gtest.h>

#include <string>

#include "config/run_config.h"
#include "match/mask.h"
#include "message/message.h"

namespace {

// A and S shorten the tables below: A parses an address from text, S turns an address back into a
// std::string.
FtnAddress A(const char* text) { return FtnAddress::FromText(text); }
// Builds an address whose four parts all hold one AF_ mark value. The rows use it as a placeholder
// for "from side", "to side" or "our address".
FtnAddress Marks(int32_t mark) { return FtnAddress(mark, mark, mark, mark); }
std::string S(const FtnAddress& a) { return a.ToStr().c_str(); }

// The source comes from 1:2/3.4 to 2:5020/9 with Pvt, Loc and Att set. Both the main address and a
// zone-1 AKA are configured so "our address towards the other side" can choose between them.
class ApplyHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_.own.SetMain(A("2:5020/1"));
    // Row four expects 1:1/1 when the other side is 1:2/3.4, and the main 2:5020/1 towards
    // 2:5020/9.
    config_.own.AddAka(A("1:1/1"), A("1:*/*.*"));
    config_.Finish();
    ctx_ = config_.Context();
    src_.fromAddr = A("1:2/3.4");
    src_.toAddr = A("2:5020/9");
    src_.SetFromName("Ivan");
    src_.SetToName("Sysop");
    src_.SetSubject("Hello");
    src_.Set(Message::kPvt | Message::kLoc | Message::kAtt);
  }

  RunConfig config_{platform::HostFileSystem()};
  RunContext ctx_;
  Message src_;
};

// In these rows renewMsgId is expected only where the resulting From side differs from the
// source's. The last row changes only the To side and keeps the old MSGID.
TEST_F(ApplyHeaderTest, NamesAndAddresses) {
  const struct {
    const char* fromName;
    FtnAddress from;
    const char* toName;
    FtnAddress to;
    const char* wantFromName;
    const char* wantFrom;
    const char* wantToName;
    const char* wantTo;
    bool renew;
  } rows[] = {
      {"*", A("*"), "*", A("*"), "Ivan", "1:2/3.4", "Sysop", "2:5020/9", false},
      {"$", Marks(AF_FROM), "%", Marks(AF_TO), "Ivan", "1:2/3.4", "Sysop",
       "2:5020/9", false},
      // Swapped sides: a reply.
      {"%", Marks(AF_TO), "$", Marks(AF_FROM), "Sysop", "2:5020/9", "Ivan",
       "1:2/3.4", true},
      // "@": our address towards the other side.
      {"Robot", Marks(AF_OURS), "*", Marks(AF_OURS), "Robot", "2:5020/1",
       "Sysop", "1:1/1", true},
      // "*" parts take the source's parts.
      {"*", A("3:*/*.*"), "*", A("2:5020/*"), "Ivan", "3:2/3.4", "Sysop",
       "2:5020/9", true},
      {"*", A("*"), "Somebody Else", A("2:5020/10.5"), "Ivan", "1:2/3.4",
       "Somebody Else", "2:5020/10.5", false},
  };
  for (const auto& r : rows) {
    Mask h;
    h.fromName = TextPattern(r.fromName);
    h.fromAddr = r.from;
    h.toName = TextPattern(r.toName);
    h.toAddr = r.to;
    Message m;
    m.CopyHeader(src_);
    // Source and target are the same message here, as in a rewrite in place.
    ApplyHeader(&m, &m, h, ctx_);
    EXPECT_STREQ(r.wantFromName, m.fromName) << r.fromName;
    EXPECT_STREQ(r.wantToName, m.toName) << r.toName;
    EXPECT_EQ(r.wantFrom, S(m.fromAddr)) << r.fromName;
    EXPECT_EQ(r.wantTo, S(m.toAddr)) << r.toName;
    EXPECT_EQ(r.renew, m.renewMsgId()) << r.fromName;
  }
}

// A rewrite applies must-set and must-clear to the existing flags: Pvt|Loc|Att becomes Loc|Att|KS.
// A new message gets only the header's flags: its own Hld is dropped and none of the source's
// flags come across. The subject is copied from the source, and the source stays unchanged. kEmpty
// is masked out of every comparison.
TEST_F(ApplyHeaderTest, AttributesOfRewriteAndOfANewMessage) {
  Mask h;
  h.fromAddr = h.toAddr = A("*");
  h.SetCondition('k', kMustSet);
  h.SetCondition('p', kMustClear);
  h.SetCondition('e', kMustSet);  // a condition letter: no effect here
  Message rewrite;
  rewrite.CopyHeader(src_);
  ApplyHeader(&rewrite, &rewrite, h, ctx_);
  EXPECT_EQ(Message::kLoc | Message::kAtt | Message::kKS,
            rewrite.flags & ~Message::kEmpty);

  Message fresh;
  fresh.Set(Message::kHld);
  ApplyHeader(&src_, &fresh, h, ctx_);
  EXPECT_EQ(Message::kKS, fresh.flags & ~Message::kEmpty);
  EXPECT_STREQ("Hello", fresh.subject);
  EXPECT_EQ(Message::kPvt | Message::kLoc | Message::kAtt, src_.flags & ~Message::kEmpty);
}

// The template expands @Subject and @FromName. A 100-character result is cut to 71 characters.
TEST_F(ApplyHeaderTest, SubjectTemplate) {
  Mask h;
  h.fromAddr = h.toAddr = A("*");
  h.subject = TextPattern("Re: @Subject from @FromName");
  Message m;
  m.CopyHeader(src_);
  ApplyHeader(&m, &m, h, ctx_);
  EXPECT_STREQ("Re: Hello from Ivan", m.subject);
  h.subject = TextPattern(std::string(100, 'x'));
  ApplyHeader(&m, &m, h, ctx_);
  EXPECT_EQ(71u, strlen(m.subject));
}

}  // namespace
