// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_base.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "bases/pkt/bad_packet.h"
#include "bases/pkt/pkt_message.h"
#include "bases/pkt/pkt_password.h"
#include "core/coding.h"
#include "core/log.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/memory_file_system.h"
#include "support/faulty_file_system.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace pktfmt;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

/// A packet of the test messages with the given numbers.
std::string Packet(std::initializer_list<int> numbers,
                   const PacketHeader& header = TestHeader()) {
  std::vector<PackedMessage> messages;
  for (int n : numbers) messages.push_back(TestMessage(n));
  std::string out;
  EncodePacket(header, messages, &out);
  return out;
}

/// The test header with another sender and password.
PacketHeader From(const char* address, const char* password = "") {
  PacketHeader h = TestHeader();
  FtnAddress a = FtnAddress::FromText(address);
  h.origNode = static_cast<uint16_t>(a.node);
  h.origNet = static_cast<uint16_t>(a.net);
  h.qOrigZone = h.origZone = static_cast<uint16_t>(a.zone);
  h.origPoint = static_cast<uint16_t>(a.point);
  h.SetPassword(password);
  return h;
}

class PktBaseTest : public ::testing::Test {
 protected:
  PktBaseTest() {
    opts.fs = &fs;
    opts.passwords = &passwords;
    opts.badPackets = &policy;
    policy.treatment = kBadSkip;
  }

  /// Walks the base as the scan loop does, from Rewind to the end (or to
  /// `stopAfter` messages), deleting what `drop` names, and closes it.
  /// Each message read gives "MsgName subject"; a read that fails gives
  /// "MsgName !".
  std::vector<std::string> Scan(PKTBASE& base,
                                const std::function<bool(const Message&)>& drop = nullptr,
                                size_t stopAfter = 0) {
    std::vector<std::string> seen;
    Message m;
    if (base.Rewind()) {
      do {
        if (!base.ReadMsg(&m)) {
          EXPECT_EQ(ReadError::kDamaged, base.LastReadError());
          seen.push_back(base.MsgName() + " !");
          continue;
        }
        seen.push_back(base.MsgName() + " " + m.subject);
        if (drop && drop(m)) {
          EXPECT_TRUE(base.DeleteMsg());
        }
        if (stopAfter && seen.size() == stopAfter) break;
      } while (base.Next());
    }
    closed = base.Close();
    return seen;
  }
  /// A scan of the named base that must attach.
  std::vector<std::string> ScanOf(const char* name,
                                  const std::function<bool(const Message&)>& drop = nullptr,
                                  size_t stopAfter = 0) {
    PKTBASE base(opts);
    EXPECT_TRUE(base.Set(name, BaseUse::kScan)) << name;
    return Scan(base, drop, stopAfter);
  }
  static std::function<bool(const Message&)> Subjects(std::vector<std::string> subjects) {
    return [subjects](const Message& m) {
      for (const std::string& s : subjects)
        if (s == m.subject) return true;
      return false;
    };
  }

  platform::MemoryFileSystem fs;
  PasswordList passwords;
  BadPacketsPolicy policy;
  BaseOptions opts;
  bool closed = false;
};

TEST_F(PktBaseTest, NamesMasksAndRefusals) {
  fs.AddFile("in/one.pkt", Packet({1}));
  fs.AddSpecial("in/fifo.pkt");
  const struct {
    const char* name;
    BaseUse use;
    const char* baseName;  // null: refused
  } rows[] = {
      {"#in", BaseUse::kScan, "#in!*:*/*.*"},
      {"#in/", BaseUse::kScan, "#in!*:*/*.*"},
      {"##in", BaseUse::kScan, "##in!*:*/*.*"},
      {"#in!1:100/*.*", BaseUse::kScan, "#in!1:100/*.*"},
      {"##in!2:5020/1", BaseUse::kScan, "##in!2:5020/1"},
      {"#in/one.pkt!*", BaseUse::kScan, "#in/one.pkt!*:*/*.*"},
      {"#in", BaseUse::kStore, nullptr},        // a packet base is read only
      {"in", BaseUse::kScan, nullptr},          // not a packet base's name
      {"#nowhere", BaseUse::kScan, nullptr},
      {"#", BaseUse::kScan, nullptr},
      {"#in/fifo.pkt", BaseUse::kScan, nullptr},  // neither file nor directory
      {"#in!2:5020/#", BaseUse::kScan, nullptr},  // nodelist marks mean nothing here
      {"#in!!2:5020/1", BaseUse::kScan, nullptr},  // the mask after the last "!" is empty
      {"#in!2:5020", BaseUse::kScan, nullptr},
      {"#in!2:5020/1x", BaseUse::kScan, nullptr},
  };
  for (const auto& r : rows) {
    PKTBASE base(opts);
    EXPECT_EQ(r.baseName != nullptr, base.Set(r.name, r.use)) << r.name;
    if (r.baseName) {
      EXPECT_EQ(r.baseName, base.BaseName()) << r.name;
    }
  }
  PKTBASE base(opts);
  EXPECT_EQ("You can't save to or rewrite in *.PKT base.", base.CanWrite().message());
  EXPECT_TRUE(base.CanRead().ok());
  EXPECT_EQ(1, base.Open());
  EXPECT_TRUE(base.Renumber());
  Message m;
  EXPECT_FALSE(base.WriteNewMsg(&m));
  EXPECT_FALSE(base.RewriteMsg(&m));
  EXPECT_EQ(nullptr, base.GetRaw());
  EXPECT_FALSE(base.PutRaw(RawMessage{"x"}));
}

