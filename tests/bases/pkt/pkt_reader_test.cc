// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/coding.h"
#include "support/pkt_fixture.h"

namespace {

using namespace pktfmt;

bool Same(const PackedMessage& a, const PackedMessage& b) {
  std::string x, y;
  a.EncodeTo(&x);
  b.EncodeTo(&y);
  return x == y;
}

// Header, message 1, then the given bytes as message 2.
std::string WithSecond(const std::string& second) {
  std::string p;
  TestHeader().EncodeTo(&p);
  TestMessage(1).EncodeTo(&p);
  return p + second;
}

// The type word and the words of a message, then `rest`.
std::string Raw(const std::string& rest, uint16_t type = kMessageType) {
  std::string m;
  PutFixed16(&m, type);
  for (uint16_t w : {2, 1, 450, 450, 0x0101, 0}) PutFixed16(&m, w);
  return m + rest;
}

std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

const std::string kDate = Z("05 Mar 04  09:07:02");

// A file whose reads fail from a given offset on, as a bad disk would.
class BadSectorFile : public platform::File {
 public:
  BadSectorFile(std::string bytes, uint64_t badFrom)
      : bytes_(std::move(bytes)), badFrom_(badFrom) {}
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (offset >= badFrom_) return EIO;
    if (offset >= bytes_.size()) return 0;
    uint64_t end = std::min<uint64_t>({offset + n, bytes_.size(), badFrom_});
    *got = static_cast<size_t>(end - offset);
    memcpy(buf, bytes_.data() + offset, *got);
    return 0;
  }
  int Read(void*, size_t, size_t*) override { return EIO; }
  int Write(const void*, size_t) override { return EBADF; }
  int WriteAt(uint64_t, const void*, size_t) override { return EBADF; }
  int Seek(uint64_t) override { return 0; }
  int Stat(platform::FileStat* st) override {
    st->is_regular = true;
    st->size = static_cast<int64_t>(bytes_.size());
    return 0;
  }
  int Truncate(uint64_t) override { return EBADF; }
  int SetMode(uint32_t) override { return 0; }
  int Sync() override { return 0; }
  int Lock(uint64_t, uint64_t) override { return 0; }
  int Unlock(uint64_t, uint64_t) override { return 0; }
  int Close() override { return 0; }

 private:
  std::string bytes_;
  uint64_t badFrom_;
};

TEST(PktReaderTest, ReadsEveryMessageAcrossBufferBoundaries) {
  // Sizes chosen so that words, dates, names and texts straddle the
  // reader's blocks somewhere among them (the small messages fill about
  // four blocks), and one text spans several.
  static_assert(PacketReader::kBlockSize <= (256u << 10), "too few small messages");
  std::vector<PackedMessage> sent;
  for (int n = 1; n <= 1600; ++n) sent.push_back(TestMessage(n, 37 * (n % 29) + 1));
  sent.push_back(TestMessage(1601, 3 * PacketReader::kBlockSize / 2));
  sent.push_back(TestMessage(1602));
  std::string bytes;
  EncodePacket(TestHeader(), sent, &bytes);
  ReadResult r = ReadAll(bytes);
  ASSERT_EQ(sent.size(), r.messages.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_TRUE(Same(sent[i], r.messages[i])) << i;
    EXPECT_EQ(i == 0 ? kHeaderSize : r.spans[i - 1].end, r.spans[i].begin) << i;
  }
  EXPECT_EQ(PktStop::kEnd, r.stop);
  EXPECT_EQ(bytes.size(), r.offset);
  EXPECT_EQ(0u, r.trailing);
}

// Views give the bytes copies give, lying together in the buffer however
// the messages lie across its blocks; the buffer grows for a long message
// and no further.
TEST(PktReaderTest, ViewsIntoTheBuffer) {
  // The small messages fill about three blocks on either side of the
  // long one.
  static_assert(PacketReader::kBlockSize <= (256u << 10), "too few small messages");
  std::vector<PackedMessage> sent;
  for (int n = 1; n <= 800; ++n) sent.push_back(TestMessage(n, 53 * (n % 31) + 1));
  sent.push_back(TestMessage(801, 1u << 20));
  for (int n = 802; n <= 1600; ++n) sent.push_back(TestMessage(n, 53 * (n % 31) + 1));
  std::string bytes;
  EncodePacket(TestHeader(), sent, &bytes);
  BadSectorFile file(bytes, UINT64_MAX);
  PacketReader reader(file);
  PackedView v;
  size_t i = 0, largest = 0;
  for (; reader.Read(&v); ++i) {
    ASSERT_LT(i, sent.size());
    PackedMessage copy;
    v.CopyTo(&copy);
    EXPECT_TRUE(Same(sent[i], copy)) << i;
    // The strings lie as in the packet: one NUL apart.
    EXPECT_EQ(v.toName.data() + v.toName.size() + 1, v.fromName.data()) << i;
    EXPECT_EQ(v.fromName.data() + v.fromName.size() + 1, v.subject.data()) << i;
    EXPECT_EQ(v.subject.data() + v.subject.size() + 1, v.text.data()) << i;
    const size_t record = reader.messageEnd() - reader.messageBegin();
    largest = std::max(largest, record);
    EXPECT_LE(reader.bufferSize(), std::max<size_t>(4 * largest, PacketReader::kBlockSize)) << i;
  }
  EXPECT_EQ(sent.size(), i);
  EXPECT_EQ(PktStop::kEnd, reader.stop());
}

