// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bases/msg_format.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_rewrite.h"
#include "core/coding.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/peers.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

// Copies the address text into a std::string so EXPECT_EQ compares characters, not pointers.
std::string Addr(const FtnAddress& a) { return a.ToStr().c_str(); }

// Reads a fixture from the source tree by absolute path; a failed read is recorded as a test
// failure and whatever was read, possibly nothing, is returned.
std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(0, platform::ReadWholeFile(
                   (std::string(MOLVEX_SOURCE_DIR) + "/tests/fixtures/crashwrite/" + name)
                       .c_str(),
                   &bytes));
  return bytes;
}

TEST(PktMessageTest, WorkedExampleBecomesAMessageAndPacksBackByteForByte) {
  const std::string bytes = WorkedExamplePacket();
  ReadResult r = ReadAll(bytes);
  ASSERT_EQ(1u, r.messages.size());
  Message m;
  // The packed words give only net and node; the sender's point 7 comes from the FMPT kludge, and
  // the INTL kludge supplies the zones.
  MessageFromPacked(r.messages[0], MessageOptions(), &m);
  EXPECT_STREQ("John Doe", m.fromName);
  EXPECT_STREQ("Test Sysop", m.toName);
  EXPECT_STREQ("Hi", m.subject);
  EXPECT_EQ(DateFromText("05 Mar 04  09:07:02"), m.date);
  EXPECT_EQ("2:450/2.7", Addr(m.fromAddr));
  EXPECT_EQ("2:450/1", Addr(m.toAddr));
  // Pvt and Loc come from the attribute word 0x0101; Dir is not a bit of that word and comes with
  // the FLAGS DIR kludge, which is also kept among the leading kludges.
  EXPECT_EQ("Pvt Loc Dir", m.AttrText());
  EXPECT_EQ(0u, m.cost);
  // The body holds only the text lines; the kludges are split into a leading group and a trailing
  // group, where the Via line goes.
  EXPECT_EQ("Hello there.\rSecond line.\r", m.body);
  EXPECT_EQ("\x01INTL 2:450/1 2:450/2\r\x01" "FMPT 7\r\x01MSGID: 2:450/2.7 22446b00\r"
            "\x01PID: Tst 1.0\r\x01TZUTC: 0100\r\x01" "FLAGS DIR\r",
            KludgeText(m, KludgeGroup::kLeading));
  EXPECT_EQ("\x01Via 2:450/2 @20040305.080800.UTC Tst 1.0\r",
            KludgeText(m, KludgeGroup::kTrailing));

  PackedMessage again;
  // Converting back and encoding under the same header must reproduce the packet byte for byte.
  PackedFromMessage(m, MessageOptions(), &again);
  std::string packet;
  EncodePacket(r.head, {again}, &packet);
  EXPECT_EQ(bytes, packet);

  // Packed for the road straight into a buffer: the same bytes, but Local
  // is off the attribute word.
  std::string direct;
  AppendPackedMessage(m, MessageOptions(), &direct);
  // The expected record is the message's span cut out of the original packet.
  std::string want = bytes.substr(r.spans[0].begin, r.spans[0].end - r.spans[0].begin);
  ASSERT_EQ(0x0101, r.messages[0].attribute);
  // The attribute is little-endian, so offset +1 is its high byte; zeroing it turns 0x0101 into
  // 0x0001, with the Loc bit 0x0100 gone.
  want[pktfmt::kMsgAttribute + 1] = 0;
  EXPECT_EQ(want, direct);
}

