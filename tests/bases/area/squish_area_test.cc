// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/area_factory.h"
#include "bases/area/squish_area.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "bases/area/control_info.h"
#include "core/coding.h"
#include "platform/memory_file_system.h"
#include "support/area_samples.h"

namespace {

// The area's two files are this path plus ".sqd" and ".sqi".
constexpr char kPath[] = "/mail/net";

// The .sqd of the worked example: one netmail, 617 bytes.
std::string ExampleSqd() {
  // The buffer starts as 617 zero bytes, 0x269, and only the nonzero stretches are patched in at
  // their offsets, so every byte not patched must be written as zero.
  std::string b(0x269, '\0');
  PatchHex(&b, 0x000, "0001 0000 0100 0000 0100 0000 0000 0000");
  PatchHex(&b, 0x010, "0000 0000 0200 0000");
  PatchHex(&b, 0x060, "0000 0000 0000 0000 0001 0000 0001 0000");
  PatchHex(&b, 0x070, "0000 0000 0000 0000 6902 0000 0000 0000");
  PatchHex(&b, 0x080, "0000 1c00");
  PatchHex(&b, 0x100,
           "5344 aeaf 0000 0000 0000 0000 4d01 0000"
           "4d01 0000 4400 0000 0000 0000 8101 0200"
           "4a6f 686e 2044 6f65 0000 0000 0000 0000"
           "0000 0000 0000 0000 0000 0000 0000 0000"
           "0000 0000 5465 7374 2053 7973 6f70 0000"
           "0000 0000 0000 0000 0000 0000 0000 0000"
           "0000 0000 0000 0000 4869");
  PatchHex(&b, 0x1b0,
           "0200 c201 0200 0700 0200 c201 0100 0000"
           "6530 e148 6530 e150");
  PatchHex(&b, 0x1f0,
           "0000 0100 0000 3035 204d 6172 2030 3420"
           "2030 393a 3037 3a30 3200 014d 5347 4944"
           "3a20 323a 3435 302f 322e 3720 3232 3434"
           "3662 3030 0150 4944 3a20 5473 7420 312e"
           "3001 494e 544c 2032 3a34 3530 2f31 2032"
           "3a34 3530 2f32 0146 4d50 5420 3700 4865"
           "6c6c 6f20 7468 6572 652e 0d53 6563 6f6e"
           "6420 6c69 6e65 2e0d 00");
  return b;
}

// Each test gets a fresh in-memory file system holding /mail. OpenArea flags a failed open through
// EXPECT and returns whatever pointer it got. Add writes with number 0, which appends a new
// message.
class SquishAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { fs.AddDirectory("/mail"); }
  std::unique_ptr<MessageArea> OpenArea(bool create = false) {
    std::unique_ptr<MessageArea> a;
    AreaOptions o;
    o.create = create;
    AreaStatus s = OpenMessageArea(fs, AreaKind::kSquish, kPath, o, &a);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return a;
  }
  void Add(MessageArea* a, const AreaMessage& m) {
    AreaStatus s = a->Write(0, m);
    ASSERT_TRUE(s.ok()) << s.ToString();
  }
  std::string Sqd() const { return fs.Content(std::string(kPath) + ".sqd"); }
  std::string Sqi() const { return fs.Content(std::string(kPath) + ".sqi"); }
  // Word reads a 32-bit field at a byte offset, letting tests check header, frame and index fields
  // directly in the raw files.
  uint32_t Word(const std::string& b, size_t off) const {
    return DecodeFixed32(reinterpret_cast<const uint8_t*>(b.data()) + off);
  }
  /// The froms of messages 1..highest, blank-separated.
  std::string Froms(MessageArea* a) {
    std::string out;
    for (uint32_t n = 1; n <= a->HighestNumber(); ++n) {
      AreaMessage m;
      AreaStatus s = a->Read(n, &m);
      // A failed read puts its status text in place of the sender, so a broken message shows up in
      // the string without stopping the loop.
      out += (out.empty() ? "" : " ") + (s.ok() ? m.header.from : s.ToString());
    }
    return out;
  }

  platform::MemoryFileSystem fs;
};

