// Molvex: netmail tracker and router for FidoNet-technology networks.
// Passing a message over on its stored header: which mask groups may be
// refused before the text is read, and that a scan doing so ends as one
// that reads every message whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "bases/pkt/pkt_base.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_message.h"
#include "match/mask.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "message/message_text.h"
#include "process/header_refusal.h"
#include "process/mask_group.h"
#include "process/scan_dir.h"
#include "support/config_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace {

// The stored form of a message from John Doe 450/2 to Test Sysop 450/1
// with subject "Hello" and the text given (control lines included).
std::string Stored(const std::string& text, const char* from = "John Doe",
                   const char* subject = "Hello") {
  Message m;
  m.SetFromName(from);
  m.SetToName("Test Sysop");
  m.SetSubject(subject);
  m.fromAddr = FtnAddress(AF_UNDEF, 450, 2, AF_UNDEF);
  m.toAddr = FtnAddress(AF_UNDEF, 450, 1, AF_UNDEF);
  m.SetStoredDate("05 Mar 04  09:07:02");
  std::string bytes;
  EncodeMsgHeader(m, &bytes);
  return bytes + text + std::string(1, '\0');
}

const char kPlain[] = "Hi there\r";
const char kIntl[] = "\x01INTL 1:234/5 3:450/2\rHi there\r";
const char kFlags[] = "\x01" "FLAGS DIR\rHi there\r";
const char kPid[] = "\x01PID: Tester 1\rHi there\r";

class HeaderRefusalTest : public ConfigFixture {
 protected:
  // The block of a configuration scanning the current directory.
  ScanDir* BlockOf(const std::string& masks, const std::string& settings = "") {
    Fresh();
    if (Read(settings + "ScanDir: \".\"\n" + masks + "Action: Ignore\n") != 0)
      return nullptr;
    return CurrentBlock();
  }
  /// Runs the block with one recording action per group, named by
  /// `actions` in group order; what they recorded, in order.
  std::string RunRecorded(ScanDir* block, const char* const* actions) {
    Journal journal;
    size_t i = 0;
    for (MaskGroup& g : block->groups)
      g.actions.emplace_back(new RecordingAction(&journal, actions[i++]));
    RunContext ctx = config().Context();
    EXPECT_EQ(BlockResult::kGoOn, block->Run(ctx));
    std::string done;
    for (const std::string& s : journal) done += s + " ";
    return done;
  }
};