// What travels is what FTS-0001 keeps: the attribute bits of transit, and
// an attach subject without the directories of this system. The message
// itself stays as it was.
TEST(PktMessageTest, PackedForTheRoadKeepsTransitBitsAndBareFileNames) {
  // Each row: flags set on the message, its subject, the attribute word expected in the packet,
  // and the subject expected there.
  const struct {
    uint32_t flags;
    const char* subject;
    uint16_t word;
    const char* packed;
  } rows[] = {
      // Pvt Loc K/S RRQ: what crashmail's own export gives 0x1001 for.
      {Message::kPvt | Message::kLoc | Message::kKS | Message::kRRQ, "/x/a.zip", 0x1001,
       "/x/a.zip"},
      {Message::kCra | Message::kIRR | Message::kARQ | Message::kRcv | Message::kSnt |
           Message::kTrn | Message::kOrp | Message::kHld | Message::kFRQ | Message::kFURQ,
       "Hi", 0x6002, "Hi"},
      {Message::kAtt | Message::kLoc | Message::kKFS,
       "/var/spool/ftn/files/x.zip  C:\\FILES\\y.arj D:z.txt w.zip dir/", 0x0010,
       "x.zip y.arj z.txt w.zip"},
      {Message::kAtt, "   ", 0x0010, "   "},
  };
  // Row by row: Loc and K/S are dropped while Pvt and RRQ give 0x1001; of the ten bits of the
  // second row only Cra, IRR and ARQ remain as 0x6002; an attach subject loses directories before
  // '/' or '\' and a drive before ':', runs of spaces become one, and an entry ending in a
  // separator, which leaves no name, is dropped; a subject of spaces only is kept as it is.
  for (const auto& r : rows) {
    Message m;
    m.Set(r.flags);
    m.SetSubject(r.subject);
    // The flags are saved before packing so the check afterwards can show packing left them alone.
    const uint32_t flags = m.flags;
    std::string bytes;
    TestHeader().EncodeTo(&bytes);
    AppendPackedMessage(m, MessageOptions(), &bytes);
    PutPacketEnd(&bytes);
    ReadResult got = ReadAll(bytes);
    ASSERT_EQ(1u, got.messages.size()) << r.subject;
    EXPECT_EQ(r.word, got.messages[0].attribute) << r.subject;
    EXPECT_EQ(r.packed, got.messages[0].subject);
    // Packing works on a copy of what travels: the message keeps its own flags and full subject.
    EXPECT_EQ(flags, m.flags);
    EXPECT_STREQ(r.subject, m.subject);
  }
}

// Date text in another layout, or no date at all, must come back unchanged after the round trip
// through a Message.
TEST(PktMessageTest, DateTextGoesBackAsItWasRead) {
  ReadResult r = ReadAll(WorkedExamplePacket());
  ASSERT_EQ(1u, r.messages.size());
  for (const char* text : {"Tue  1 Dec 26 14:30", "soon"}) {
    PackedMessage packed = r.messages[0];
    packed.SetDate(text);
    Message m;
    MessageFromPacked(packed, MessageOptions(), &m);
    PackedMessage again;
    PackedFromMessage(m, MessageOptions(), &again);
    EXPECT_EQ(text, again.DateText());
  }
}

// With no INTL, FMPT or TOPT kludge in the text, zone and point stay AF_UNDEF on both addresses;
// net, node and cost come from the packed words alone.
TEST(PktMessageTest, ZonesAndPointsComeOnlyFromTheText) {
  PackedMessage p = TestMessage(1);
  p.text = "Just a body.\r";
  Message m;
  MessageFromPacked(p, MessageOptions(), &m);
  EXPECT_EQ(AF_UNDEF, m.fromAddr.zone);
  EXPECT_EQ(AF_UNDEF, m.fromAddr.point);
  EXPECT_EQ(AF_UNDEF, m.toAddr.zone);
  EXPECT_EQ(AF_UNDEF, m.toAddr.point);
  EXPECT_EQ(450, m.fromAddr.net);
  EXPECT_EQ(1, m.fromAddr.node);
  EXPECT_EQ(5020, m.toAddr.net);
  EXPECT_EQ(101, m.toAddr.node);
  EXPECT_EQ(3u, m.cost);
  EXPECT_EQ("Just a body.\r", m.body);
}