// The first write into a new area gets number 1 and must reproduce the .sqd byte for byte, plus
// one 12-byte index entry. Reading it back adds kUid to the attributes and sets umsgid 1.
// ConvertControlInfo then takes the address information out of ctrl into orig and dest, leaving
// only the MSGID and PID lines.
TEST_F(SquishAreaTest, WorkedExampleByteForByte) {
  auto a = OpenArea(true);
  ASSERT_TRUE(a);
  EXPECT_EQ(0u, a->HighestNumber());
  uint32_t number = 0;
  ASSERT_TRUE(a->Write(0, WorkedExample(), &number).ok());
  EXPECT_EQ(1u, number);
  EXPECT_EQ(ExampleSqd(), Sqd());
  EXPECT_EQ(FromHex("00010000 01000000 e0ae8026"), Sqi());

  AreaMessage m;
  ASSERT_TRUE(a->Read(1, &m).ok());
  const AreaMessage want = WorkedExample();
  EXPECT_EQ(want.ctrl, m.ctrl);
  EXPECT_EQ(want.text, m.text);
  EXPECT_EQ(want.header.attr | xmsg::kUid, m.header.attr);
  EXPECT_EQ("John Doe", m.header.from);
  EXPECT_EQ("Test Sysop", m.header.to);
  EXPECT_EQ("Hi", m.header.subj);
  EXPECT_EQ(want.header.date_written, m.header.date_written);
  EXPECT_EQ(want.header.date_arrived, m.header.date_arrived);
  EXPECT_EQ(want.header.ftsc_date, m.header.ftsc_date);
  EXPECT_EQ(1u, m.header.umsgid);
  ConvertControlInfo(&m.ctrl, &m.header.orig, &m.header.dest);
  EXPECT_EQ((AreaAddress{2, 450, 2, 7}), m.header.orig);
  EXPECT_EQ("\x01MSGID: 2:450/2.7 22446b00\x01PID: Tst 1.0", m.ctrl);
}

// The files are placed directly rather than written by the area code, so the reader is checked
// against the same bytes independently of the writer.
TEST_F(SquishAreaTest, ReadsTheWorkedExampleAsWritten) {
  fs.AddFile(std::string(kPath) + ".sqd", ExampleSqd());
  fs.AddFile(std::string(kPath) + ".sqi", FromHex("00010000 01000000 e0ae8026"));
  auto a = OpenArea();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->Validate().ok());
  AreaMessage m;
  ASSERT_TRUE(a->Read(1, &m).ok());
  EXPECT_EQ(WorkedExample().text, m.text);
  // The text's stored NUL is not handed out; a text without one ends at
  // the frame's end.
  EXPECT_EQ(std::string::npos, m.text.find('\0'));
}

// Each copy of the example takes a 361-byte frame, 0x269 - 0x100, of which 333 are frame_length.
// Killing message 1 leaves two messages, keeps uid at 4, and makes the frame at 0x100 the only
// free frame. begin_frame moves to the second message at 0x269. The index keeps its 36 bytes:
// entries shift down, and the vacated last slot gets offset 0 and all-ones fields.
TEST_F(SquishAreaTest, DeleteFreesTheFrameAndTheNextAddReusesIt) {
  auto a = OpenArea(true);
  for (int i = 0; i < 3; ++i) Add(a.get(), WorkedExample());
  ASSERT_TRUE(a->Locate(1).ok());
  ASSERT_TRUE(a->Kill(1).ok());
  std::string d = Sqd();
  EXPECT_EQ(2u, Word(d, 4));      // num_msg
  EXPECT_EQ(2u, Word(d, 8));      // high_msg
  EXPECT_EQ(4u, Word(d, 20));     // uid
  EXPECT_EQ(0x100u, Word(d, 112));  // free_frame
  EXPECT_EQ(0x100u, Word(d, 116));  // last_free_frame
  EXPECT_EQ(0x269u, Word(d, 104));  // begin_frame: the second message
  EXPECT_EQ(1, DecodeFixed16(reinterpret_cast<const uint8_t*>(d.data()) + 0x100 + 24));
  EXPECT_EQ(333u, Word(d, 0x100 + 12));  // frame_length kept
  EXPECT_EQ(0u, Word(d, 0x100 + 16));    // msg_length
  std::string i = Sqi();
  ASSERT_EQ(36u, i.size());
  EXPECT_EQ(2u, Word(i, 4));
  EXPECT_EQ(3u, Word(i, 16));
  EXPECT_EQ(FromHex("00000000 ffffffff ffffffff"), i.substr(24));

  // The example fits the freed frame, so it is reused. The free list empties, last_frame becomes
  // 0x100, and end_frame stays at 0x269 + 722. The frame's prev link at offset 8 names the former
  // last frame 0x269 + 361, whose next link at offset 4 points back to 0x100. The third index
  // entry holds 0x100 and umsgid 4.
  uint32_t number = 0;
  ASSERT_TRUE(a->Write(0, WorkedExample(), &number).ok());
  EXPECT_EQ(3u, number);
  d = Sqd();
  EXPECT_EQ(0u, Word(d, 112));
  EXPECT_EQ(0u, Word(d, 116));
  EXPECT_EQ(0x100u, Word(d, 108));       // last_frame
  EXPECT_EQ(0x269u + 2 * 361, Word(d, 120));  // end_frame did not grow
  const uint32_t prev = Word(d, 0x100 + 8);
  EXPECT_EQ(0x269u + 361, prev);         // linked after the last one
  EXPECT_EQ(0x100u, Word(d, prev + 4));
  i = Sqi();
  EXPECT_EQ(0x100u, Word(i, 24));
  EXPECT_EQ(4u, Word(i, 28));
  EXPECT_TRUE(a->Validate().ok());
}

