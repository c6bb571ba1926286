// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/packet_append.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "platform/memory_file_system.h"
#include "support/faulty_file_system.h"
#include "support/pkt_fixture.h"
#include "support/sector_fault_file_system.h"
#include "support/temp_dir.h"

namespace {

constexpr char kPath[] = "out/01c20002.out";

std::string Bytes(const PackedMessage& m) {
  std::string out;
  m.EncodeTo(&out);
  return out;
}

std::string HeaderBytes(const PacketHeader& h) {
  std::string out;
  h.EncodeTo(&out);
  return out;
}

// The header of a later write: another date and a password.
PacketHeader LaterHeader() {
  return MakePacketHeader(FtnAddress(2, 450, 1, 0), FtnAddress(2, 450, 2, 0), "SECRET",
                          1700000000);
}

// The messages a packet's bytes hold, encoded, when it reads through to its
// closing word; a marker when it does not.
std::vector<std::string> MessagesOf(const std::string& bytes) {
  ReadResult r = ReadAll(bytes);
  if (!r.header || r.stop != PktStop::kEnd) return {"<damaged>"};
  std::vector<std::string> out;
  for (const PackedMessage& m : r.messages) out.push_back(Bytes(m));
  return out;
}

std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(Bytes(TestMessage(n)));
  return out;
}

TEST(PacketCheckTest, FindsTheEndOrTheDamage) {
  const std::string two = TestPacket(2);
  std::string badVersion = two;
  badVersion[18] = 3;
  const struct {
    std::string bytes;
    PacketCheck check;
    uint64_t end;
    uint64_t trailing;
  } rows[] = {
      {two, PacketCheck::kSound, two.size(), 0},
      {TestPacket(0), PacketCheck::kSound, 60, 0},
      {two + "junk", PacketCheck::kSound, two.size(), 4},
      {two + Bytes(TestMessage(3)).substr(2) + std::string(2, '\0'), PacketCheck::kSound,
       two.size(), Bytes(TestMessage(3)).size()},
      {two.substr(0, two.size() - 2), PacketCheck::kDamaged, 0, 0},
      {two.substr(0, two.size() - 9), PacketCheck::kDamaged, 0, 0},
      {two.substr(0, two.size() - 2) + "\x03", PacketCheck::kDamaged, 0, 0},
      {badVersion, PacketCheck::kDamaged, 0, 0},
      {two.substr(0, 40), PacketCheck::kDamaged, 0, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    platform::MemoryFileSystem fs;
    fs.AddFile(kPath, rows[i].bytes);
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kRead, &f));
    uint64_t end = 1, trailing = 1;
    int err = -1;
    EXPECT_EQ(rows[i].check, CheckPacket(*f, &end, &trailing, &err)) << i;
    EXPECT_EQ(rows[i].end, end) << i;
    EXPECT_EQ(rows[i].trailing, trailing) << i;
    EXPECT_EQ(0, err) << i;
  }
}

TEST(PacketCreateTest, AppearsWholeAndReplacesOnlyWhenAsked) {
  platform::MemoryFileSystem fs;
  fs.AddDirectory("out");
  const std::string header = HeaderBytes(TestHeader());
  ASSERT_EQ(0, CreatePacket(fs, kPath, header, Bytes(TestMessage(1))));
  EXPECT_EQ(TestPacket(1), fs.Content(kPath));
  EXPECT_EQ(EEXIST, CreatePacket(fs, kPath, header, Bytes(TestMessage(2))));
  EXPECT_EQ(TestPacket(1), fs.Content(kPath));
  fs.AddFile(kPath, "");
  ASSERT_EQ(0, CreatePacket(fs, kPath, header, Bytes(TestMessage(1)), {.replace = true}));
  EXPECT_EQ(TestPacket(1), fs.Content(kPath));
  EXPECT_EQ(std::vector<std::string>{"01c20002.out"}, fs.Names("out"));
  // Each new name is made durable.
  EXPECT_EQ((std::vector<std::string>{"out", "out"}), fs.DirectorySyncs());
}

// A caller that syncs the directory later gets the file's identity to
// recognise it by.
TEST(PacketCreateTest, LeavesTheDirectoryToACallerThatSyncsItLater) {
  platform::MemoryFileSystem fs;
  fs.AddDirectory("out");
  platform::FileStat made;
  ASSERT_EQ(0, CreatePacket(fs, kPath, HeaderBytes(TestHeader()), Bytes(TestMessage(1)),
                            {.syncDirectory = false}, &made));
  EXPECT_EQ(TestPacket(1), fs.Content(kPath));
  EXPECT_TRUE(fs.DirectorySyncs().empty());
  platform::FileStat named;
  ASSERT_EQ(0, fs.Stat(kPath, &named));
  EXPECT_EQ(named.ino, made.ino);
  EXPECT_EQ(named.dev, made.dev);
  EXPECT_EQ(static_cast<int64_t>(TestPacket(1).size()), made.size);
}

TEST(PacketAppendTest, AddsAfterTheLastMessageAndRewritesTheHeader) {
  platform::MemoryFileSystem fs;
  fs.AddFile(kPath, TestPacket(2));
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kReadWrite, &f));
  ASSERT_EQ(0, AppendToPacket(*f, TestPacket(2).size(), HeaderBytes(LaterHeader()),
                              Bytes(TestMessage(3))));
  std::string want;
  EncodePacket(LaterHeader(), {TestMessage(1), TestMessage(2), TestMessage(3)}, &want);
  EXPECT_EQ(want, fs.Content(kPath));
}