TEST(PktMessageTest, EmptyDateTextGivesTheDefaultDate) {
  std::string bytes;
  TestHeader().EncodeTo(&bytes);
  // The record is built by hand: the type word, then six zero words, then the strings.
  PutFixed16(&bytes, pktfmt::kMessageType);
  for (int i = 0; i < 6; ++i) PutFixed16(&bytes, 0);
  // 19 bytes: an empty date (its NUL only), then "To", "From", "S" and "Text\r" each with its NUL,
  // then the two-byte closing word.
  bytes += std::string("\0To\0From\0S\0Text\r\0\0\0", 19);
  ReadResult r = ReadAll(bytes);
  ASSERT_EQ(1u, r.messages.size());
  Message m;
  // A non-zero date beforehand shows that the empty date text sets the default and does not leave
  // the old value.
  m.date = 1;
  MessageFromPacked(r.messages[0], MessageOptions(), &m);
  EXPECT_EQ(DateFromText("14 Dec 90  12:00:00"), m.date);
  EXPECT_STREQ("To", m.toName);
}

// Packets written by crashwrite (tests/fixtures/crashwrite/README): every
// header field and every message field as that program wrote it.
TEST(PktMessageTest, ReadsPacketsWrittenByCrashwrite) {
  // Per fixture: expected sender, destination words, origin point and password of the header, then
  // the message's names, subject, addresses, attribute text, area, leading kludges, body and
  // trailing lines.
  const struct {
    const char* file;
    const char* sender;
    uint16_t destNet, destNode, origPoint;
    const char* password;
    const char* from;
    const char* to;
    const char* subject;
    const char* fromAddr;
    const char* toAddr;
    const char* attrs;
    const char* area;
    const char* leading;
    const char* body;
    const char* trailing;
  } cases[] = {
      {"netmail.pkt", "2:450/2.7", 450, 1, 7, "", "John Doe", "Test Sysop", "Hi",
       "2:450/2.7", "2:450/1", "Pvt", "",
       "\x01" "FMPT 7\r\x01INTL 2:450/1 2:450/2\r\x01MSGID: 2:450/2.7 22e6f200\r",
       "Hello there.\rSecond line.\r", ""},
      {"echomail.pkt", "2:450/1", 450, 2, 0, "", "Area Robot", "All", "News",
       "2:450/1", "2:0/0", "", "MOLVEX.TEST",
       "AREA:MOLVEX.TEST\r\x01MSGID: 2:450/1.0 22e6f200\r",
       "An announcement for the area.\r",
       "--- CrashWrite II/Linux 1.7\r * Origin: Molvex test node (2:450/1.0)\r"},
      {"to-point.pkt", "2:5020/100", 450, 1, 0, "", "Ivan Petrov", "Point Five",
       "To a point", "2:5020/100", "2:450/1.5", "Pvt", "",
       "\x01TOPT 5\r\x01INTL 2:450/1 2:5020/100\r\x01MSGID: 2:5020/100.0 22e6f200\r",
       "Privet!\rThis one is for a point.\r", ""},
      {"cp866.pkt", "2:5020/100", 450, 1, 0, "",
       "\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2", "\x91\xa8\xe1\xae\xaf",
       "\x92\xa5\xac\xa0", "2:5020/100", "2:450/1", "Pvt", "",
       "\x01INTL 2:450/1 2:5020/100\r\x01MSGID: 2:5020/100.0 22e6f200\r",
       "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0!\r\x82\xe2\xae\xe0\xa0\xef "
       "\xe1\xe2\xe0\xae\xaa\xa0.\r",
       ""},
      {"password.pkt", "2:450/2", 450, 1, 0, "Secret1", "John Doe", "Test Sysop",
       "Secret", "2:450/2", "2:450/1", "Pvt Att", "", "\x01INTL 2:450/1 2:450/2\r",
       "Guarded.\r", ""},
  };
  // All five fixtures carry this date, both in the header words below and in each message.
  const int64_t written = DateFromText("16 Dec 26  19:30:58");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ReadResult r = ReadAll(Fixture(c.file));
    ASSERT_TRUE(r.header);
    const PacketHeader& h = r.head;
    EXPECT_TRUE(h.KnownFormat());
    EXPECT_EQ(PacketKind::kType2Plus, h.Kind());
    EXPECT_EQ(c.sender, Addr(h.Sender()));
    EXPECT_EQ(c.destNet, h.destNet);
    EXPECT_EQ(c.destNode, h.destNode);
    EXPECT_EQ(2, h.qDestZone);
    EXPECT_EQ(2, h.destZone);
    EXPECT_EQ(c.origPoint, h.origPoint);
    EXPECT_EQ(0, h.destPoint);
    EXPECT_EQ(2026, h.year);
    // Months count from 0, so 11 is December, matching the message date above.
    EXPECT_EQ(11, h.month);
    EXPECT_EQ(16, h.day);
    EXPECT_EQ(19, h.hour);
    EXPECT_EQ(30, h.minute);
    EXPECT_EQ(58, h.second);
    EXPECT_EQ(0xFE, h.productLow);
    EXPECT_EQ(1, h.revisionMajor);
    EXPECT_EQ(7, h.revisionMinor);
    EXPECT_EQ(c.password, h.Password());
    EXPECT_TRUE(h.PasswordMatches(c.password));
    ASSERT_EQ(1u, r.messages.size());
    EXPECT_EQ(PktStop::kEnd, r.stop);
    EXPECT_EQ(0u, r.trailing);

    Message m;
    MessageFromPacked(r.messages[0], MessageOptions(), &m);
    EXPECT_STREQ(c.from, m.fromName);
    EXPECT_STREQ(c.to, m.toName);
    EXPECT_STREQ(c.subject, m.subject);
    EXPECT_EQ(written, m.date);
    EXPECT_EQ(c.fromAddr, Addr(m.fromAddr));
    EXPECT_EQ(c.toAddr, Addr(m.toAddr));
    EXPECT_EQ(c.attrs, m.AttrText());
    EXPECT_STREQ(c.area, m.area);
    // echomail() holds exactly when an area was found; only echomail.pkt has one, and its AREA
    // line stays first among the leading kludges while the tear line and Origin form the trailing
    // group.
    EXPECT_EQ(*c.area != 0, m.echomail());
    EXPECT_EQ(c.leading, KludgeText(m, KludgeGroup::kLeading));
    EXPECT_EQ(c.body, m.body);
    EXPECT_EQ(c.trailing, KludgeText(m, KludgeGroup::kTrailing));
  }
}

