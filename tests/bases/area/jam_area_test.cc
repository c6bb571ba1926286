// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/area_factory.h"
#include "bases/area/jam_area.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "core/coding.h"
#include "platform/memory_file_system.h"
#include "support/area_samples.h"

namespace {

// The area's files share this base path and differ only in extension (.jhr, .jdx, .jdt, .jlr); it
// lies in /mail, which SetUp creates.
constexpr char kPath[] = "/mail/jam";

// The .jhr of the worked example: one netmail, 1217 bytes.
std::string ExampleJhr() {
  // The first 0x400 bytes form the header-info block, zero where not patched; the message header
  // follows directly at 0x400, which is where the other tests read header words.
  std::string b(0x400, '\0');
  PatchHex(&b, 0x000, "4a41 4d00 4651 4840 0100 0000 0100 0000 ffff ffff 0100 0000");
  // The header is spelled out in hex so that a change to any byte Write produces fails the
  // whole-file comparison.
  PatchHex(&b, 0x400,
           "4a41 4d00 0100 0000 7500 0000 0000 0000"
           "cf15 2e70 ffff ffff 0000 0000 0000 0000"
           "0000 0000 3643 4840 0000 0000 4651 4840"
           "0100 0000 2500 0002 0000 0000 0000 0000"
           "1a00 0000 ffff ffff 0000 0000 0200 0000"
           "0800 0000 4a6f 686e 2044 6f65 0300 0000"
           "0a00 0000 5465 7374 2053 7973 6f70 0600"
           "0000 0200 0000 4869 0000 0000 0900 0000"
           "323a 3435 302f 322e 3701 0000 0007 0000"
           "0032 3a34 3530 2f31 0400 0000 1200 0000"
           "323a 3435 302f 322e 3720 3232 3434 3662"
           "3030 0700 0000 0700 0000 5473 7420 312e"
           "30");
  return b;
}

class JamAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { fs.AddDirectory("/mail"); }
  std::unique_ptr<MessageArea> OpenArea(bool create = false) {
    std::unique_ptr<MessageArea> a;
    AreaOptions o;
    o.create = create;
    // A fixed creation time keeps a newly created .jhr byte-identical from run to run, which the
    // byte-for-byte test needs.
    o.created = {2004, 3, 5, 10, 7, 2};
    AreaStatus s = OpenMessageArea(fs, AreaKind::kJam, kPath, o, &a);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return a;
  }
  void Add(MessageArea* a, const AreaMessage& m) {
    AreaStatus s = a->Write(0, m);
    ASSERT_TRUE(s.ok()) << s.ToString();
  }
  std::string File(const char* ext) const { return fs.Content(std::string(kPath) + ext); }
  // Reads the 32-bit word at byte off through DecodeFixed32; the caller must keep off+4 within b.
  uint32_t Word(const std::string& b, size_t off) const {
    return DecodeFixed32(reinterpret_cast<const uint8_t*>(b.data()) + off);
  }
  // Lists each numbered message's sender, with the error text in place of any message that fails
  // to read, so one comparison checks both order and failures.
  std::string Froms(MessageArea* a) {
    std::string out;
    for (uint32_t n = 1; n <= a->HighestNumber(); ++n) {
      AreaMessage m;
      AreaStatus s = a->Read(n, &m);
      out += (out.empty() ? "" : " ") + (s.ok() ? m.header.from : s.ToString());
    }
    return out;
  }

  platform::MemoryFileSystem fs;
};

TEST_F(JamAreaTest, WorkedExampleByteForByte) {
  auto a = OpenArea(true);
  ASSERT_TRUE(a);
  // Creating makes an empty .jlr too, and adding a message leaves it empty.
  EXPECT_TRUE(fs.Exists(std::string(kPath) + ".jlr"));
  uint32_t number = 0;
  ASSERT_TRUE(a->Write(0, WorkedExample(), &number).ok());
  EXPECT_EQ(1u, number);
  EXPECT_EQ(ExampleJhr(), File(".jhr"));
  EXPECT_EQ(FromHex("a9b4e584 00040000"), File(".jdx"));
  // Only the body goes to .jdt; the kludges live in the header's subfields.
  EXPECT_EQ("Hello there.\rSecond line.\r", File(".jdt"));
  EXPECT_EQ("", File(".jlr"));
}