// A full disk at any byte of the append: the packet is the old one, cut
// back to its length, every message in it. The same
// whether the old header is read from the file or known to the caller, and
// when the new header is the old one (then only the tail and the one byte
// are written).
TEST(PacketAppendTest, FullDiskLeavesTheOldPacket) {
  const std::string old = TestPacket(2);
  const std::string oldHeader = old.substr(0, pktfmt::kHeaderSize);
  const std::string later = HeaderBytes(LaterHeader());
  const std::string message = Bytes(TestMessage(3));
  const struct {
    std::string known;
    std::string header;
  } rows[] = {{"", later}, {oldHeader, later}, {oldHeader, oldHeader}};
  for (const auto& row : rows) {
    const size_t total =
        message.size() + (row.header == oldHeader ? 0 : pktfmt::kHeaderSize) + 1;
    for (size_t budget = 1; budget <= total; ++budget) {
      platform::MemoryFileSystem mem;
      mem.AddFile(kPath, old);
      SectorFaultFileSystem fs(mem);
      fs.FailWritesAfter(budget, ENOSPC);
      std::unique_ptr<platform::File> f;
      ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kReadWrite, &f));
      int err = AppendToPacket(*f, old.size(), row.header, message, row.known);
      const std::string now = mem.Content(kPath);
      const std::string where = std::to_string(&row - rows) + "/" + std::to_string(budget);
      if (budget < total) {
        EXPECT_EQ(ENOSPC, err) << where;
        EXPECT_EQ(old.size(), now.size()) << where;
        EXPECT_EQ(Numbered(1, 2), MessagesOf(now)) << where;
      } else {
        EXPECT_EQ(0, err) << where;
        EXPECT_EQ(Numbered(1, 3), MessagesOf(now)) << where;
        EXPECT_EQ(row.header, now.substr(0, pktfmt::kHeaderSize)) << where;
      }
    }
  }
}

// SIGKILL at any byte, on a real disk: the packet reads as the old one or
// as the new one; an old one with bytes behind its end takes the next
// message after those are cut off.
TEST(PacketAppendCrashTest, CrashLeavesAPacketThatReads) {
  TempDir d;
  const std::string old = TestPacket(2);
  const std::string message = Bytes(TestMessage(3));
  const std::string path = d.File("01c20002.out");
  // The tail goes out first (T bytes), then the header, then the one byte
  // that links the tail in.
  const size_t tail = message.size();
  const size_t total = tail + pktfmt::kHeaderSize + 1;
  for (size_t killAt : {size_t{1}, size_t{2}, tail / 2, tail - 1, tail, tail + 1, tail + 30,
                        total - 2, total - 1, total}) {
    d.Write("01c20002.out", old);
    EXPECT_EXIT(
        {
          FaultyFileSystem fs;
          fs.KillAfter(killAt);
          std::unique_ptr<platform::File> f;
          fs.Open(path, platform::OpenMode::kReadWrite, &f);
          AppendToPacket(*f, old.size(), HeaderBytes(LaterHeader()), message);
        },
        ::testing::KilledBySignal(SIGKILL), "")
        << killAt;
    const std::string now = d.Read("01c20002.out");
    const std::vector<std::string> got = MessagesOf(now);
    if (killAt < total) {
      EXPECT_EQ(Numbered(1, 2), got) << killAt;
      // The next run finds the end and adds after it.
      FaultyFileSystem fs;
      std::unique_ptr<platform::File> f;
      ASSERT_EQ(0, fs.Open(path, platform::OpenMode::kReadWrite, &f));
      uint64_t end = 0, trailing = 0;
      int err = 0;
      ASSERT_EQ(PacketCheck::kSound, CheckPacket(*f, &end, &trailing, &err)) << killAt;
      EXPECT_EQ(old.size(), end);
      ASSERT_EQ(0, f->Truncate(end));
      ASSERT_EQ(0, AppendToPacket(*f, end, HeaderBytes(LaterHeader()), message));
      EXPECT_EQ(Numbered(1, 3), MessagesOf(d.Read("01c20002.out"))) << killAt;
    } else {
      EXPECT_EQ(Numbered(1, 3), got);
    }
  }
}

TEST(PacketAppendTest, RefusesWhatWouldNotBeAPacket) {
  platform::MemoryFileSystem fs;
  fs.AddFile(kPath, TestPacket(1));
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open(kPath, platform::OpenMode::kReadWrite, &f));
  const std::string header = HeaderBytes(TestHeader());
  EXPECT_EQ(EINVAL, AppendToPacket(*f, 59, header, Bytes(TestMessage(2))));
  EXPECT_EQ(EINVAL, AppendToPacket(*f, TestPacket(1).size(), header, "\x02"));
  EXPECT_EQ(EINVAL, AppendToPacket(*f, TestPacket(1).size(), header.substr(1),
                                   Bytes(TestMessage(2))));
  EXPECT_EQ(EINVAL, AppendToPacket(*f, TestPacket(1).size(), header, Bytes(TestMessage(2)),
                                   header.substr(1)));
  EXPECT_EQ(TestPacket(1), fs.Content(kPath));
}

}  // namespace