// Only names and subject refuse a group, and only when every chain of it
// meets such a refusal before any mask that could do more than answer.
// Whenever the header refuses, the whole message matches no group: the
// rows with text that changes addresses or flags show why those are not
// asked.
TEST_F(HeaderRefusalTest, WhatTheHeaderMayRefuse) {
  const struct {
    const char* masks;
    const char* text;
    bool refused;  // by the header alone
    bool matches;  // by the whole message: some group matches
  } rows[] = {
      {"Mask: \"Nobody\" * * * * *\n", kPlain, true, false},
      {"Mask: * * \"Nobody\" * * *\n", kPlain, true, false},
      {"Mask: * * * * \"Nothing*\" *\n", kPlain, true, false},
      {"Mask: \"!John Doe\" * * * * *\n", kPlain, true, false},
      {"Mask: \"John Doe\" * \"Test Sysop\" * \"Hel*\" *\n", kPlain, false, true},
      {"Mask: \"~doe\" * * * * *\n", kPlain, false, true},
      {"*Mask: \"Nobody\" * * * * *\n", kPlain, true, false},
      {"+Mask: \"Nobody\" * * * * *\n", kPlain, true, false},  // a group may begin so
      // Addresses: INTL, FMPT, TOPT, MSGID and the origin line change them.
      {"Mask: * * * 9:9999/9999 * *\n", kPlain, false, false},
      {"Mask: * * * 1:234/5 * *\n", kIntl, false, true},
      {"Mask: * 3:450/2 * * * *\n", kIntl, false, true},
      // Flags: FLAGS adds them.
      {"Mask: * * * * * +d\n", kPlain, false, false},
      {"Mask: * * * * * +d\n", kFlags, false, true},
      {"Mask: * * * * * -d\n", kFlags, false, false},
      // Body and control lines are in the text.
      {"BodyMask: \"*there*\" * *\n", kPlain, false, true},
      {"BodyMask: \"*nowhere*\" * *\n", kPlain, false, false},
      {"KludgeMask: \"?PID:\" * *\n", kPid, false, true},
      {"KludgeMask: \"?PID:\" * *\n", kPlain, false, false},
      // Chains: a refusal anywhere after quiet masks refuses the chain.
      {"Mask: \"Nobody\" * * * * *\n+Mask: * * * * * +d\n", kFlags, true, false},
      {"Mask: * * * * * +d\n+Mask: \"Nobody\" * * * * *\n", kFlags, true, false},
      {"BodyMask: * * *\n+KludgeMask: * * *\n+Mask: * * * * \"Nothing\" *\n", kPid, true,
       false},
      {"Mask: * * * * * +d\n+Mask: \"John*\" * * * * *\n", kFlags, false, true},
      // Masks asking about attached files may log: nothing after them refuses.
      {"Mask: * * * * * +x\n+Mask: \"Nobody\" * * * * *\n", kPlain, false, false},
      {"Mask: * * * * * +A\n+Mask: \"Nobody\" * * * * *\n", kPlain, false, false},
      {"Mask: \"Nobody\" * * * * +A\n", kPlain, true, false},  // refused before it asks
      // Every chain of a group must be refused.
      {"Mask: \"Nobody\" * * * * *\nMask: * * \"Nobody\" * * *\n", kPlain, true, false},
      {"Mask: \"Nobody\" * * * * *\nMask: * * * * * +d\n", kFlags, false, true},
      {"Mask: \"Nobody\" * * * * *\n*Mask: \"John Doe\" * * * * *\n", kPlain, false, true},
      // Every group too.
      {"Mask: \"Nobody\" * * * * *\nAction: Ignore\nMask: * * \"Nobody\" * * *\n", kPlain,
       true, false},
      {"Mask: \"Nobody\" * * * * *\nAction: Ignore\nMask: * * * * * +d\n", kFlags, false,
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.masks);
    SCOPED_TRACE(r.text);
    ScanDir* block = BlockOf(r.masks, "MaxAttachSize: 100\n");
    ASSERT_NE(nullptr, block) << Shown();
    const std::string bytes = Stored(r.text);
    Message header, whole;
    ASSERT_TRUE(DecodeMsgHeader(bytes, &header));
    ASSERT_TRUE(DecodeMsgFile(bytes, MessageOptions(), &whole));
    EXPECT_EQ(r.refused, HeaderRefusal(block->groups).Refuses(header.Header(), MatchContext()));
    bool matches = false;
    for (MaskGroup& g : block->groups) matches |= g.Match(&whole, MatchContext()) != 3;
    EXPECT_EQ(r.matches, matches);
  }
}

