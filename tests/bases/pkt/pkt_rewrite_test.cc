// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/pkt/pkt_rewrite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "core/coding.h"
#include "platform/memory_file_system.h"
#include "support/faulty_file_system.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace pktfmt;

class PktRewriteTest : public ::testing::Test {
 protected:
  static constexpr const char* kPath = "in/0001abcd.pkt";

  /// Puts the packet in place, reads as many messages as `keep` has
  /// entries with those keep flags, and finishes the packet.
  bool Finish(const std::string& bytes, const std::vector<bool>& keep) {
    fs.AddFile(kPath, bytes);
    ReadResult r = ReadAll(bytes);
    EXPECT_LE(keep.size(), r.spans.size());
    std::vector<MessageSpan> read(r.spans.begin(), r.spans.begin() + keep.size());
    for (size_t i = 0; i < keep.size(); ++i) read[i].keep = keep[i];
    const bool end = keep.size() == r.spans.size() && r.stop == PktStop::kEnd;
    std::unique_ptr<platform::File> f;
    EXPECT_EQ(0, fs.Open(kPath, platform::OpenMode::kRead, &f));
    return FinishPacket(fs, kPath, *f, read, end, &fate, &error);
  }
  /// A packet of the test header and the given test messages.
  static std::string Packet(std::initializer_list<int> numbers) {
    std::vector<PackedMessage> messages;
    for (int n : numbers) messages.push_back(TestMessage(n));
    std::string out;
    EncodePacket(TestHeader(), messages, &out);
    return out;
  }

  platform::MemoryFileSystem fs;
  PacketFate fate = PacketFate::kLeave;
  RewriteError error;
};

TEST_F(PktRewriteTest, FatesOfAPacket) {
  const std::string three = Packet({1, 2, 3});
  const struct {
    const char* what;
    std::vector<bool> keep;
    PacketFate fate;
    std::string after;  // empty: the file is gone
  } cases[] = {
      {"the second deleted", {true, false, true}, PacketFate::kRewrite, Packet({1, 3})},
      {"all deleted", {false, false, false}, PacketFate::kRemove, ""},
      {"none deleted", {true, true, true}, PacketFate::kLeave, three},
      {"none read", {}, PacketFate::kLeave, three},
      {"stop after the first, deleted", {false}, PacketFate::kRewrite, Packet({2, 3})},
      {"two read and deleted, the third not read", {false, false}, PacketFate::kRewrite,
       Packet({3})},
      {"the last deleted", {true, true, false}, PacketFate::kRewrite, Packet({1, 2})},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Finish(three, c.keep)) << c.what;
    EXPECT_EQ(c.fate, fate) << c.what;
    EXPECT_EQ(c.after, fs.Content(kPath)) << c.what;
    // Nothing else is left in the directory, and a removed packet is gone.
    EXPECT_EQ(c.after.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>{"0001abcd.pkt"},
              fs.Names("in"))
        << c.what;
  }
}

// Kept messages and the tail go over as they lie in the packet, whatever
// a writer would make of them now: here an empty date text and garbage
// after the closing word.
TEST_F(PktRewriteTest, CopiesKeptBytesVerbatim) {
  std::string odd;
  PutFixed16(&odd, kMessageType);
  odd += std::string(12, '\x07');
  odd += std::string("\0To\0From\0Subj\0Text\r\0", 21);
  std::string bytes;
  TestHeader().EncodeTo(&bytes);
  bytes[kPassword] = 'P';  // whatever the header holds stays
  std::string first;
  TestMessage(1).EncodeTo(&first);
  bytes += first + odd;
  PutPacketEnd(&bytes);
  bytes += "\x1a garbage";
  ASSERT_TRUE(Finish(bytes, {false, true}));
  EXPECT_EQ(PacketFate::kRewrite, fate);
  EXPECT_EQ(bytes.substr(0, kHeaderSize) + odd + std::string(2, '\0') + "\x1a garbage",
            fs.Content(kPath));
}

// A packet damaged after the messages read keeps its damage: only the
// deleted message goes.
TEST_F(PktRewriteTest, EarlyStopKeepsTheUnreadTailAsItIs) {
  const std::string full = Packet({1, 2, 3});
  const std::string cut = full.substr(0, full.size() - 7);
  ASSERT_TRUE(Finish(cut, {true, false}));
  const std::string want = Packet({1, 3});
  EXPECT_EQ(want.substr(0, want.size() - 7), fs.Content(kPath));
}

TEST_F(PktRewriteTest, PermissionsAndDirectoryAreKeptDurable) {
  const std::string bytes = Packet({1, 2});
  fs.AddFile(kPath, bytes);
  {
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kReadWrite, &f));
    f->SetMode(0640);
  }
  ReadResult r = ReadAll(bytes);
  r.spans[0].keep = false;
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kRead, &f));
  ASSERT_TRUE(RewritePacket(fs, kPath, *f, r.spans, &error));
  platform::FileStat st;
  ASSERT_EQ(0, fs.Stat(kPath, &st));
  EXPECT_EQ(0640u, st.mode & 07777);
  EXPECT_EQ(Packet({2}), fs.Content(kPath));
  ASSERT_FALSE(fs.DirectorySyncs().empty());
  EXPECT_EQ("in", fs.DirectorySyncs().back());
}