// Packets are the files ending in ".pkt" in any case, in name order; each
// message is named by its packet and its place in it.
TEST_F(PktBaseTest, ScansEveryPacketOfTheDirectory) {
  fs.AddFile("in/0001ABCD.PKT", Packet({1, 2}));
  fs.AddFile("in/0002abcd.pkt", Packet({3}));
  fs.AddFile("in/0003abcd.Pkt", Packet({4}));
  fs.AddFile("in/0004abcd.pkt.tmp", Packet({5}));
  fs.AddFile("in/readme.txt", "not a packet");
  EXPECT_EQ((std::vector<std::string>{
                "#in/0001ABCD.PKT:1 Subject 1", "#in/0001ABCD.PKT:2 Subject 2",
                "#in/0002abcd.pkt:1 Subject 3", "#in/0003abcd.Pkt:1 Subject 4"}),
            ScanOf("#in"));
  EXPECT_TRUE(closed);
  // Nothing was deleted: nothing changed.
  EXPECT_EQ(Packet({1, 2}), fs.Content("in/0001ABCD.PKT"));
  EXPECT_EQ(5u, fs.Names("in").size());

  // One packet file as the whole base; Next after the end stays false.
  PKTBASE one(opts);
  ASSERT_TRUE(one.Set("#in/0001ABCD.PKT", BaseUse::kScan));
  EXPECT_EQ((std::vector<std::string>{"#in/0001ABCD.PKT:1 Subject 1",
                                      "#in/0001ABCD.PKT:2 Subject 2"}),
            Scan(one));
  EXPECT_FALSE(one.Next());
  EXPECT_FALSE(one.Next());
  // A second scan reads it again.
  EXPECT_EQ(2u, Scan(one).size());
}

TEST_F(PktBaseTest, MessagesComeThroughWhole) {
  PacketHeader h = TestHeader();
  h.origNet = 0xFFFF;  // a point's packet: the real net is the auxiliary one
  h.auxNet = 4321;
  std::string bytes;
  h.EncodeTo(&bytes);
  for (int w : {2, 7, 107, 450, 5020, 0x0101, 21}) PutFixed16(&bytes, static_cast<uint16_t>(w));
  // An empty date text: the default date stands.
  bytes += std::string("\0To 7\0From 7\0Subject 7\0Message 7.\r\0", 35);
  PutPacketEnd(&bytes);
  fs.AddFile("in/a.pkt", bytes);
  PKTBASE base(opts);
  ASSERT_TRUE(base.Set("#in!2:4321/1", BaseUse::kScan));
  ASSERT_TRUE(base.Rewind());
  Message m;
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_STREQ("To 7", m.toName);
  EXPECT_STREQ("From 7", m.fromName);
  EXPECT_STREQ("Subject 7", m.subject);
  EXPECT_EQ(DateFromText("14 Dec 90  12:00:00"), m.date);
  EXPECT_EQ(7, m.fromAddr.node);
  EXPECT_EQ(450, m.fromAddr.net);
  EXPECT_EQ(107, m.toAddr.node);
  EXPECT_EQ(21, m.cost);
  EXPECT_TRUE(Has(m.body, "Message 7.")) << m.body;
  EXPECT_EQ(1u, base.maxMsgNum());
  EXPECT_FALSE(base.Next());
}