TEST(PktReaderTest, EmptyPacketEndsAtOnce) {
  ReadResult r = ReadAll(TestPacket(0));
  EXPECT_TRUE(r.header);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(PktStop::kEnd, r.stop);
  EXPECT_EQ(kEmptyPacketSize, r.offset);
}

// Each cut of a packet stops in the part the cut falls into, with every
// message that ends before the cut read whole.
TEST(PktReaderTest, TruncatedAnywhere) {
  const std::string full = TestPacket(3);
  const ReadResult whole = ReadAll(full);
  ASSERT_EQ(3u, whole.spans.size());
  for (size_t cut = 0; cut < full.size(); ++cut) {
    ReadResult r = ReadAll(full.substr(0, cut));
    SCOPED_TRACE(cut);
    size_t complete = 0;
    while (complete < 3 && whole.spans[complete].end <= cut) ++complete;
    ASSERT_EQ(complete, r.messages.size());
    for (size_t i = 0; i < complete; ++i) EXPECT_TRUE(Same(whole.messages[i], r.messages[i]));
    EXPECT_EQ(PktStop::kEndOfFile, r.stop);
    EXPECT_EQ(cut, r.offset);
    PktPart want;
    if (cut < kHeaderSize) {
      want = PktPart::kHeader;
    } else if (complete == 3 || cut < whole.spans[complete].begin + 2) {
      want = PktPart::kType;
    } else {
      const PackedMessage& m = whole.messages[complete];
      uint64_t at = cut - whole.spans[complete].begin;
      uint64_t to = kMsgDate + kDateSize, from = to + m.toName.size() + 1,
               subject = from + m.fromName.size() + 1, text = subject + m.subject.size() + 1;
      want = at < to        ? PktPart::kFixed
             : at < from    ? PktPart::kToName
             : at < subject ? PktPart::kFromName
             : at < text    ? PktPart::kSubject
                            : PktPart::kText;
    }
    EXPECT_EQ(want, r.part);
  }
}

TEST(PktReaderTest, DamageGivesItsPlaceAndReason) {
  const std::string x36(36, 'x');
  const struct {
    const char* what;
    std::string bytes;
    PktStop stop;
    PktPart part;
  } cases[] = {
      {"no closing word", WithSecond(""), PktStop::kEndOfFile, PktPart::kType},
      {"half a closing word", WithSecond(std::string(1, '\0')), PktStop::kEndOfFile,
       PktPart::kType},
      {"type 3", WithSecond(Raw("", 3)), PktStop::kWrongType, PktPart::kType},
      {"type 2 big-endian", WithSecond(Raw("", 0x0200)), PktStop::kWrongType,
       PktPart::kType},
      {"a text byte where a type belongs", WithSecond("Hello"), PktStop::kWrongType,
       PktPart::kType},
      {"end of file in the words", WithSecond(Raw("").substr(0, 9)), PktStop::kEndOfFile,
       PktPart::kFixed},
      {"end of file in the date", WithSecond(Raw("05 Mar")), PktStop::kEndOfFile,
       PktPart::kFixed},
      {"to name without NUL", WithSecond(Raw(kDate + x36 + Z("From") + Z("S") + Z("T"))),
       PktStop::kNoNul, PktPart::kToName},
      {"from name without NUL", WithSecond(Raw(kDate + Z("To") + x36 + Z("S") + Z("T"))),
       PktStop::kNoNul, PktPart::kFromName},
      {"subject without NUL",
       WithSecond(Raw(kDate + Z("To") + Z("From") + std::string(72, 's') + Z("T"))),
       PktStop::kNoNul, PktPart::kSubject},
      {"end of file in the subject", WithSecond(Raw(kDate + Z("To") + Z("From") + "Sub")),
       PktStop::kEndOfFile, PktPart::kSubject},
      {"text without NUL", WithSecond(Raw(kDate + Z("To") + Z("From") + Z("S") + "Text\r")),
       PktStop::kEndOfFile, PktPart::kText},
  };
  for (const auto& c : cases) {
    ReadResult r = ReadAll(c.bytes);
    ASSERT_EQ(1u, r.messages.size()) << c.what;
    EXPECT_TRUE(Same(TestMessage(1), r.messages[0])) << c.what;
    EXPECT_EQ(c.stop, r.stop) << c.what;
    EXPECT_EQ(c.part, r.part) << c.what;
  }
}