// Debian's crashmail tosses packets from our writer, and from our rewrite,
// into a *.MSG netmail directory; each message must arrive as it was sent.
class CrashmailTossTest : public ::testing::Test {
 protected:
  // Each test gets its own tree: in for the packet, out and tmp for crashmail's work, netmail for
  // the *.MSG files, and bad for what it refuses.
  void SetUp() override {
    REQUIRE_PEER("crashmail");
    for (const char* sub : {"in", "out", "tmp", "netmail", "bad"})
      platform::MakeDirectory(d.File(sub).c_str());
    const std::string p = d.path() + "/";
    // The NETMAIL area on AKA 2:450/1 stores into the netmail directory and the BAD area into bad,
    // so a refused message shows up as a file in bad after the toss.
    d.Write("crashmail.prefs",
            "SYSOP \"Test Sysop\"\n"
            "LOGFILE \"" + p + "crashmail.log\"\nLOGLEVEL 6\n"
            "DUPEFILE \"" + p + "dupes\" 200\nDUPEMODE IGNORE\n"
            "STATSFILE \"" + p + "stats\"\nDEFAULTZONE 2\n"
            "INBOUND \"" + p + "in\"\nOUTBOUND \"" + p + "out\"\n"
            "TEMPDIR \"" + p + "tmp\"\nCREATEPKTDIR \"" + p + "tmp\"\n"
            "PACKETDIR \"" + p + "out\"\nNOROUTE\n"
            "AKA 2:450/1\n"
            "NETMAIL \"NETMAIL\" 2:450/1 MSG \"" + p + "netmail\"\n"
            "AREA \"BAD\" 2:450/1 MSG \"" + p + "bad\"\n");
  }