// A message in two steps: the header gives the names and subject, the
// rest completes it into what ReadMsg gives; a damaged message fails at
// the header; a message passed over after its header keeps its place and
// may be deleted; ReadRest belongs to the header just read.
TEST_F(PktBaseTest, HeaderFirstThenTheRest) {
  const std::string three = Packet({1, 2, 3});
  fs.AddFile("in/a.pkt", three);
  fs.AddFile("in/b.pkt", three.substr(0, three.size() - 30));  // the last text cut
  PKTBASE split(opts), whole(opts);
  ASSERT_TRUE(split.Set("#in/a.pkt", BaseUse::kScan));
  ASSERT_TRUE(whole.Set("#in/a.pkt", BaseUse::kScan));
  ASSERT_TRUE(split.Rewind());
  ASSERT_TRUE(whole.Rewind());
  Message m, w;
  EXPECT_FALSE(split.ReadRest(&m));
  EXPECT_EQ(ReadError::kMissing, split.LastReadError());
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(split.ReadHeader(&m));
    ASSERT_TRUE(whole.ReadMsg(&w));
    EXPECT_STREQ(w.fromName, m.fromName);
    EXPECT_STREQ(w.toName, m.toName);
    EXPECT_STREQ(w.subject, m.subject);
    if (n == 2) {
      EXPECT_TRUE(split.DeleteMsg());  // passed over, then deleted
    } else {
      ASSERT_TRUE(split.ReadRest(&m));
      EXPECT_FALSE(split.ReadRest(&m));  // once per header
      PackedMessage a, b;
      PackedFromMessage(m, MessageOptions(), &a);
      PackedFromMessage(w, MessageOptions(), &b);
      std::string x, y;
      a.EncodeTo(&x);
      b.EncodeTo(&y);
      EXPECT_EQ(y, x);
      EXPECT_EQ(w.date, m.date);
      EXPECT_EQ(2, m.fromAddr.zone);
    }
    EXPECT_EQ(n < 3, split.Next());
    EXPECT_EQ(n < 3, whole.Next());
  }
  EXPECT_TRUE(split.Close());
  std::string left;
  ASSERT_EQ(0, platform::ReadWholeFile(fs, "in/a.pkt", &left));
  EXPECT_EQ(Packet({1, 3}), left);

  ASSERT_TRUE(split.Set("#in/b.pkt", BaseUse::kScan));
  ASSERT_TRUE(split.Rewind());
  ASSERT_TRUE(split.ReadHeader(&m));
  ASSERT_TRUE(split.Next());
  ASSERT_TRUE(split.ReadHeader(&m));
  ASSERT_TRUE(split.Next());
  LogCapture log;
  EXPECT_FALSE(split.ReadHeader(&m));
  EXPECT_EQ(ReadError::kDamaged, split.LastReadError());
  EXPECT_TRUE(Has(log.Text(), "Error reading body of message.")) << log.Text();
  EXPECT_FALSE(split.ReadRest(&m));
}

// The names and subject handed out in place are the texts the message
// read whole holds: empty, full to the last byte of their fields, bytes
// above 127, and lying across the edge of the reader's block, where the
// message's bytes move in the buffer.
TEST_F(PktBaseTest, HeaderFieldsInPlaceAreTheMessagesTexts) {
  const std::string name35(35, 'N'), subject71(71, 'S');
  const std::string high = "\x80\xa0\xef\xff \x8d\xae\xa2\xeb\xa9";
  const struct {
    std::string to, from, subject;
  } texts[] = {
      {"", "", ""},
      {name35, name35, subject71},
      {high, high, high},
      {"All", "Sysop of 2:450/1", "Re: hello"},
  };
  // Where the edge of the first block falls: in the to name, the from
  // name or the subject of the second message.
  for (const size_t into : {size_t{2}, size_t{20}, size_t{60}}) {
    std::vector<PackedMessage> messages;
    for (const auto& t : texts) {
      PackedMessage m = TestMessage(static_cast<int>(messages.size()) + 1);
      m.toName = t.to;
      m.fromName = t.from;
      m.subject = t.subject;
      messages.push_back(m);
    }
    // The first message's text fills the block up to the second's names
    // ("Across" at 0, the from name at 7, the subject at 43).
    std::string bytes;
    EncodePacket(TestHeader(), {messages[0]}, &bytes);
    const size_t secondNames = bytes.size() - kEndSize + 2 + kMsgWordsSize + kDateSize;
    messages[0].text.append(PacketReader::kBlockSize - secondNames - into, 'x');
    messages[1].toName = "Across";
    EncodePacket(TestHeader(), messages, &bytes);
    fs.AddFile("in/a.pkt", bytes);

    SCOPED_TRACE(into);
    PKTBASE split(opts), whole(opts);
    ASSERT_TRUE(split.Set("#in/a.pkt", BaseUse::kScan));
    ASSERT_TRUE(whole.Set("#in/a.pkt", BaseUse::kScan));
    ASSERT_TRUE(split.Rewind());
    ASSERT_TRUE(whole.Rewind());
    Message untouched, w;
    untouched.SetSubject("stays");
    for (size_t i = 0; i < messages.size(); ++i) {
      SCOPED_TRACE(i);
      HeaderFields fields;
      ASSERT_TRUE(split.ReadHeaderFields(&untouched, &fields));
      ASSERT_TRUE(whole.ReadMsg(&w));
      EXPECT_EQ(std::string(w.toName), fields.toName);
      EXPECT_EQ(std::string(w.fromName), fields.fromName);
      EXPECT_EQ(std::string(w.subject), fields.subject);
      EXPECT_EQ(messages[i].toName, fields.toName);
      EXPECT_EQ(messages[i].fromName, fields.fromName);
      EXPECT_EQ(messages[i].subject, fields.subject);
      EXPECT_STREQ("stays", untouched.subject);
      EXPECT_EQ(i + 1 < messages.size(), split.Next());
      EXPECT_EQ(i + 1 < messages.size(), whole.Next());
    }
    EXPECT_TRUE(split.Close());
    EXPECT_TRUE(whole.Close());
  }
}