TEST_F(JamAreaTest, ReadsTheClassicFormBack) {
  fs.AddFile(std::string(kPath) + ".jhr", ExampleJhr());
  fs.AddFile(std::string(kPath) + ".jdx", FromHex("a9b4e584 00040000"));
  fs.AddFile(std::string(kPath) + ".jdt", "Hello there.\rSecond line.\r");
  auto a = OpenArea();
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->Validate().ok());
  EXPECT_EQ(1u, a->HighestNumber());
  AreaMessage m;
  ASSERT_TRUE(a->Read(1, &m).ok());
  EXPECT_EQ("\x01INTL 2:450/1 2:450/2\x01" "FMPT 7\x01MSGID: 2:450/2.7 22446b00\x01PID: Tst 1.0",
            m.ctrl);
  EXPECT_EQ("Hello there.\rSecond line.\r", m.text);
  const AreaHeader& h = m.header;
  EXPECT_EQ(xmsg::kPrivate | xmsg::kKill | xmsg::kLocal, h.attr);
  EXPECT_EQ("John Doe", h.from);
  EXPECT_EQ("Test Sysop", h.to);
  EXPECT_EQ("Hi", h.subj);
  EXPECT_EQ((AreaAddress{2, 450, 2, 7}), h.orig);
  EXPECT_EQ((AreaAddress{2, 450, 1, 0}), h.dest);
  EXPECT_EQ((WallClock{2004, 3, 5, 9, 7, 2}), h.date_written);
  EXPECT_EQ((WallClock{2004, 3, 5, 10, 7, 2}), h.date_arrived);
  EXPECT_EQ("05 Mar 04  09:07:02", h.ftsc_date);
  EXPECT_EQ(1u, h.umsgid);
}

TEST_F(JamAreaTest, DeleteRenumbersLaterMessages) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c"}) Add(a.get(), Tagged(t));
  const uint32_t mod = Word(File(".jhr"), 8);
  const uint32_t header_b = Word(File(".jdx"), 12);
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(a->Kill(2).ok());
  EXPECT_EQ(2u, a->HighestNumber());
  EXPECT_EQ("From a From c", Froms(a.get()));
  AreaMessage m;
  ASSERT_TRUE(a->Read(2, &m).ok());
  EXPECT_EQ(3u, m.header.umsgid);  // the JAM number does not move
  EXPECT_EQ(AreaError::kNoEntry, a->Read(3, &m).code());
  // Numbering starts at 1, so 0 is never a message.
  EXPECT_EQ(AreaError::kNoEntry, a->Read(0, &m).code());
  const std::string jhr = File(".jhr"), jdx = File(".jdx");
  EXPECT_EQ(mod + 1, Word(jhr, 8));
  EXPECT_EQ(2u, Word(jhr, 12));  // ActiveMsgs
  // Killing b fills its index record with all-ones but keeps the index at three 8-byte records (24
  // bytes), so c's record stays where it was.
  EXPECT_EQ(FromHex("ffffffff ffffffff"), jdx.substr(8, 8));
  ASSERT_EQ(24u, jdx.size());
  // The header stays, marked; the next message gets the next JAM number.
  EXPECT_TRUE(Word(jhr, header_b + 52) & jamfmt::kDeleted);
  Add(a.get(), Tagged("d"));
  ASSERT_TRUE(a->Read(3, &m).ok());
  EXPECT_EQ(4u, m.header.umsgid);
  EXPECT_EQ("From a From c From d", Froms(a.get()));
}