// Once the masks ask addresses or flags, they are found from the control
// lines before the body; a line that changes them after body text (where
// only the whole split applies it in its turn) makes the lazy reading
// decline, and the message is judged whole. Where it does not decline,
// the addresses and flags are the whole message's, and a mask refuses
// exactly the messages it does not match.
TEST_F(HeaderRefusalTest, LeadingControlLinesJudgeAsTheWholeMessage) {
  using namespace std::literals;
  const struct {
    const char* mask;
    std::string_view text;
    bool lazy;     // the leading lines give the addresses
    bool matches;  // by the whole message
  } rows[] = {
      {"Mask: * * * 1:234/5 * *\n", kIntl, true, true},
      {"Mask: * * * 9:9999/9999 * *\n", kIntl, true, false},
      {"Mask: * 3:450/2 * * * *\n", kIntl, true, true},
      {"Mask: * * * 9:9999/9999 * *\n", kPlain, true, false},
      // Kludges after body text: the lazy reading declines.
      {"Mask: * * * 1:234/5 * *\n", "Hi there\r\x01INTL 1:234/5 3:450/2\r", false, true},
      {"Mask: * * * 9:9999/9999 * *\n", "Hi\r\x01INTL 9:9999/9999 3:450/2\r", false, true},
      {"Mask: * * * 1:234/5.7 * *\n", "\x01INTL 1:234/5 3:450/2\rHi\r\x01TOPT 7\r", false,
       true},
      {"Mask: * 3:450/2.3 * * * *\n", "\x01INTL 1:234/5 3:450/2\rHi\r\x01" "fmpt 3\r",
       false, true},
      {"Mask: * 4:450/2 * * * *\n", "Hi\n\x01MSGID: 4:1/2 1234\n", false, true},
      {"Mask: * * * * * +d\n", "Hi\r\x01" "FLAGS DIR\r", false, true},
      // Lines that leave the header alone do not stop it, wherever they are.
      {"Mask: * * * 1:234/5 * *\n", "\x01INTL 1:234/5 3:450/2\rHi\r\x01Via 1:1/1 x\r", true,
       true},
      {"Mask: * * * 1:234/5 * *\n", "SEEN-BY: 1/1\r\x01INTL 1:234/5 3:450/2\rHi\r", true,
       true},
      {"Mask: * * * 1:234/5 * *\n", "Hi \x01INTL 1:234/5 3:450/2\r", true, false},
      {"Mask: * * * 1:234/5 * *\n", "Hi\r\0\x01INTL 1:234/5 3:450/2\r"sv,
       true, false},
      {"Mask: * * * 1:234/5 * *\n", "\x01INTL 1:234/5 3:450/2\nHi\n", true, true},
      // Origin lines replace the sender wherever they are; the last one
      // counts, and only the exact spelling at a line's start.
      {"Mask: * 2:5020/7 * * * *\n", "\x01INTL 1:234/5 3:450/2\rHi\r * Origin: x (2:5020/7)\r",
       true, true},
      {"Mask: * 2:5020/8 * * * *\n",
       "Hi\r * Origin: x (2:5020/7)\r * Origin: y (2:5020/8)\r", true, true},
      {"Mask: * 2:5020/7 * * * *\n", "\x01INTL 1:234/5 3:450/2\rHi\r  * Origin: x (2:5020/7)\r",
       true, false},
      {"Mask: * 2:5020/7 * * * *\n", "Hi * Origin: x (2:5020/7)\r", true, false},
      // Flags of the text: echomail, empty.
      {"Mask: * * * * * +E\n", "AREA:TEST\r\x01MSGID: 2:5020/7 1\rHi\r", true, true},
      {"Mask: * * * * * +e\n", "\x01INTL 1:234/5 3:450/2\r", true, true},
      {"Mask: * * * * * +e\n", kPlain, true, false},
      {"Mask: * * * * * +d\n", kFlags, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mask);
    SCOPED_TRACE(r.text);
    ScanDir* block = BlockOf(r.mask);
    ASSERT_NE(nullptr, block) << Shown();
    const std::string bytes = Stored(std::string(r.text));
    Message header, whole;
    ASSERT_TRUE(DecodeMsgHeader(bytes, &header));
    ASSERT_TRUE(DecodeMsgFile(bytes, MessageOptions(), &whole));
    HeaderFields fields = header.Header();
    fields.fromAddr = header.fromAddr;
    fields.toAddr = header.toAddr;
    fields.flags = header.flags;
    const bool lazy = HeaderFromText(std::string_view(bytes).substr(msgfmt::kHeaderSize),
                                     MessageOptions(), &fields);
    EXPECT_EQ(r.lazy, lazy);
    bool matches = false;
    for (MaskGroup& g : block->groups) matches |= g.Match(&whole, MatchContext()) != 3;
    EXPECT_EQ(r.matches, matches);
    if (!lazy) continue;
    fields.addressed = true;
    EXPECT_EQ(std::string(whole.fromAddr.ToStr().c_str()), fields.fromAddr.ToStr().c_str());
    EXPECT_EQ(std::string(whole.toAddr.ToStr().c_str()), fields.toAddr.ToStr().c_str());
    EXPECT_EQ(whole.flags, fields.flags);
    EXPECT_EQ(!matches, HeaderRefusal(block->groups).Refuses(fields, MatchContext()));
  }
}