// What finishing a packet leaves, by the messages read and deleted.
TEST_F(PktBaseTest, FinishesEachPacketAsItsDeletionsSay) {
  const struct {
    const char* what;
    std::vector<std::string> drop;
    size_t stopAfter;  // 0: to the end
    std::string after;  // empty: the packet is gone
  } rows[] = {
      {"the second deleted", {"Subject 2"}, 0, Packet({1, 3})},
      {"all deleted", {"Subject 1", "Subject 2", "Subject 3"}, 0, ""},
      {"none deleted", {}, 0, Packet({1, 2, 3})},
      {"stop after the first, deleted", {"Subject 1"}, 1, Packet({2, 3})},
      {"stop after two, both deleted", {"Subject 1", "Subject 2"}, 2, Packet({3})},
      {"the last deleted", {"Subject 3"}, 0, Packet({1, 2})},
  };
  for (const auto& r : rows) {
    fs.AddFile("in/a.pkt", Packet({1, 2, 3}));
    ScanOf("#in", Subjects(r.drop), r.stopAfter);
    EXPECT_TRUE(closed) << r.what;
    EXPECT_EQ(r.after, fs.Content("in/a.pkt")) << r.what;
    EXPECT_EQ(r.after.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>{"a.pkt"},
              fs.Names("in"))
        << r.what;
  }
}

// A scan that stops before it read anything (a block without masks, a
// failed action) leaves the packet as it was: it is not judged unread.
TEST_F(PktBaseTest, UnreadPacketIsLeftAlone) {
  fs.AddFile("in/a.pkt", Packet({1, 2}));
  PKTBASE base(opts);
  ASSERT_TRUE(base.Set("#in", BaseUse::kScan));
  ASSERT_TRUE(base.Rewind());
  EXPECT_TRUE(base.Close());
  EXPECT_EQ(Packet({1, 2}), fs.Content("in/a.pkt"));
  // Release (and destruction) finish the current packet too.
  ASSERT_TRUE(base.Rewind());
  Message m;
  ASSERT_TRUE(base.ReadMsg(&m));
  base.DeleteMsg();
  base.Release();
  EXPECT_EQ(Packet({2}), fs.Content("in/a.pkt"));
}

TEST_F(PktBaseTest, SenderMaskPassesOtherPacketsOver) {
  fs.AddFile("in/a.pkt", Packet({1}, From("1:100/5")));
  fs.AddFile("in/b.pkt", Packet({2}, From("2:100/5")));
  fs.AddFile("in/c.pkt", Packet({3}, From("1:200/5")));
  fs.AddFile("in/d.pkt", Packet({4}, From("1:100/5.1")));
  LogCapture capture(2);
  EXPECT_EQ(std::vector<std::string>{"#in/a.pkt:1 Subject 1"},
            ScanOf("#in!1:100/*", Subjects({"Subject 1"})));
  EXPECT_FALSE(fs.Exists("in/a.pkt"));
  // Passed over: untouched, and said so.
  EXPECT_EQ(Packet({2}, From("2:100/5")), fs.Content("in/b.pkt"));
  EXPECT_TRUE(Has(capture.Text(), "Sender of PKT 'in/b.pkt' not match with 1:100/*\n"))
      << capture.Text();
  EXPECT_TRUE(Has(capture.Text(), "Sender of PKT 'in/d.pkt' not match with 1:100/*\n"));
  // With points.
  EXPECT_EQ(std::vector<std::string>{"#in/d.pkt:1 Subject 4"}, ScanOf("#in!1:100/*.*"));
}