// Another program may delete a message by only marking its header or by only emptying its index
// record; the reader must hide the message in either case.
TEST_F(JamAreaTest, OtherWritersSignsOfDeletion) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c", "d"}) Add(a.get(), Tagged(t));
  a.reset();
  std::string jhr = File(".jhr"), jdx = File(".jdx");
  // b: only the header marked; c: only the index record emptied.
  const uint32_t hb = Word(jdx, 8 + 4);
  EncodeFixed32(reinterpret_cast<uint8_t*>(jhr.data()) + hb + 52,
                Word(jhr, hb + 52) | jamfmt::kDeleted);
  // Offset 16 is record 2, c's.
  PatchHex(&jdx, 16, "ffffffff ffffffff");
  fs.AddFile(std::string(kPath) + ".jhr", jhr);
  fs.AddFile(std::string(kPath) + ".jdx", jdx);
  a = OpenArea();
  EXPECT_EQ("From a From d", Froms(a.get()));
}

// A run killed between an add's index record and its count leaves
// ActiveMsgs one below the messages there; other writers' deletions may
// leave it above. The next change counts them from the index.
TEST_F(JamAreaTest, NextChangePutsTheCountOfActiveMessagesRight) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c"}) Add(a.get(), Tagged(t));
  a.reset();
  std::string jhr = File(".jhr");
  // Writes 2 into the count at offset 12 although three messages are indexed.
  EncodeFixed32(reinterpret_cast<uint8_t*>(jhr.data()) + 12, 2);  // c's count never came
  fs.AddFile(std::string(kPath) + ".jhr", jhr);
  a = OpenArea();
  Add(a.get(), Tagged("d"));
  // The add recounts from the index and gets 4 rather than the 3 that incrementing would give.
  EXPECT_EQ(4u, Word(File(".jhr"), 12));
  ASSERT_TRUE(a->Locate(1).ok());
  ASSERT_TRUE(a->Kill(1).ok());
  EXPECT_EQ(3u, Word(File(".jhr"), 12));
  a.reset();
  // Another writer emptied d's index record without counting.
  std::string jdx = File(".jdx");
  // Offset 24 is record 3, which belongs to d.
  PatchHex(&jdx, 24, "ffffffff ffffffff");
  fs.AddFile(std::string(kPath) + ".jdx", jdx);
  a = OpenArea();
  ASSERT_TRUE(a->Locate(1).ok());
  ASSERT_TRUE(a->Write(1, Tagged("B")).ok());
  // The count is 2 after the replace: a's record was killed and d's was emptied, which leaves B
  // and c.
  EXPECT_EQ(2u, Word(File(".jhr"), 12));
  EXPECT_EQ("From B From c", Froms(a.get()));
}

TEST_F(JamAreaTest, ReplaceAppendsAndRetiresTheOldHeader) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b"}) Add(a.get(), Tagged(t));
  // The second word of record 0 is a's header offset before the replace.
  const uint32_t old_hdr = Word(File(".jdx"), 4);
  ASSERT_TRUE(a->Locate(1).ok());
  ASSERT_TRUE(a->Write(1, Tagged("A", 200)).ok());
  EXPECT_EQ("From A From b", Froms(a.get()));
  AreaMessage m;
  ASSERT_TRUE(a->Read(1, &m).ok());
  EXPECT_EQ(1u, m.header.umsgid);
  EXPECT_EQ(Tagged("A", 200).text, m.text);
  const std::string jhr = File(".jhr");
  // The replace writes a new header and repoints the index at it, while the old header is marked
  // deleted, its word at +64 is cleared, and the count stays the same.
  EXPECT_NE(old_hdr, Word(File(".jdx"), 4));
  EXPECT_TRUE(Word(jhr, old_hdr + 52) & jamfmt::kDeleted);
  EXPECT_EQ(0u, Word(jhr, old_hdr + 64));  // TxtLen
  EXPECT_EQ(2u, Word(jhr, 12));           // ActiveMsgs unchanged
}