TEST(PktReaderTest, FieldsAtTheirLongestAreRead) {
  ReadResult r = ReadAll(WithSecond(Raw(kDate + Z(std::string(35, 't')) +
                                        Z(std::string(35, 'f')) +
                                        Z(std::string(71, 's')) + Z("")) +
                                    std::string(2, '\0')));
  ASSERT_EQ(2u, r.messages.size());
  EXPECT_EQ(35u, r.messages[1].toName.size());
  EXPECT_EQ(35u, r.messages[1].fromName.size());
  EXPECT_EQ(71u, r.messages[1].subject.size());
  EXPECT_EQ("", r.messages[1].text);
  EXPECT_EQ(PktStop::kEnd, r.stop);
}

// The date text is read up to its NUL, at most 20 bytes, over the default
// date; what follows it is the to name, wherever the NUL fell.
TEST(PktReaderTest, DateTextOverTheDefault) {
  const struct {
    std::string date;
    const char* field;
  } cases[] = {
      {Z(""), "14 Dec 90  12:00:00"},
      {Z("05 Mar 04"), "05 Mar 04  12:00:00"},
      {kDate, "05 Mar 04  09:07:02"},
      {"Mon  1 Jan 86 02:34 ", "Mon  1 Jan 86 02:34 "},  // 20 bytes, no NUL
      {Z("Sun 12 Dec 93 22:01"), "Sun 12 Dec 93 22:01"},
  };
  for (const auto& c : cases) {
    ReadResult r = ReadAll(WithSecond(Raw(c.date + Z("To") + Z("From") + Z("S") + Z("T")) +
                                      std::string(2, '\0')));
    ASSERT_EQ(2u, r.messages.size()) << c.field;
    EXPECT_STREQ(c.field, r.messages[1].date);
    EXPECT_EQ("To", r.messages[1].toName) << c.field;
    EXPECT_EQ("T", r.messages[1].text) << c.field;
    EXPECT_EQ(PktStop::kEnd, r.stop);
  }
}

TEST(PktReaderTest, GarbageAfterTheClosingWordIsCounted) {
  ReadResult r = ReadAll(TestPacket(2) + "\x1a\x1a\x1a");
  EXPECT_EQ(2u, r.messages.size());
  EXPECT_EQ(PktStop::kEnd, r.stop);
  EXPECT_EQ(3u, r.trailing);
}

// The bytes after the closing word are counted from the read that found
// the file's end, or asked of the file when no read has come short yet:
// the closing word the last bytes of a full block, straddling two blocks,
// or blocks after the first.
TEST(PktReaderTest, BytesAfterTheClosingWordWhereverTheBlocksEnd) {
  constexpr size_t kBlock = PacketReader::kBlockSize;
  // One message whose text makes the packet `size` bytes long.
  auto sized = [](size_t size) {
    PackedMessage m = TestMessage(1);
    std::string bytes;
    EncodePacket(TestHeader(), {m}, &bytes);
    m.text.append(size - bytes.size(), 'x');
    bytes.clear();
    EncodePacket(TestHeader(), {m}, &bytes);
    return bytes;
  };
  const struct {
    size_t size;
    size_t garbage;
  } cases[] = {{kBlock, 0}, {kBlock, 3}, {kBlock, kBlock + 5}, {kBlock + 1, 0},
               {kBlock + 1, 4}, {3 * kBlock + 7, 2}};
  for (const auto& c : cases) {
    const std::string packet = sized(c.size);
    ASSERT_EQ(c.size, packet.size());
    ReadResult r = ReadAll(packet + std::string(c.garbage, '\x1a'));
    EXPECT_EQ(1u, r.messages.size()) << c.size << "+" << c.garbage;
    EXPECT_EQ(PktStop::kEnd, r.stop) << c.size << "+" << c.garbage;
    EXPECT_EQ(c.size, r.offset) << c.size << "+" << c.garbage;
    EXPECT_EQ(c.garbage, r.trailing) << c.size << "+" << c.garbage;
  }
}