// Killing message 2 of four moves later messages down one number: highest becomes 3, and number 2
// now reads message c, still with umsgid 3. Numbers 0, 4 and 1000 give kNoEntry on Read and the
// raw code 5 on Locate. Killing the rest one by one empties the area, and begin_frame and
// last_frame both return to 0.
TEST_F(SquishAreaTest, NumbersCloseUpAfterADeleteAndGapsAnswerFive) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c", "d"}) Add(a.get(), Tagged(t));
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(a->Kill(2).ok());
  EXPECT_EQ(3u, a->HighestNumber());
  EXPECT_EQ("From a From c From d", Froms(a.get()));
  AreaMessage m;
  ASSERT_TRUE(a->Read(2, &m).ok());
  EXPECT_EQ(3u, m.header.umsgid);  // unique ids do not move
  for (uint32_t n : {0u, 4u, 1000u}) {
    EXPECT_EQ(AreaError::kNoEntry, a->Read(n, &m).code()) << n;
    EXPECT_EQ(5, static_cast<int>(a->Locate(n).code())) << n;
  }
  ASSERT_TRUE(a->Locate(3).ok());
  ASSERT_TRUE(a->Kill(3).ok());  // the last one
  ASSERT_TRUE(a->Kill(1).ok());  // the first one
  EXPECT_EQ("From c", Froms(a.get()));
  ASSERT_TRUE(a->Kill(1).ok());
  EXPECT_EQ(0u, a->HighestNumber());
  EXPECT_EQ(0u, Word(Sqd(), 104));
  EXPECT_EQ(0u, Word(Sqd(), 108));
  Add(a.get(), Tagged("e", 400));  // larger than any free frame: at the end
  EXPECT_EQ("From e", Froms(a.get()));
  EXPECT_TRUE(a->Validate().ok());
}

// A larger replacement keeps number 2 and umsgid 2, and the old frame goes onto the free list. The
// next small add takes that frame, so the fourth index entry at offset 36 points to it and
// free_frame drops to 0. Replacing the first and last messages with 500-byte ones must move
// begin_frame and last_frame, which Validate then checks.
TEST_F(SquishAreaTest, ReplaceKeepsNumberAndUniqueId) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c"}) Add(a.get(), Tagged(t));
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(a->Write(2, Tagged("B", 300)).ok());
  AreaMessage m;
  ASSERT_TRUE(a->Read(2, &m).ok());
  EXPECT_EQ("From B", m.header.from);
  EXPECT_EQ(Tagged("B", 300).text, m.text);
  EXPECT_EQ(2u, m.header.umsgid);
  EXPECT_EQ("From a From B From c", Froms(a.get()));
  // The old frame is free and takes the next small message.
  const uint32_t freed = Word(Sqd(), 112);
  EXPECT_NE(0u, freed);
  Add(a.get(), Tagged("d"));
  EXPECT_EQ(0u, Word(Sqd(), 112));
  EXPECT_EQ(freed, Word(Sqi(), 36));
  EXPECT_EQ("From a From B From c From d", Froms(a.get()));
  // Replacing the first and the last fixes the chain's ends.
  ASSERT_TRUE(a->Write(1, Tagged("A", 500)).ok());
  ASSERT_TRUE(a->Write(4, Tagged("D", 500)).ok());
  EXPECT_EQ("From A From B From c From D", Froms(a.get()));
  EXPECT_TRUE(a->Validate().ok());
}