// Masks the refusal knows nothing about are never passed over, nor are
// the masks after them in their chain.
TEST_F(HeaderRefusalTest, UnknownMasksAreAsked) {
  Journal journal;
  Message header;
  header.SetFromName("John Doe");
  auto nobody = [](int32_t kind) {
    Mask* m = new Mask;
    m->fromName = TextPattern("Nobody");
    m->kind = kind;
    return m;
  };
  auto refuses = [&](const MaskGroup& group) {
    HeaderRefusal refusal;
    refusal.Add(group);
    return refusal.Refuses(header.Header(), MatchContext());
  };
  MaskGroup alone, after, before;
  alone.masks.emplace_back(new RecordingMask(&journal, "r", kMaskPlain, false));
  EXPECT_FALSE(refuses(alone));
  after.masks.emplace_back(nobody(kMaskPlain));
  after.masks.emplace_back(new RecordingMask(&journal, "r", kMaskPlus, true));
  EXPECT_TRUE(refuses(after));
  before.masks.emplace_back(new RecordingMask(&journal, "r", kMaskPlain, true));
  before.masks.emplace_back(nobody(kMaskPlus));
  EXPECT_FALSE(refuses(before));
  EXPECT_TRUE(journal.empty());
}

// A base of either kind that counts the texts it decodes.
template <typename Base>
class Counting : public Base {
 public:
  Counting(const BaseOptions& opts, int* rests) : Base(opts), rests_(rests) {}
  bool ReadRest(Message* m) override {
    ++*rests_;
    return Base::ReadRest(m);
  }

 private:
  int* rests_;
};

// A base that counts the texts decoded.
class CountingDirBase : public MsgDirBase {
 public:
  using MsgDirBase::MsgDirBase;
  bool ReadRest(Message* m) override {
    ++rests;
    return MsgDirBase::ReadRest(m);
  }
  int rests = 0;
};

// The scan decodes only the texts of messages some group may take, and
// does with every message what a scan reading all of them whole does;
// with the log showing level 105 (filter level 5) every message is read
// whole.
TEST_F(HeaderRefusalTest, ScanPassesOverRefusedMessages) {
  TempDir d;
  d.Write("net/1.msg", Stored(kPlain, "Alice", "one"));
  d.Write("net/2.msg", Stored(kFlags, "Bob", "two"));
  d.Write("net/3.msg", Stored(kIntl, "Carol", "three"));
  d.Write("net/4.msg", "short");
  const char* const actions[] = {"bob", "intl", "never"};
  for (uint32_t level : {0u, 5u}) {
    SCOPED_TRACE(level);
    ScanDir* block = BlockOf("Mask: \"Bob\" * * * * *\nAction: Ignore\n"
                             "Mask: \"Carol\" * * 1:234/5 * *\nAction: Ignore\n"
                             "Mask: \"Nobody\" * * * * *\n+Mask: * * * * * +d\n",
                             "BadMessages: Skip\n");
    ASSERT_NE(nullptr, block) << Shown();
    auto base = std::make_unique<CountingDirBase>(BaseOptions{&platform::HostFileSystem(), &config().message});
    CountingDirBase* counting = base.get();
    ASSERT_TRUE(counting->Set(d.File("net").c_str(), BaseUse::kScan));
    block->SetBase(std::move(base));
    LogCapture log(level);
    EXPECT_EQ("bob:two intl:three ", RunRecorded(block, actions));
    // Alice's message is refused by every group (Carol's address would
    // be known only from its INTL line); the short file is bad before any
    // group is asked.
    EXPECT_EQ(level == 5 ? 3 : 2, counting->rests);
    EXPECT_NE(std::string::npos, log.Text().find("4.msg")) << log.Text();
  }
}