TEST(PktReaderTest, TextOverTheBoundIsDamage) {
  std::string big(PacketReader::kMaxTextSize + 1, 'x');
  ReadResult r = ReadAll(WithSecond(Raw(kDate + Z("To") + Z("From") + Z("S") + Z(big))));
  EXPECT_EQ(1u, r.messages.size());
  EXPECT_EQ(PktStop::kTooLarge, r.stop);
  EXPECT_EQ(PktPart::kText, r.part);
  big.pop_back();
  r = ReadAll(WithSecond(Raw(kDate + Z("To") + Z("From") + Z("S") + Z(big))) +
              std::string(2, '\0'));
  ASSERT_EQ(2u, r.messages.size());
  EXPECT_EQ(PacketReader::kMaxTextSize, r.messages[1].text.size());
  EXPECT_EQ(PktStop::kEnd, r.stop);
}

// Any byte of a packet changed: reading ends, and every message that ends
// before the change reads as it was.
TEST(PktReaderTest, FlippedBytes) {
  const std::string full = TestPacket(3);
  const ReadResult whole = ReadAll(full);
  for (size_t at = 0; at < full.size(); ++at) {
    for (uint8_t mask : {0x01, 0x80, 0xff}) {
      std::string bad = full;
      bad[at] = static_cast<char>(bad[at] ^ mask);
      ReadResult r = ReadAll(bad);
      SCOPED_TRACE(at);
      ASSERT_NE(PktStop::kNone, r.stop);
      size_t before = 0;
      while (before < 3 && whole.spans[before].end <= at) ++before;
      ASSERT_GE(r.messages.size(), before);
      for (size_t i = 0; i < before; ++i) EXPECT_TRUE(Same(whole.messages[i], r.messages[i]));
    }
  }
}

TEST(PktReaderTest, ReadErrorsStopWithTheirErrno) {
  const std::string full = TestPacket(2);
  const ReadResult whole = ReadAll(full);
  BadSectorFile header(full, 10), second(full, whole.spans[1].begin + 40);
  PacketReader a(header);
  PacketHeader h;
  EXPECT_FALSE(a.ReadHeader(&h));
  EXPECT_EQ(PktStop::kIoError, a.stop());
  EXPECT_EQ(PktPart::kHeader, a.part());
  EXPECT_EQ(EIO, a.ioError());

  PacketReader b(second);
  PackedMessage m;
  ASSERT_TRUE(b.Read(&m));
  EXPECT_FALSE(b.Read(&m));
  EXPECT_EQ(PktStop::kIoError, b.stop());
  EXPECT_EQ(EIO, b.ioError());
  // Stopped stays stopped.
  EXPECT_FALSE(b.NextMessage());
  EXPECT_FALSE(b.ReadMessage(&m));
  EXPECT_EQ(PktStop::kIoError, b.stop());
}

TEST(PktReaderTest, TypeWordAndMessageInTwoSteps) {
  const std::string full = TestPacket(2);
  BadSectorFile file(full, UINT64_MAX);
  PacketReader reader(file);
  PackedMessage m;
  EXPECT_FALSE(reader.ReadMessage(&m));  // no type word read yet
  EXPECT_EQ(PktStop::kNone, reader.stop());
  ASSERT_TRUE(reader.NextMessage());  // reads the header on the way
  EXPECT_EQ(kHeaderSize, reader.messageBegin());
  ASSERT_TRUE(reader.ReadMessage(&m));
  EXPECT_EQ("To 1", m.toName);
  EXPECT_FALSE(reader.ReadMessage(&m));  // only once per type word
  ASSERT_TRUE(reader.NextMessage());
  ASSERT_TRUE(reader.ReadMessage(&m));
  EXPECT_EQ("To 2", m.toName);
  EXPECT_EQ(full.size() - kEndSize, reader.messageEnd());
  EXPECT_FALSE(reader.NextMessage());
  EXPECT_EQ(PktStop::kEnd, reader.stop());
  PacketHeader h;
  EXPECT_FALSE(reader.ReadHeader(&h));
}

TEST(PktReaderTest, AMessageNotAskedForIsPassedOver) {
  const std::string full = TestPacket(3);
  BadSectorFile file(full, UINT64_MAX);
  PacketReader reader(file);
  PackedMessage m;
  ASSERT_TRUE(reader.NextMessage());
  ASSERT_TRUE(reader.NextMessage());
  ASSERT_TRUE(reader.ReadMessage(&m));
  EXPECT_EQ("To 2", m.toName);
  ASSERT_TRUE(reader.NextMessage());
  EXPECT_FALSE(reader.NextMessage());
  EXPECT_EQ(PktStop::kEnd, reader.stop());
}

}  // namespace