TEST_F(PktBaseTest, PasswordsGuardPackets) {
  passwords.Add(FtnAddress::FromText("2:450/1"), "Secret1");
  const struct {
    const char* what;
    const char* name;
    const char* sender;
    const char* password;
    bool passes;
  } rows[] = {
      {"the configured one", "#in", "2:450/1", "SECRET1", true},
      {"another letter case", "#in", "2:450/1", "secret1", true},
      {"a wrong one", "#in", "2:450/1", "Secret2", false},
      {"none where one is configured", "#in", "2:450/1", "", false},
      {"none from a link without one", "#in", "2:450/9", "", true},
      {"one from a link without one", "#in", "2:450/9", "pw", false},
      {"a wrong one, unchecked", "##in", "2:450/1", "Secret2", true},
  };
  for (const auto& r : rows) {
    const std::string bytes = Packet({1}, From(r.sender, r.password));
    fs.AddFile("in/a.pkt", bytes);
    LogCapture capture(5);  // every level
    const std::vector<std::string> seen = ScanOf(r.name);
    EXPECT_EQ(r.passes ? 1u : 0u, seen.size()) << r.what;
    EXPECT_EQ(!r.passes, Has(capture.Text(), "Wrong password in PKT 'in/a.pkt'\n"))
        << r.what;
    EXPECT_EQ(!r.passes, Has(capture.Text(), "   PKT 'in/a.pkt' skipped.\n")) << r.what;
    // Neither password is ever written, in any case, at any level.
    for (const char* secret : {"Secret1", "SECRET1", "secret1", "Secret2"})
      EXPECT_FALSE(Has(capture.Text(), secret)) << r.what << ": " << secret;
    EXPECT_EQ(bytes, fs.Content("in/a.pkt")) << r.what;
  }
}

TEST_F(PktBaseTest, CapabilityWordsAndVersion) {
  const struct {
    uint16_t version, capability, copy;
    bool known;
  } rows[] = {
      {2, 0, 0, true},            // plain type 2
      {2, 1, 0x0100, true},       // type 2+
      {2, 1, 0, true},            // a writer that fills only the word
      {2, 0, 0x0100, true},       // or only its copy
      {2, 3, 0x0300, false},
      {2, 0x8001, 0x0180, false},
      {1, 1, 0x0100, false},
      {0x0200, 1, 0x0100, false},
  };
  for (const auto& r : rows) {
    PacketHeader h = TestHeader();
    h.version = r.version;
    h.capability = r.capability;
    h.capabilityCopy = r.copy;
    fs.AddFile("in/a.pkt", Packet({1}, h));
    LogCapture capture(2);
    EXPECT_EQ(r.known ? 1u : 0u, ScanOf("#in").size()) << r.capability;
    EXPECT_EQ(!r.known,
              Has(capture.Text(),
                  "   Error: destroyed header or unknown PKT format in PKT 'in/a.pkt'\n"))
        << r.capability;
  }
}