// An address mask: the scan finds the addresses from the leading control
// lines and decodes only the messages it may take, or whose INTL lies
// after body text; whether or not every message is read whole, the same
// messages are taken, from *.MSG files and from a packet alike.
TEST_F(HeaderRefusalTest, AddressMaskScanDecodesOnlyWhatItMayTake) {
  const struct {
    const char* subject;
    const char* text;
  } messages[] = {
      {"one", kIntl},
      {"two", "Hi there\r\x01INTL 1:234/5 3:450/2\r"},  // taken, read whole
      {"three", kPlain},                                  // to 450/1
      {"four", "\x01INTL 9:1/1 3:450/2\rHi\r\x01Via 1:1/1 x\r"},
  };
  TempDir d;
  std::vector<PackedMessage> packed;
  for (const auto& m : messages) {
    const std::string stored = Stored(m.text, "John Doe", m.subject);
    d.Write("net/" + std::to_string(packed.size() + 1) + ".msg", stored);
    Message decoded;
    ASSERT_TRUE(DecodeMsgFile(stored, MessageOptions(), &decoded));
    packed.emplace_back();
    PackedFromMessage(decoded, MessageOptions(), &packed.back());
    packed.back().text = m.text;
  }
  std::string bytes;
  EncodePacket(MakePacketHeader(FtnAddress(2, 450, 2, 0), FtnAddress(2, 450, 1, 0), "", 0),
               packed, &bytes);
  d.Write("in/1.pkt", bytes);
  const char* const actions[] = {"hit"};
  for (bool packet : {false, true}) {
    for (uint32_t level : {0u, 5u}) {
      SCOPED_TRACE(packet);
      SCOPED_TRACE(level);
      ScanDir* block = BlockOf("Mask: * * * 1:234/5 * *\n");
      ASSERT_NE(nullptr, block) << Shown();
      const BaseOptions opts{&platform::HostFileSystem(), &config().message};
      int rests = 0;
      if (packet) {
        auto base = std::make_unique<Counting<PKTBASE>>(opts, &rests);
        ASSERT_TRUE(base->Set(("##" + d.File("in")).c_str(), BaseUse::kScan));
        block->SetBase(std::move(base));
      } else {
        auto base = std::make_unique<Counting<MsgDirBase>>(opts, &rests);
        ASSERT_TRUE(base->Set(d.File("net").c_str(), BaseUse::kScan));
        block->SetBase(std::move(base));
      }
      LogCapture log(level);
      EXPECT_EQ("hit:one hit:two ", RunRecorded(block, actions));
      EXPECT_EQ(level == 5 ? 4 : 2, rests);
    }
  }
  EXPECT_EQ(bytes, d.Read("in/1.pkt"));
}

// The same with a packet base, which hands the names and the subject out
// of its buffer: the refused messages are passed over and the others
// matched whole, whether or not every message is read whole.
TEST_F(HeaderRefusalTest, PacketScanPassesOverRefusedMessages) {
  auto packed = [](const char* from, const char* subject, const char* text) {
    PackedMessage m;
    m.origNet = 450;
    m.origNode = 2;
    m.destNet = 450;
    m.destNode = 1;
    m.SetDate("05 Mar 04  09:07:02");
    m.fromName = from;
    m.toName = "Test Sysop";
    m.subject = subject;
    m.text = text;
    return m;
  };
  TempDir d;
  std::string bytes;
  EncodePacket(MakePacketHeader(FtnAddress(2, 450, 2, 0), FtnAddress(2, 450, 1, 0), "", 0),
               {packed("Alice", "one", kPlain), packed("Bob", "two", kFlags),
                packed("Carol", "three", kIntl), packed("Dave", "four", kPlain)},
               &bytes);
  d.Write("in/1.pkt", bytes);
  const char* const actions[] = {"bob", "intl", "never"};
  for (uint32_t level : {0u, 5u}) {
    SCOPED_TRACE(level);
    ScanDir* block = BlockOf("Mask: \"Bob\" * * * * *\nAction: Ignore\n"
                             "Mask: \"Carol\" * * 1:234/5 * *\nAction: Ignore\n"
                             "Mask: \"Nobody\" * * * * *\n+Mask: * * * * * +d\n");
    ASSERT_NE(nullptr, block) << Shown();
    auto base = std::make_unique<PKTBASE>(BaseOptions{&platform::HostFileSystem(), &config().message});
    ASSERT_TRUE(base->Set(("##" + d.File("in")).c_str(), BaseUse::kScan));
    block->SetBase(std::move(base));
    LogCapture log(level);
    EXPECT_EQ("bob:two intl:three ", RunRecorded(block, actions));
  }
  EXPECT_EQ(bytes, d.Read("in/1.pkt"));
}

}  // namespace