  /// Tosses the packet; the messages that arrived, in their order.
  std::vector<std::string> Toss(const std::string& pkt) {
    // The settings file and packet are named relative to the temporary directory, where the toss
    // is run.
    RunResult r = RunIn(d.path(), Peer("crashmail"),
                        "SETTINGS crashmail.prefs TOSSFILE in/" + pkt + " NOSECURITY");
    EXPECT_EQ(0, r.status) << r.out << r.err;
    // Any file in bad means a message was refused; the log is printed to show why.
    EXPECT_EQ("", d.Names("bad")) << d.Read("crashmail.log");
    std::vector<std::string> names;
    platform::ListDirectory(d.File("netmail").c_str(), &names);
    // *.MSG names are numbers and std::stoul stops at the first non-digit, so "10.msg" sorts after
    // "9.msg" where a string sort would put it first; the tests then expect this order to be the
    // packet's order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::stoul(a) < std::stoul(b);
    });
    std::vector<std::string> files;
    for (const std::string& n : names) files.push_back(d.Read("netmail/" + n));
    return files;
  }

  /// The three messages sent: from a point, to a point with CP866 text,
  /// and one with a Via line at the end.
  static void Build(int n, Message* m) {
    // Cleared first, so only the fields set below are present when a message is reused.
    m->Clear();
    switch (n) {
      case 1:
        m->fromAddr = FtnAddress(2, 450, 2, 7);
        m->toAddr = FtnAddress(2, 450, 1, 0);
        m->SetFromName("John Doe");
        m->SetToName("Test Sysop");
        m->SetSubject("Hi");
        m->Set(Message::kPvt);
        SetText(*m, "\x01MSGID: 2:450/2.7 22446b00\r\x01PID: Tst 1.0\r"
                    "Hello there.\rSecond line.\r", MessageOptions());
        break;
      case 2:
        m->fromAddr = FtnAddress(2, 5020, 100, 0);
        m->toAddr = FtnAddress(2, 450, 1, 5);
        m->SetFromName("\x88\xa2\xa0\xad \x8f\xa5\xe2\xe0\xae\xa2");
        m->SetToName("Point Five");
        m->SetSubject("\x92\xa5\xac\xa0");
        m->Set(Message::kPvt);
        SetText(*m, "\x01MSGID: 2:5020/100 1234abcd\r"
                    "\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0!\r", MessageOptions());
        break;
      default:
        m->fromAddr = FtnAddress(2, 450, 3, 0);
        m->toAddr = FtnAddress(2, 450, 1, 0);
        m->SetFromName("Third Sender");
        m->SetToName("Test Sysop");
        m->SetSubject("Routed");
        m->Set(Message::kPvt);
        m->cost = 0;
        SetText(*m, "\x01MSGID: 2:450/3 0badf00d\rA routed one.\r"
                    "\x01Via 2:450/3 @20040305.080800.UTC Tst 1.0\r", MessageOptions());
        break;
    }
    // All three messages share this date, so the date compared after the toss is known for each.
    m->date = DateFromText("05 Mar 04  09:07:02");
  }

  /// Compares what arrived with message n as sent.
  static void ExpectArrived(int n, const std::string& stored) {
    SCOPED_TRACE(n);
    Message sent, got;
    Build(n, &sent);
    std::string ignored;
    WriteText(sent, MessageOptions(), &ignored);  // brings the kludges in line, as packing did
    // The stored *.MSG file is read back with the same options the message was built with.
    ASSERT_TRUE(DecodeMsgFile(stored, MessageOptions(), &got));
    EXPECT_STREQ(sent.fromName, got.fromName);
    EXPECT_STREQ(sent.toName, got.toName);
    EXPECT_STREQ(sent.subject, got.subject);
    EXPECT_EQ(sent.date, got.date);
    EXPECT_EQ(Addr(sent.fromAddr), Addr(got.fromAddr));
    EXPECT_EQ(Addr(sent.toAddr), Addr(got.toAddr));
    // The tosser marks what it imports as sent.
    got.Set(Message::kSnt, false);
    // With Snt cleared the attribute text must match what was sent, so no bit was lost or added on
    // the way.
    EXPECT_EQ(sent.AttrText(), got.AttrText());
    EXPECT_EQ(KludgeText(sent, KludgeGroup::kLeading), KludgeText(got, KludgeGroup::kLeading));
    EXPECT_EQ(sent.body, got.body);
    EXPECT_EQ(KludgeText(sent, KludgeGroup::kTrailing),
              KludgeText(got, KludgeGroup::kTrailing));
  }

  static std::string Header() {
    std::string out;
    // The packet goes from 2:450/2 to 2:450/1, the AKA set in the prefs, with no password.
    MakePacketHeader(FtnAddress(2, 450, 2, 0), FtnAddress(2, 450, 1, 0), "", 1078473000)
        .EncodeTo(&out);
    return out;
  }

  // One temporary tree per test, so no files carry over between tosses.
  TempDir d;
};

