// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_format.h"

#include <gtest/gtest.h>

#include <string>

#include "core/coding.h"
#include "support/pkt_fixture.h"
#include "support/scoped_env.h"

namespace {

using namespace pktfmt;

// Copies the address text into a std::string, so EXPECT_EQ against a literal compares the
// characters and not two pointers.
std::string Addr(const FtnAddress& a) { return a.ToStr().c_str(); }

// The example header with some words replaced.
std::string HeaderWith(std::initializer_list<std::pair<size_t, uint16_t>> words) {
  // Only the first kHeaderSize bytes are kept, so the decoded header never depends on the message
  // that follows it in the example.
  std::string h = WorkedExamplePacket().substr(0, kHeaderSize);
  // Each pair is a byte offset and a 16-bit word written over the two bytes there, low byte first
  // as the hex in HeaderWrittenForALink shows; a later pair for the same offset wins.
  for (const auto& [offset, value] : words)
    EncodeFixed16(reinterpret_cast<uint8_t*>(h.data() + offset), value);
  return h;
}

// A failed decode is recorded as a test failure, yet the header is still returned so the remaining
// expectations in a table loop still run.
PacketHeader Decode(const std::string& bytes) {
  PacketHeader h;
  EXPECT_TRUE(h.DecodeFrom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return h;
}

TEST(PktFormatTest, WorkedExampleDecodesAndEncodesByteForByte) {
  const std::string bytes = WorkedExamplePacket();
  // 281 bytes are the 58-byte header (0x3A), the one message record from 0x3A up to 0x117 (221
  // bytes) and the 2-byte closing word: 58 + 221 + 2.
  ASSERT_EQ(281u, bytes.size());
  ReadResult r = ReadAll(bytes);
  ASSERT_TRUE(r.header);
  const PacketHeader& h = r.head;
  EXPECT_EQ(2, h.origNode);
  EXPECT_EQ(1, h.destNode);
  EXPECT_EQ(2004, h.year);
  EXPECT_EQ(2, h.month);  // March, counted from 0
  EXPECT_EQ(5, h.day);
  EXPECT_EQ(9, h.hour);
  EXPECT_EQ(7, h.minute);
  EXPECT_EQ(2, h.second);
  EXPECT_EQ(0, h.baud);
  EXPECT_EQ(2, h.version);
  EXPECT_EQ(450, h.origNet);
  EXPECT_EQ(450, h.destNet);
  EXPECT_EQ(0xFE, h.productLow);
  EXPECT_EQ(1, h.revisionMajor);
  EXPECT_EQ("", h.Password());
  EXPECT_EQ(2, h.qOrigZone);
  EXPECT_EQ(2, h.qDestZone);
  EXPECT_EQ(0, h.auxNet);
  // The copy holds the capability word with its two bytes swapped; 1 and 0x0100 agree, and
  // KindsAndTheFormatCheck shows that agreeing pair is what makes a header type 2+.
  EXPECT_EQ(0x0100, h.capabilityCopy);
  EXPECT_EQ(1, h.capability);
  EXPECT_EQ(2, h.origZone);
  EXPECT_EQ(2, h.destZone);
  EXPECT_EQ(0, h.origPoint);
  EXPECT_EQ(0, h.destPoint);
  EXPECT_TRUE(h.KnownFormat());
  EXPECT_EQ(PacketKind::kType2Plus, h.Kind());
  // The origin point is 0, so Sender prints no point part after the node.
  EXPECT_EQ("2:450/2", Addr(h.Sender()));

  ASSERT_EQ(1u, r.messages.size());
  const PackedMessage& m = r.messages[0];
  EXPECT_EQ(2, m.origNode);
  EXPECT_EQ(1, m.destNode);
  EXPECT_EQ(450, m.origNet);
  EXPECT_EQ(450, m.destNet);
  EXPECT_EQ(0x0101, m.attribute);
  EXPECT_EQ(0, m.cost);
  EXPECT_EQ("05 Mar 04  09:07:02", m.DateText());
  EXPECT_EQ("Test Sysop", m.toName);
  EXPECT_EQ("John Doe", m.fromName);
  EXPECT_EQ("Hi", m.subject);
  // The text runs from file offset 0x73 to its NUL at 0x116, so it holds 0x116 - 0x73 = 163 bytes
  // and the NUL is not part of it.
  EXPECT_EQ(0x116u - 0x73u, m.text.size());
  // rfind with position 0 can only match at offset 0, so this checks that the text starts with the
  // INTL kludge.
  EXPECT_EQ(0u, m.text.rfind("\x01INTL 2:450/1 2:450/2\r", 0));
  EXPECT_EQ(0x3Au, r.spans[0].begin);
  // The span ends just past the text's NUL and before the closing word, so spans cover message
  // records only.
  EXPECT_EQ(0x117u, r.spans[0].end);
  EXPECT_EQ(PktStop::kEnd, r.stop);
  EXPECT_EQ(0u, r.trailing);

  // Encoding the decoded header and message must give the input back exactly, so nothing read is
  // lost or normalised on the way.
  std::string again;
  EncodePacket(h, r.messages, &again);
  EXPECT_EQ(bytes, again);
}

TEST(PktFormatTest, KindsAndTheFormatCheck) {
  // As the rows show: capability 1 with a matching copy means 2+; a word and copy that disagree
  // fall back to plain type 2 and stay known; a pair that agrees on other bits is not known; a
  // version other than 2 is not known; baud 2 without a 2+ capability means 2.2. Kind is still
  // reported for headers that are not known.
  const struct {
    const char* what;
    std::string bytes;
    bool known;
    PacketKind kind;
  } cases[] = {
      {"type 2+", HeaderWith({}), true, PacketKind::kType2Plus},
      {"plain type 2, fill zero", HeaderWith({{kCapability, 0}, {kCapabilityCopy, 0}}),
       true, PacketKind::kType2},
      {"word 1 without its copy (FSC-0039 rev. 1)", HeaderWith({{kCapabilityCopy, 0}}),
       true, PacketKind::kType2},
      {"copy only", HeaderWith({{kCapability, 0x1234}}), true, PacketKind::kType2},
      {"word 3, copy 0x0300", HeaderWith({{kCapability, 3}, {kCapabilityCopy, 0x0300}}),
       false, PacketKind::kType2Plus},
      {"word and copy of other programs",
       HeaderWith({{kCapability, 0x0005}, {kCapabilityCopy, 0x0500}}), false,
       PacketKind::kType2Plus},
      {"version 1", HeaderWith({{kVersion, 1}}), false, PacketKind::kType2Plus},
      {"version 0x0200", HeaderWith({{kVersion, 0x0200}}), false, PacketKind::kType2Plus},
      {"type 2.2", HeaderWith({{kBaud, 2}, {kCapability, 0}, {kCapabilityCopy, 0}}),
       true, PacketKind::kType22},
      {"a 2+ capability wins over baud 2", HeaderWith({{kBaud, 2}}), true,
       PacketKind::kType2Plus},
  };
  for (const auto& c : cases) {
    PacketHeader h = Decode(c.bytes);
    EXPECT_EQ(c.known, h.KnownFormat()) << c.what;
    EXPECT_EQ(c.kind, h.Kind()) << c.what;
  }
}

TEST(PktFormatTest, SenderAddress) {
  const struct {
    const char* what;
    std::string bytes;
    const char* sender;
  } cases[] = {
      {"node", HeaderWith({}), "2:450/2"},
      {"point, real net (FSC-0039)", HeaderWith({{kOrigPoint, 7}}), "2:450/2.7"},
      {"point net 0xFFFF with the aux net (FSC-0048)",
       HeaderWith({{kOrigNet, 0xFFFF}, {kAuxNet, 4321}, {kOrigPoint, 7}}), "2:4321/2.7"},
      {"0xFFFF from a node too",
       HeaderWith({{kOrigNet, 0xFFFF}, {kAuxNet, 4321}}), "2:4321/2"},
      {"zone only in the 2+ place", HeaderWith({{kQOrigZone, 0}, {kOrigZone, 3}}),
       "3:450/2"},
      {"the QMail zone wins", HeaderWith({{kQOrigZone, 1}, {kOrigZone, 3}}), "1:450/2"},
      {"type 2 keeps zone 0",
       HeaderWith({{kQOrigZone, 0}, {kOrigZone, 3}, {kCapability, 0}, {kCapabilityCopy, 0}}),
       "0:450/2"},
      {"type 2.2: point at 4",
       HeaderWith({{kBaud, 2}, {kCapability, 0}, {kCapabilityCopy, 0}, {kYear, 5},
                   {kOrigPoint, 0x6e69}}),
       "2:450/2.5"},
  };
  // Rows as shown: net 0xFFFF is replaced by the aux net, a non-zero QMail zone is preferred to
  // the 2+ zone, a plain type 2 header uses neither and keeps zone 0, and a 2.2 header takes the
  // point from the year word while the 2+ point word is ignored.
  for (const auto& c : cases) EXPECT_EQ(c.sender, Addr(Decode(c.bytes).Sender())) << c.what;
}

TEST(PktFormatTest, ShortInputIsNoHeader) {
  const std::string bytes = WorkedExamplePacket().substr(0, kHeaderSize - 1);
  PacketHeader h;
  h.origNode = 77;
  // One byte short is refused before any field is written, as the unchanged origNode shows.
  EXPECT_FALSE(h.DecodeFrom(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(77, h.origNode);
}

TEST(PktFormatTest, Passwords) {
  PacketHeader h;
  h.SetPassword("Secret1");
  EXPECT_EQ("Secret1", h.Password());
  // Matching ignores letter case but not length: "SECRET" is only a prefix and fails, and an empty
  // candidate fails against a set password.
  EXPECT_TRUE(h.PasswordMatches("SECRET1"));
  EXPECT_TRUE(h.PasswordMatches("secret1"));
  EXPECT_FALSE(h.PasswordMatches("SECRET"));
  EXPECT_FALSE(h.PasswordMatches(""));
  // All eight bytes may be password; a ninth is dropped.
  h.SetPassword("ABCDEFGHIJ");
  EXPECT_EQ("ABCDEFGH", h.Password());
  std::string bytes;
  h.EncodeTo(&bytes);
  // The encoded field holds all eight bytes with no NUL after them.
  EXPECT_EQ("ABCDEFGH", bytes.substr(kPassword, kPasswordSize));
  // Cyrillic letters fold as the configuration folds them.
  h.SetPassword("\xaf\xa0\xe0\xae\xab\xec");  // "пароль" in CP866
  EXPECT_TRUE(h.PasswordMatches("\x8f\x80\x90\x8e\x8b\x9c"));
  h.SetPassword("");
  // An empty password matches only an empty candidate.
  EXPECT_TRUE(h.PasswordMatches(""));
  EXPECT_FALSE(h.PasswordMatches("x"));
  h.SetPassword(std::string("ab\0cd", 5));
  EXPECT_EQ("ab", h.Password());
  // Bytes after an embedded NUL are not stored: index 3, where 'c' would land, stays 0.
  EXPECT_EQ(0, h.password[3]);
}

TEST(PktFormatTest, HeaderWrittenForALink) {
  // The zone is fixed so LocalSeconds and the header's local clock fields do not depend on the
  // host's zone.
  ScopedTz tz("Europe/Moscow", "MSK-3");
  const int64_t now = LocalSeconds(2004, 3, 5, 9, 7, 2);
  PacketHeader h = MakePacketHeader(FtnAddress(2, 450, 2, 7),
                                    FtnAddress(2, 5020, 100, 3), "pw", now);
  std::string bytes;
  h.EncodeTo(&bytes);
  // Words are little-endian: "d407" is year 0x07d4 = 2004, "c201" origNet 450, "9c13" destNet
  // 5020, and the month word is 2 because months count from 0; the clock fields repeat 09:07:02,
  // the local time given.
  EXPECT_EQ(FromHex("0200 6400 d407 0200 0500 0900 0700 0200"
                    "6009 0200 c201 9c13 fe03 7077 0000 0000"
                    "0000 0200 0200 0000 0001 000b 0100 0200"
                    "0200 0700 0300 0000 0000"),
            bytes);
  EXPECT_TRUE(h.KnownFormat());
  EXPECT_EQ(PacketKind::kType2Plus, h.Kind());
  EXPECT_EQ("2:450/2.7", Addr(h.Sender()));
  // Undefined parts of an address are written as 0.
  h = MakePacketHeader(FtnAddress(), FtnAddress(), "", now);
  // The OR is zero only when every one of these fields is zero.
  EXPECT_EQ(0, h.origNet | h.origNode | h.origZone | h.origPoint | h.destNet);
}

TEST(PktFormatTest, PackedMessageEncodingCutsFieldsToTheirSize) {
  PackedMessage m = TestMessage(1);
  m.toName = std::string(50, 't');
  m.fromName = std::string("ab\0cd", 5);
  m.subject = std::string(100, 's');
  m.text = std::string("text\0after", 10);
  m.SetDate("01 Jan 99  00:00:00 and more");
  std::string bytes;
  m.EncodeTo(&bytes);
  // Each string keeps one NUL: to name 35 + 1 = 36, from name "ab" + NUL = 3 since the embedded
  // NUL ends it, subject 71 + 1 = 72, text "text" + NUL = 5; the date takes its whole kDateSize
  // field.
  EXPECT_EQ(kMsgDate + kDateSize + 36 + 3 + 72 + 5, bytes.size());
  // The over-long date is cut to 19 characters so the field's last byte is its NUL.
  EXPECT_EQ(std::string("01 Jan 99  00:00:00\0", 20), bytes.substr(kMsgDate, kDateSize));
  std::string packet;
  // The record is wrapped in a header and a closing word so ReadAll can parse it back and show
  // what a reader gets.
  TestHeader().EncodeTo(&packet);
  packet += bytes;
  PutPacketEnd(&packet);
  ReadResult r = ReadAll(packet);
  ASSERT_EQ(1u, r.messages.size());
  EXPECT_EQ(std::string(35, 't'), r.messages[0].toName);
  EXPECT_EQ("ab", r.messages[0].fromName);
  EXPECT_EQ(std::string(71, 's'), r.messages[0].subject);
  EXPECT_EQ("text", r.messages[0].text);
  EXPECT_EQ(PktStop::kEnd, r.stop);
}

TEST(PktFormatTest, PacketNamesInAnyCase) {
  const struct {
    const char* name;
    bool packet;
  } cases[] = {
      {"0001abcd.pkt", true}, {"0001ABCD.PKT", true}, {"x.Pkt", true},
      {".pkt", true},         {"pkt", false},         {"a.pkt.bak", false},
      {"a.pk", false},        {"a_pkt", false},       {"", false},
  };
  // Case is ignored in the ".pkt" ending and a name of only ".pkt" counts; no dot, another ending
  // after it, or an empty name does not.
  for (const auto& c : cases) EXPECT_EQ(c.packet, IsPacketName(c.name)) << c.name;
}

}  // namespace