// Damage anywhere: the messages before it are read, the damaged one is a
// bad message, the packet a bad packet with a line that says why; nothing
// after the last message read is lost.
TEST_F(PktBaseTest, DamagedPacketsAreBadPackets) {
  const std::string good = Packet({1, 2});
  const std::string body = good.substr(0, good.size() - kEndSize);  // no closing word
  std::string noNul = body;
  PutFixed16(&noNul, kMessageType);
  noNul += std::string(12, '\1') + std::string("05 Mar 04  09:07:02\0", 20) +
           std::string(40, 'T');  // a name that runs on past its field
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> seen;
    const char* line;
  } rows[] = {
      {"short header", good.substr(0, 30), {}, "   Error reading PKT header.\n"},
      {"empty file", "", {}, "   Error reading PKT header.\n"},
      {"no messages", Packet({}), {}, "   Error: Empty PKT 'in/a.pkt'\n"},
      {"no closing word", body, {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2"},
       "   Error: Unable to read signature from PKT 'in/a.pkt'\n"},
      {"half a closing word", body + std::string(1, '\0'),
       {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2"},
       "   Error: Unable to read signature from PKT 'in/a.pkt'\n"},
      {"wrong type", body + std::string("\3\0", 2),
       {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2"},
       "   Error: Wrong signature in PKT 'in/a.pkt'\n"},
      {"cut in the text", good.substr(0, good.size() - 10), {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 !"},
       "   Error reading body of message.\n"},
      {"cut in the words", body + std::string("\2\0\1\0", 4),
       {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2", "#in/a.pkt:3 !"},
       "   Warning: New message, but EOF found of PKT 'in/a.pkt'.\n"},
      {"a name without its NUL", noNul,
       {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2", "#in/a.pkt:3 !"},
       "   Error: Unable to read message header (ToName) from PKT 'in/a.pkt'\n"},
      {"garbage after the end", good + "garbage",
       {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2"},
       "   Error: Garbage after the end of PKT 'in/a.pkt'\n"},
  };
  for (const auto& r : rows) {
    fs.AddFile("in/a.pkt", r.bytes);
    fs.AddFile("in/b.pkt", Packet({9}));
    LogCapture capture(2);
    std::vector<std::string> want = r.seen;
    want.push_back("#in/b.pkt:1 Subject 9");  // the next packet is read all the same
    EXPECT_EQ(want, ScanOf("#in")) << r.what;
    const std::string log = capture.Text();
    EXPECT_TRUE(Has(log, r.line)) << r.what << "\n" << log;
    EXPECT_TRUE(Has(log, "   PKT 'in/a.pkt' skipped.\n")) << r.what << "\n" << log;
    EXPECT_EQ(r.bytes, fs.Content("in/a.pkt")) << r.what;
  }
  // Padding after the closing word, as block transfers leave it, is no
  // damage.
  fs.AddFile("in/a.pkt", good + std::string(5, '\0') + "\x1a\x1a");
  LogCapture capture(2);
  EXPECT_EQ(3u, ScanOf("#in").size());
  EXPECT_EQ("", capture.Text());
}

// A packet another program is still writing is no bad packet: judged now,
// it would be removed under the writer, whose later messages would go
// into a file no name leads to. It is read whole by a later run.
TEST_F(PktBaseTest, PacketStillBeingWrittenIsPassedOver) {
  policy.treatment = kBadDelete;
  const std::string good = Packet({1, 2});
  const std::string open = good.substr(0, good.size() - kEndSize);
  // Its last message has no text yet: the packet ends in two zero bytes
  // that are no closing word.
  PackedMessage empty = TestMessage(3);
  empty.text.clear();
  std::string emptyLast = open;
  empty.EncodeTo(&emptyLast);
  // Longer than the block the reader takes first, whose end tells the
  // packets that fit it whole.
  std::vector<PackedMessage> long3 = {TestMessage(1), TestMessage(2),
                                      TestMessage(3, PacketReader::kBlockSize + 100)};
  std::string longGood;
  EncodePacket(TestHeader(), long3, &longGood);
  const std::string longOpen = longGood.substr(0, longGood.size() - kEndSize);
  const int64_t now = platform::Now();
  const char* const kLocked = "   PKT 'in/a.pkt' is locked by another process; passed over.\n";
  const char* const kRecent =
      "   PKT 'in/a.pkt' has no closing word yet and changed less than a minute ago; passed "
      "over.\n";
  const struct {
    const char* what;
    std::string bytes;
    int64_t age;
    bool locked;
    std::vector<std::string> seen;
    const char* line;  // "" for a packet judged bad and removed
  } rows[] = {
      {"locked", open, 3600, true, {}, kLocked},
      {"locked, and whole", good, 3600, true, {}, kLocked},
      {"no closing word yet", open, 5, false, {}, kRecent},
      {"only a header yet", good.substr(0, 20), 5, false, {}, kRecent},
      {"nothing yet", "", 0, false, {}, kRecent},
      {"a last message without text yet", emptyLast, 5, false,
       {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2", "#in/a.pkt:3 Subject 3"}, kRecent},
      {"no closing word for long", open, 120, false,
       {"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2"}, ""},
      {"longer than a block, no closing word yet", longOpen, 5, false, {}, kRecent},
  };
  for (const auto& r : rows) {
    platform::MemoryFileSystem mem;
    BaseOptions o = opts;
    o.fs = &mem;
    mem.AddFile("in/a.pkt", r.bytes);
    mem.SetTimes("in/a.pkt", now, now - r.age);
    if (r.locked) mem.HoldLock("in/a.pkt");
    LogCapture capture(2);
    PKTBASE base(o);
    ASSERT_TRUE(base.Set("#in", BaseUse::kScan));
    std::vector<std::string> seen = Scan(base, Subjects({"Subject 1"}));
    EXPECT_EQ(r.seen, seen) << r.what;
    const std::string log = capture.Text();
    if (*r.line) {
      EXPECT_TRUE(Has(log, r.line)) << r.what << "\n" << log;
      EXPECT_EQ(r.bytes, mem.Content("in/a.pkt")) << r.what;
      // What the scan took out of it comes again with it.
      EXPECT_EQ(!r.seen.empty(),
                Has(log, "   Messages taken from PKT 'in/a.pkt' this run stay in it and will "
                         "be read again.\n"))
          << r.what << "\n" << log;
    } else {
      EXPECT_TRUE(Has(log, "   PKT 'in/a.pkt' removed.\n")) << r.what << "\n" << log;
    }
  }
}

// Messages moved out of a packet before its damage came to light leave it
// before it goes to the bad packets, so they are never delivered twice.
TEST_F(PktBaseTest, DeletionsAreCarriedOutBeforeABadPacketIsHandedOver) {
  const std::string good = Packet({1, 2, 3});
  const std::string cut = good.substr(0, good.size() - 10);
  const std::string want = Packet({2, 3});
  const std::string wantCut = want.substr(0, want.size() - 10);
  fs.AddDirectory("bad");
  policy.treatment = kBadMove;
  policy.dir = "bad";
  fs.AddFile("in/a.pkt", cut);
  EXPECT_EQ((std::vector<std::string>{"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2",
                                      "#in/a.pkt:3 !"}),
            ScanOf("#in", Subjects({"Subject 1"})));
  EXPECT_FALSE(fs.Exists("in/a.pkt"));
  std::vector<std::string> moved = fs.Names("bad");
  ASSERT_EQ(1u, moved.size());
  EXPECT_EQ(wantCut, fs.Content("bad/" + moved[0]));

  // Every message deleted, then data after the end: what is left is the
  // header, the closing word and the data.
  fs.AddFile("in/a.pkt", good + "tail");
  ScanOf("#in", Subjects({"Subject 1", "Subject 2", "Subject 3"}));
  EXPECT_FALSE(fs.Exists("in/a.pkt"));
  moved = fs.Names("bad");
  ASSERT_EQ(2u, moved.size());
  const std::string left = Packet({}) + "tail";
  EXPECT_TRUE(fs.Content("bad/" + moved[0]) == left || fs.Content("bad/" + moved[1]) == left);
}

TEST_F(PktBaseTest, ExitGivesTheScanUpAndLeavesThePacket) {
  policy.treatment = kBadExit;
  const std::string bad = Packet({1}).substr(0, 40);
  fs.AddFile("in/a.pkt", Packet({1}));
  fs.AddFile("in/b.pkt", bad);
  fs.AddFile("in/c.pkt", Packet({3}));
  LogCapture capture(2);
  PKTBASE base(opts);
  ASSERT_TRUE(base.Set("#in", BaseUse::kScan));
  EXPECT_EQ(std::vector<std::string>{"#in/a.pkt:1 Subject 1"},
            Scan(base, Subjects({"Subject 1"})));
  EXPECT_TRUE(base.GaveUp());
  EXPECT_TRUE(Has(capture.Text(), "   Error reading PKT header.\n"
                                  "   PKT 'in/b.pkt' is bad. Exit.\n"))
      << capture.Text();
  EXPECT_EQ(bad, fs.Content("in/b.pkt"));
  EXPECT_EQ(Packet({3}), fs.Content("in/c.pkt"));
  EXPECT_FALSE(fs.Exists("in/a.pkt"));  // finished before the bad one was met
  // The first packet bad: Rewind itself gives up; a new Rewind starts over.
  fs.AddFile("in/a.pkt", bad);
  EXPECT_FALSE(base.Rewind());
  EXPECT_TRUE(base.GaveUp());
  fs.Remove("in/a.pkt");
  fs.Remove("in/b.pkt");
  EXPECT_TRUE(base.Rewind());
  EXPECT_FALSE(base.GaveUp());
}

// The deletions of a finished packet are lost to a full disk only in the
// sense that the packet stays whole; the scan is told.
TEST_F(PktBaseTest, FullDiskLeavesThePacketWhole) {
  const std::string bytes = Packet({1, 2, 3});
  for (size_t budget : {size_t{1}, kHeaderSize + 10, bytes.size() - 200}) {
    fs.AddFile("in/a.pkt", bytes);
    fs.AddFile("in/b.pkt", Packet({4}));
    fs.FailWritesAfter(budget, ENOSPC);
    LogCapture capture(2);
    EXPECT_EQ((std::vector<std::string>{"#in/a.pkt:1 Subject 1", "#in/a.pkt:2 Subject 2",
                                        "#in/a.pkt:3 Subject 3"}),
              ScanOf("#in", Subjects({"Subject 2"})))
        << budget;
    fs.FailWritesAfter(0, 0);
    EXPECT_EQ(bytes, fs.Content("in/a.pkt")) << budget;
    EXPECT_EQ((std::vector<std::string>{"a.pkt", "b.pkt"}), fs.Names("in")) << budget;
    EXPECT_TRUE(Has(capture.Text(), "   Error writing")) << capture.Text();
  }
}

TEST_F(PktBaseTest, DeleteMarksOnlyWhatWasRead) {
  fs.AddFile("in/0001ABCD.PKT", Packet({1, 2}));
  PKTBASE base(opts);
  ASSERT_TRUE(base.Set("#in", BaseUse::kScan));
  EXPECT_TRUE(base.DeleteMsg());  // nothing current: nothing to do
  ASSERT_TRUE(base.Rewind());
  EXPECT_TRUE(base.DeleteMsg());  // announced, not read: stays
  Message m;
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_FALSE(base.ReadMsg(&m));  // read once only
  EXPECT_EQ(ReadError::kMissing, base.LastReadError());
  ASSERT_TRUE(base.Next());
  EXPECT_EQ("#in/0001ABCD.PKT:2", base.MsgName());
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_TRUE(base.DeleteMsg());
  EXPECT_FALSE(base.Next());
  EXPECT_TRUE(base.Close());
  EXPECT_EQ(Packet({1}), fs.Content("in/0001ABCD.PKT"));
}

// A message Next announced and nobody read is passed over, kept in place.
TEST_F(PktBaseTest, UnaskedMessagesKeepTheirPlace) {
  fs.AddFile("in/a.pkt", Packet({1, 2, 3}));
  PKTBASE base(opts);
  ASSERT_TRUE(base.Set("#in", BaseUse::kScan));
  ASSERT_TRUE(base.Rewind());
  ASSERT_TRUE(base.Next());  // message 1 not read
  Message m;
  ASSERT_TRUE(base.ReadMsg(&m));
  EXPECT_STREQ("Subject 2", m.subject);
  base.DeleteMsg();
  EXPECT_TRUE(base.Next());
  EXPECT_FALSE(base.Next());  // message 3 not read either
  EXPECT_TRUE(base.Close());
  EXPECT_EQ(Packet({1, 3}), fs.Content("in/a.pkt"));
}

// However the deletions of a packet alternate, they take bounded memory:
// past a limit they are carried out at once and the reading goes on in the
// new packet, which ends up as if finished in one go.
TEST_F(PktBaseTest, ManyAlternatingDeletionsAreCarriedOutOnTheWay) {
  const int count = 2 * static_cast<int>(PKTBASE::kMaxRuns) + 7;
  std::vector<PackedMessage> all, odd, oddThenRest;
  for (int n = 1; n <= count; ++n) {
    all.push_back(TestMessage(n, 0));
    if (n % 2) odd.push_back(all.back());
  }
  std::string bytes, want;
  EncodePacket(TestHeader(), all, &bytes);
  EncodePacket(TestHeader(), odd, &want);
  const auto even = [](const Message& m) {
    return std::stoi(std::string(m.subject).substr(8)) % 2 == 0;
  };
  fs.AddFile("in/a.pkt", bytes);
  const size_t syncs = fs.DirectorySyncs().size();
  EXPECT_EQ(static_cast<size_t>(count), ScanOf("#in", even).size());
  EXPECT_EQ(want, fs.Content("in/a.pkt"));
  // Written anew on the way (each time the runs fill up), and at the end.
  EXPECT_EQ(syncs + 3, fs.DirectorySyncs().size());
  EXPECT_EQ(std::vector<std::string>{"a.pkt"}, fs.Names("in"));

  // Stopped after the deletions were carried out once: the rest stays.
  const size_t stop = PKTBASE::kMaxRuns + 100;
  for (size_t i = 0; i < all.size(); ++i)
    if (i >= stop || i % 2 == 0) oddThenRest.push_back(all[i]);
  EncodePacket(TestHeader(), oddThenRest, &want);
  fs.AddFile("in/a.pkt", bytes);
  const std::vector<std::string> seen = ScanOf("#in", even, stop);
  ASSERT_EQ(stop, seen.size());
  EXPECT_EQ("#in/a.pkt:" + std::to_string(stop) + " Subject " + std::to_string(stop),
            seen.back());
  EXPECT_EQ(want, fs.Content("in/a.pkt"));
}

// SIGKILL at any moment of finishing a packet, on a real disk: the packet
// is the old one or the new one, whole, and the directory holds nothing
// else a later scan would take for a packet.
TEST(PktBaseCrashTest, KilledWhileFinishingLeavesOldOrNew) {
  std::vector<PackedMessage> messages;
  for (int n = 1; n <= 3; ++n) messages.push_back(TestMessage(n, 30000));
  std::string before, after;
  EncodePacket(TestHeader(), messages, &before);
  EncodePacket(TestHeader(), {messages[0], messages[2]}, &after);
  for (size_t killAt : {size_t{1}, kHeaderSize, kHeaderSize + 1, after.size() / 2,
                        after.size() - 1, after.size()}) {
    TempDir d;
    d.Write("in/0001abcd.pkt", before);
    EXPECT_EXIT(
        {
          FaultyFileSystem fs;
          BaseOptions opts;
          opts.fs = &fs;
          PKTBASE base(opts);
          if (!base.Set(("#" + d.File("in")).c_str(), BaseUse::kScan)) _exit(1);
          fs.KillAfter(killAt);
          Message m;
          if (base.Rewind()) {
            do {
              if (base.ReadMsg(&m) && std::string(m.subject) == "Subject 2") base.DeleteMsg();
            } while (base.Next());
          }
          base.Close();
          _exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "")
        << killAt;
    const std::string now = d.Read("in/0001abcd.pkt");
    EXPECT_TRUE(now == before || now == after) << killAt;
    std::vector<std::string> names;
    platform::ListDirectory(platform::HostFileSystem(), d.File("in"), &names);
    size_t packets = 0;
    for (const std::string& name : names) packets += IsPacketName(name);
    EXPECT_EQ(1u, packets) << killAt;
  }
}

}  // namespace