TEST_F(CrashmailTossTest, TossesOurPacket) {
  // All three messages go into one packet through AppendPackedMessage, the path they take when
  // sent.
  std::string bytes = Header();
  for (int n = 1; n <= 3; ++n) {
    Message m;
    Build(n, &m);
    AppendPackedMessage(m, MessageOptions(), &bytes);
  }
  PutPacketEnd(&bytes);
  // The packet goes into in, which the prefs name as INBOUND.
  d.Write("in/0001abcd.pkt", bytes);
  std::vector<std::string> arrived = Toss("0001abcd.pkt");
  ASSERT_EQ(3u, arrived.size()) << d.Read("crashmail.log");
  // Arrived message n is compared with the n-th one sent, so order matters as well as content.
  for (int n = 1; n <= 3; ++n) ExpectArrived(n, arrived[n - 1]);
}

TEST_F(CrashmailTossTest, TossesOurRewrittenPacket) {
  std::string bytes = Header();
  for (int n = 1; n <= 3; ++n) {
    Message m;
    Build(n, &m);
    AppendPackedMessage(m, MessageOptions(), &bytes);
  }
  PutPacketEnd(&bytes);
  const std::string path = d.File("in/0002abcd.pkt");
  d.Write("in/0002abcd.pkt", bytes);
  // The spans come from reading the very bytes written, so they match the file on disk.
  ReadResult r = ReadAll(bytes);
  ASSERT_EQ(3u, r.spans.size());
  // Clearing keep on the second span drops message 2 from the rewritten packet; 1 and 3 must still
  // arrive whole and in order.
  r.spans[1].keep = false;
  std::unique_ptr<platform::File> f;
  // The rewrite reads the original through this open file and leaves the new packet at the same
  // path.
  ASSERT_EQ(0, platform::HostFileSystem().Open(path, platform::OpenMode::kRead, &f));
  RewriteError error;
  ASSERT_TRUE(RewritePacket(platform::HostFileSystem(), path, *f, r.spans, &error));
  // The file is released before crashmail reads the path.
  f.reset();
  std::vector<std::string> arrived = Toss("0002abcd.pkt");
  ASSERT_EQ(2u, arrived.size()) << d.Read("crashmail.log");
  ExpectArrived(1, arrived[0]);
  ExpectArrived(3, arrived[1]);
}

}  // namespace