TEST_F(JamAreaTest, KludgesGoToSubfieldsAndComeBack) {
  auto a = OpenArea(true);
  AreaMessage m = Tagged("k");
  m.header.orig = {2, 450, 2, 0};
  m.header.dest = {1, 10, 1, 4};
  m.ctrl = "\x01MSGID: 2:450/2 1\x01REPLY: 1:10/1.4 9\x01" "FLAGS DIR\x01TZUTC: 0100"
           "\x01INTL 1:10/1 2:450/2\x01TOPT 4\x01" "CHRS: CP866 2";
  m.text = "Body\rSEEN-BY: 450/1\r\x01PATH: 450/2\r\x01Via 2:450/2 @x\r";
  Add(a.get(), m);
  AreaMessage back;
  ASSERT_TRUE(a->Read(1, &back).ok());
  // On reading, INTL and TOPT come first and the other kludges follow in the order they were
  // written.
  EXPECT_EQ("\x01INTL 1:10/1 2:450/2\x01TOPT 4\x01MSGID: 2:450/2 1\x01REPLY: 1:10/1.4 9"
            "\x01" "FLAGS DIR\x01TZUTC: 0100\x01" "CHRS: CP866 2",
            back.ctrl);
  EXPECT_EQ(m.text, back.text);
  // SEEN-BY, PATH and Via lines are kept out of .jdt, yet Read returns them in the text, so the
  // file holds only "Body\r".
  EXPECT_EQ("Body\r", File(".jdt"));
  const std::string jhr = File(".jhr");
  // The words at header offsets 16 and 20 hold JamCrc of the MSGID and REPLY values, without their
  // kludge names.
  EXPECT_EQ(JamCrc("2:450/2 1"), Word(jhr, 0x400 + 16));
  EXPECT_EQ(JamCrc("1:10/1.4 9"), Word(jhr, 0x400 + 20));
}

TEST_F(JamAreaTest, LockAndChangeAreRespected) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c"}) Add(a.get(), Tagged(t));
  auto b = OpenArea();
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(b->Locate(1).ok());
  ASSERT_TRUE(b->Kill(1).ok());
  // b's kill renumbered the area, so a's Locate(2) is stale; both changes are refused with
  // kChanged.
  EXPECT_EQ(AreaError::kChanged, a->Kill(2).code());
  EXPECT_EQ(AreaError::kChanged, a->Write(2, Tagged("x")).code());
  const std::string before = File(".jhr") + File(".jdx") + File(".jdt");
  // While another holder has the .jhr lock, both the add and the kill fail with kLocked and leave
  // all three files exactly as they were.
  fs.HoldLock(std::string(kPath) + ".jhr");
  ASSERT_TRUE(a->Locate(1).ok());
  EXPECT_EQ(AreaError::kLocked, a->Write(0, Tagged("d")).code());
  EXPECT_EQ(AreaError::kLocked, a->Kill(1).code());
  EXPECT_EQ(before, File(".jhr") + File(".jdx") + File(".jdt"));
  // a still sees b's earlier kill of message 1.
  EXPECT_EQ("From b From c", Froms(a.get()));
}

TEST_F(JamAreaTest, OpeningAndCreating) {
  std::unique_ptr<MessageArea> a;
  // With no files present and create off, opening fails with kNoEntry.
  EXPECT_EQ(AreaError::kNoEntry,
            OpenMessageArea(fs, AreaKind::kJam, kPath, AreaOptions(), &a).code());
  a = OpenArea(true);
  ASSERT_TRUE(a);
  const std::string jhr = File(".jhr");
  // A new .jhr is just the 1024-byte header-info block, with no message headers yet.
  ASSERT_EQ(1024u, jhr.size());
  EXPECT_EQ(0x40485146u, Word(jhr, 4));
  EXPECT_EQ(0u, Word(jhr, 8));
  EXPECT_EQ(0xFFFFFFFFu, Word(jhr, 16));
  EXPECT_EQ(1u, Word(jhr, 20));
  EXPECT_EQ(0u, a->HighestNumber());
  // A stray index without its header file is not taken over.
  fs.AddFile("/mail/other.jdx", "12345678");
  AreaOptions o;
  o.create = true;
  EXPECT_EQ(AreaError::kBadFile,
            OpenMessageArea(fs, AreaKind::kJam, "/mail/other", o, &a).code());
}