TEST_F(SquishAreaTest, MaxMsgTrimsOldestAfterTheSkippedOnes) {
  auto a = OpenArea(true);
  // The area is closed before its header is patched, so the reopened handle sees the new max_msg
  // and skip_msg.
  a.reset();
  std::string d = Sqd();
  EncodeFixed32(reinterpret_cast<uint8_t*>(d.data()) + 124, 3);  // max_msg
  EncodeFixed32(reinterpret_cast<uint8_t*>(d.data()) + 12, 1);   // skip_msg
  fs.AddFile(std::string(kPath) + ".sqd", d);
  a = OpenArea();
  for (const char* t : {"a", "b", "c", "d", "e"}) Add(a.get(), Tagged(t));
  // With max_msg 3 and skip_msg 1, the first message is kept and the oldest ones after it, b and
  // c, are removed as adds go past three.
  EXPECT_EQ("From a From d From e", Froms(a.get()));
  // uid reaches 6, one past the five ids issued, because trimming never lowers it.
  EXPECT_EQ(6u, Word(Sqd(), 20));  // uid went on counting
  EXPECT_TRUE(a->Validate().ok());
}

// HoldLock stands for a lock held elsewhere on .sqd. Every change fails with kLocked and leaves
// both files byte for byte as they were, while Read still works.
TEST_F(SquishAreaTest, AnotherProcessHoldsTheLock) {
  auto a = OpenArea(true);
  Add(a.get(), Tagged("a"));
  const std::string before = Sqd() + Sqi();
  fs.HoldLock(std::string(kPath) + ".sqd");
  ASSERT_TRUE(a->Locate(1).ok());
  EXPECT_EQ(AreaError::kLocked, a->Write(0, Tagged("b")).code());
  EXPECT_EQ(AreaError::kLocked, a->Write(1, Tagged("b")).code());
  EXPECT_EQ(AreaError::kLocked, a->Kill(1).code());
  EXPECT_EQ(before, Sqd() + Sqi());
  AreaMessage m;
  EXPECT_TRUE(a->Read(1, &m).ok());  // reading needs no lock
}

// Locate records which message number 2 was. Once b removes message 1, number 2 on a is message c,
// so Kill and Write on number 2 refuse with kChanged until a locates again. Appending with number
// 0 needs no Locate.
TEST_F(SquishAreaTest, NoWriteBackWhenTheAreaChangedSinceTheRead) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c"}) Add(a.get(), Tagged(t));
  auto b = OpenArea();
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(b->Locate(1).ok());
  ASSERT_TRUE(b->Kill(1).ok());
  // Message 2 is now another message: neither killed nor replaced.
  EXPECT_EQ(AreaError::kChanged, a->Kill(2).code());
  EXPECT_EQ(AreaError::kChanged, a->Write(2, Tagged("x")).code());
  ASSERT_TRUE(a->Write(0, Tagged("d")).ok());  // a new message depends on nothing
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(a->Kill(2).ok());
  EXPECT_EQ("From b From d", Froms(a.get()));
}

// Without create, a missing area gives kNoEntry and no file is made. Creating writes a 256-byte
// .sqd header with the path at offset 24, plus an empty .sqi. After Close, Write gives kBadHandle
// and HighestNumber reads 0.
TEST_F(SquishAreaTest, OpeningAndCreating) {
  std::unique_ptr<MessageArea> a;
  EXPECT_EQ(AreaError::kNoEntry,
            OpenMessageArea(fs, AreaKind::kSquish, kPath, AreaOptions(), &a).code());
  EXPECT_FALSE(fs.Exists(std::string(kPath) + ".sqd"));
  a = OpenArea(true);
  ASSERT_TRUE(a);
  // Created with the area's name in the header, as the kits do.
  EXPECT_EQ(std::string(kPath), Sqd().substr(24, sizeof kPath - 1));
  EXPECT_EQ(256u, Sqd().size());
  EXPECT_EQ("", Sqi());
  EXPECT_TRUE(ValidateMessageArea(fs, AreaKind::kSquish, kPath).ok());
  a->Close();
  EXPECT_EQ(AreaError::kBadHandle, a->Write(0, Tagged("a")).code());
  EXPECT_EQ(0u, a->HighestNumber());
}