// A full disk at any byte of the copy: the packet stays as it was, no
// temporary file is left, and the failing step is named.
TEST_F(PktRewriteTest, FullDiskAnywhereLeavesThePacketAlone) {
  const std::string bytes = Packet({1, 2, 3}) + "tail";
  fs.AddFile(kPath, bytes);
  ReadResult r = ReadAll(bytes);
  r.spans[1].keep = false;
  const size_t total = bytes.size() - (r.spans[1].end - r.spans[1].begin);
  for (size_t budget = 1; budget < total; ++budget) {
    SCOPED_TRACE(budget);
    fs.FailWritesAfter(budget, ENOSPC);
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kRead, &f));
    EXPECT_FALSE(RewritePacket(fs, kPath, *f, r.spans, &error));
    EXPECT_EQ(ENOSPC, error.err);
    RewriteStep want = budget < kHeaderSize  ? RewriteStep::kWriteHeader
                       : budget < total - 6 ? RewriteStep::kWriteMessage
                                            : RewriteStep::kWriteTail;
    EXPECT_EQ(want, error.step);
    EXPECT_EQ(bytes, fs.Content(kPath));
    EXPECT_EQ(std::vector<std::string>{"0001abcd.pkt"}, fs.Names("in"));
  }
  fs.FailWritesAfter(0, 0);
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kRead, &f));
  ASSERT_TRUE(RewritePacket(fs, kPath, *f, r.spans, &error));
  EXPECT_EQ(total, fs.Content(kPath).size());
}

TEST_F(PktRewriteTest, SpansThatCannotBeAPacketsAreRefused) {
  const std::string bytes = Packet({1, 2});
  fs.AddFile(kPath, bytes);
  ReadResult r = ReadAll(bytes);
  const std::vector<MessageSpan> bad[] = {
      {{10, 40, false}},                      // inside the header
      {r.spans[1], r.spans[0]},               // out of order
      {{r.spans[0].begin, r.spans[0].begin, false}},  // empty
  };
  for (const auto& spans : bad) {
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kRead, &f));
    EXPECT_FALSE(RewritePacket(fs, kPath, *f, spans, &error));
    EXPECT_EQ(EINVAL, error.err);
    EXPECT_EQ(bytes, fs.Content(kPath));
  }
}

// The packet changed under the scan: a span no longer starts a message.
TEST_F(PktRewriteTest, ChangedPacketIsNotCopied) {
  const std::string bytes = Packet({1, 2});
  ReadResult r = ReadAll(bytes);
  r.spans[0].keep = false;
  fs.AddFile(kPath, bytes.substr(0, r.spans[1].begin) + "XX" +
                        bytes.substr(r.spans[1].begin + 2));
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kRead, &f));
  EXPECT_FALSE(RewritePacket(fs, kPath, *f, r.spans, &error));
  EXPECT_EQ(RewriteStep::kReadMessage, error.step);
  EXPECT_EQ(std::vector<std::string>{"0001abcd.pkt"}, fs.Names("in"));
}

// SIGKILL at any byte of the copy, on a real disk: the packet is the old
// one, whole; the new one takes its place only by the final rename.
TEST(PktRewriteCrashTest, CrashDuringRewriteKeepsThePacket) {
  TempDir d;
  std::vector<PackedMessage> messages;
  for (int n = 1; n <= 3; ++n) messages.push_back(TestMessage(n, 20000));
  std::string bytes;
  EncodePacket(TestHeader(), messages, &bytes);
  d.Write("0001abcd.pkt", bytes);
  ReadResult r = ReadAll(bytes);
  r.spans[1].keep = false;
  const std::string path = d.File("0001abcd.pkt");
  const size_t total = bytes.size() - (r.spans[1].end - r.spans[1].begin);
  for (size_t killAt : {size_t{1}, kHeaderSize, kHeaderSize + 1, total / 2, total - 1, total}) {
    FaultyFileSystem fs;
    EXPECT_EXIT(
        {
          fs.KillAfter(killAt);
          std::unique_ptr<platform::File> f;
          fs.Open(path, platform::OpenMode::kRead, &f);
          RewriteError error;
          RewritePacket(fs, path, *f, r.spans, &error);
        },
        ::testing::KilledBySignal(SIGKILL), "")
        << killAt;
    EXPECT_EQ(bytes, d.Read("0001abcd.pkt")) << killAt;
  }
  FaultyFileSystem fs;
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open(path, platform::OpenMode::kRead, &f));
  RewriteError error;
  ASSERT_TRUE(RewritePacket(fs, path, *f, r.spans, &error));
  std::string want;
  EncodePacket(TestHeader(), {messages[0], messages[2]}, &want);
  EXPECT_EQ(want, d.Read("0001abcd.pkt"));
}

}  // namespace