TEST_F(JamAreaTest, DamagedAreasGiveErrors) {
  auto a = OpenArea(true);
  for (const char* t : {"a", "b", "c"}) Add(a.get(), Tagged(t, 60));
  ASSERT_TRUE(a->Locate(2).ok());
  ASSERT_TRUE(a->Kill(2).ok());
  a.reset();
  const std::string jhr = File(".jhr"), jdx = File(".jdx"), jdt = File(".jdt");
  auto put = [&](const std::string& h, const std::string& x, const std::string& t) {
    fs.AddFile(std::string(kPath) + ".jhr", h);
    fs.AddFile(std::string(kPath) + ".jdx", x);
    fs.AddFile(std::string(kPath) + ".jdt", t);
  };
  // Calls every entry point and ignores the results; damaged input may be refused, but none of
  // these calls may crash.
  auto exercise = [&] {
    std::unique_ptr<MessageArea> area;
    if (!OpenMessageArea(fs, AreaKind::kJam, kPath, AreaOptions(), &area).ok()) return;
    area->Validate();
    const uint32_t high = area->HighestNumber();
    for (uint32_t n = 1; n <= high + 1; ++n) {
      AreaMessage m;
      area->Read(n, &m);
    }
    if (area->Locate(1).ok()) area->Kill(1);
    area->Write(0, Tagged("z"));
  };
  // Steps of 5 and 3 bound the run time for .jhr and .jdt, while every length of the small .jdx is
  // tried.
  for (size_t cut = 0; cut <= jhr.size(); cut += 5) {
    put(jhr.substr(0, cut), jdx, jdt);
    exercise();
  }
  for (size_t cut = 0; cut <= jdx.size(); ++cut) {
    put(jhr, jdx.substr(0, cut), jdt);
    exercise();
  }
  for (size_t cut = 0; cut <= jdt.size(); cut += 3) {
    put(jhr, jdx, jdt.substr(0, cut));
    exercise();
  }
  for (size_t at = 0; at < jhr.size(); ++at) {
    if (at >= 24 && at < 1024) continue;  // reserved bytes
    // Each byte is flipped three ways: lowest bit, top bit, and every bit.
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      std::string h = jhr;
      h[at] = static_cast<char>(h[at] ^ flip);
      put(h, jdx, jdt);
      exercise();
    }
  }
  for (size_t at = 0; at < jdx.size(); ++at) {
    std::string x = jdx;
    x[at] = static_cast<char>(x[at] ^ 0x80);
    put(jhr, x, jdt);
    exercise();
  }

  // A bad signature is no area; a subfield length past the end is cut.
  std::string h = jhr;
  h[0] = 'X';
  put(h, jdx, jdt);
  std::unique_ptr<MessageArea> area;
  EXPECT_EQ(AreaError::kBadFile,
            OpenMessageArea(fs, AreaKind::kJam, kPath, AreaOptions(), &area).code());
  h = jhr;
  const uint32_t first = Word(jdx, 4);
  // A huge value at byte 8 of the first header must not stop Read; the sender still comes back.
  EncodeFixed32(reinterpret_cast<uint8_t*>(h.data()) + first + 8, 0xFFFFFFF0u);
  put(h, jdx, jdt);
  area = OpenArea();
  AreaMessage m;
  EXPECT_TRUE(area->Read(1, &m).ok());
  EXPECT_EQ("From a", m.header.from);
}

}  // namespace