// Damage of every kind ends in a status, never a crash or a hang; and
// what is still sound stays readable.
TEST_F(SquishAreaTest, DamagedAreasGiveErrors) {
  // Three messages, a kill and a later add give files whose header, chains and index have all been
  // changed, so the damaged copies below start from a realistic state.
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c"}) Add(a.get(), Tagged(t, 100));
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(a->Kill(2).ok());
  Add(a.get(), Tagged("d", 30));
  a.reset();
  const std::string sqd = Sqd(), sqi = Sqi();
  const std::string dpath = std::string(kPath) + ".sqd", ipath = std::string(kPath) + ".sqi";

  // exercise tries every kind of call on whatever the files hold and ignores the statuses; only
  // returning counts. Reads run to high + 1 to include one number past the end. When the open
  // fails nothing else is tried.
  auto exercise = [&](const std::string& what) {
    std::unique_ptr<MessageArea> area;
    if (!OpenMessageArea(fs, AreaKind::kSquish, kPath, AreaOptions(), &area).ok()) return;
    area->Validate();
    const uint32_t high = area->HighestNumber();
    for (uint32_t n = 1; n <= high + 1; ++n) {
      AreaMessage m;
      area->Read(n, &m);
    }
    if (area->Locate(1).ok()) area->Kill(1);
    area->Write(0, Tagged("z"));
    SUCCEED() << what;
  };
  // Every pass rewrites both files, so damage never builds up between cases. .sqd is cut every 7
  // bytes, .sqi at every byte, then each .sqd byte is flipped with three masks and each .sqi byte
  // with the top bit.
  for (size_t cut = 0; cut < sqd.size(); cut += 7) {
    fs.AddFile(dpath, sqd.substr(0, cut));
    fs.AddFile(ipath, sqi);
    exercise("sqd cut at " + std::to_string(cut));
  }
  for (size_t cut = 0; cut < sqi.size(); ++cut) {
    fs.AddFile(dpath, sqd);
    fs.AddFile(ipath, sqi.substr(0, cut));
    exercise("sqi cut at " + std::to_string(cut));
  }
  for (size_t at = 0; at < sqd.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      std::string d = sqd;
      d[at] = static_cast<char>(d[at] ^ flip);
      fs.AddFile(dpath, d);
      fs.AddFile(ipath, sqi);
      exercise("sqd byte " + std::to_string(at));
    }
  }
  for (size_t at = 0; at < sqi.size(); ++at) {
    std::string i = sqi;
    i[at] = static_cast<char>(i[at] ^ 0x80);
    fs.AddFile(dpath, sqd);
    fs.AddFile(ipath, i);
    exercise("sqi byte " + std::to_string(at));
  }

  // Counts that promise more than the files hold.
  std::string d = sqd;
  // num_msg and high_msg of 0x7fffffff promise far more than the files hold, and the open itself
  // must refuse with kBadFile.
  EncodeFixed32(reinterpret_cast<uint8_t*>(d.data()) + 4, 0x7fffffff);
  EncodeFixed32(reinterpret_cast<uint8_t*>(d.data()) + 8, 0x7fffffff);
  fs.AddFile(dpath, d);
  fs.AddFile(ipath, sqi);
  std::unique_ptr<MessageArea> area;
  EXPECT_EQ(AreaError::kBadFile,
            OpenMessageArea(fs, AreaKind::kSquish, kPath, AreaOptions(), &area).code());
}

TEST_F(SquishAreaTest, FrameLoopsAreFoundNotFollowed) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c", "d"}) Add(a.get(), Tagged(t));
  // Killing 3 and then 1 of four leaves two messages and two free frames, so each chain's first
  // frame differs from its last, as asserted below.
  for (uint32_t n : {3u, 1u}) {
    ASSERT_TRUE(a->Locate(n).ok());
    ASSERT_TRUE(a->Kill(n).ok());
  }
  a.reset();
  const std::string sqd = Sqd();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(sqd.data());
  const uint32_t msg_first = DecodeFixed32(p + 104);
  const uint32_t free_first = DecodeFixed32(p + 112);
  ASSERT_NE(msg_first, DecodeFixed32(p + 108));
  ASSERT_NE(free_first, DecodeFixed32(p + 116));
  // A loop that never reaches the frame the header calls the last.
  for (uint32_t frame : {msg_first, free_first}) {
    const uint32_t from = frame, to = frame;
    std::string d = sqd;
    // Offset 4 of a frame is its next link, so pointing it at the frame itself makes a one-frame
    // loop that never reaches the chain's last frame.
    EncodeFixed32(reinterpret_cast<uint8_t*>(d.data()) + from + 4, to);
    fs.AddFile(std::string(kPath) + ".sqd", d);
    auto area = OpenArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(AreaError::kBadFile, area->Validate().code());
    // Looking for free space stops at the loop and takes new space instead.
    EXPECT_TRUE(area->Write(0, Tagged("big", 2000)).ok());
    EXPECT_EQ("From b From d From big", Froms(area.get()));
  }
}

}  // namespace
