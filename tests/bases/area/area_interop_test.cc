// Molvex: netmail tracker and router for FidoNet-technology networks.
// Areas shared with other FTN software: a JAM area tossed by Debian's
// crashmail, and one of ours served by Debian's jamnntpd.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "platform/file_ops.h"
#include "platform/file_system.h"
#include "support/area_samples.h"
#include "support/jamnntpd.h"
#include "support/peers.h"
#include "support/temp_dir.h"

namespace {

std::unique_ptr<MessageArea> OpenJam(const std::string& path) {
  std::unique_ptr<MessageArea> a;
  AreaStatus s = OpenMessageArea(platform::HostFileSystem(), AreaKind::kJam, path,
                                 AreaOptions(), &a);
  EXPECT_TRUE(s.ok()) << s.ToString();
  return a;
}

// crashmail 1.7 tossed two netmails (crashwrite packets, TZ=UTC) into a
// new JAM area. Its JAM code writes wrong CRCs (index, MSGID) and a
// mangled password word in the header-info block; neither matters here.
TEST(AreaInteropTest, ReadsAJamAreaTossedByCrashmail) {
  TempDir d;
  const std::string fixtures = std::string(MOLVEX_SOURCE_DIR) + "/tests/fixtures/crashmail-jam/";
  for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"})
    std::filesystem::copy_file(fixtures + "net" + ext, d.File(std::string("net") + ext));
  auto a = OpenJam(d.File("net"));
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->Validate().ok());
  ASSERT_EQ(2u, a->HighestNumber());
  AreaMessage m;
  ASSERT_TRUE(a->Read(1, &m).ok());
  EXPECT_EQ("John Doe", m.header.from);
  EXPECT_EQ("Test Sysop", m.header.to);
  EXPECT_EQ("Hi", m.header.subj);
  EXPECT_EQ((AreaAddress{2, 450, 2, 7}), m.header.orig);
  EXPECT_EQ((AreaAddress{2, 450, 1, 0}), m.header.dest);
  EXPECT_EQ(xmsg::kPrivate | xmsg::kSent, m.header.attr);
  EXPECT_EQ((WallClock{2026, 12, 16, 19, 43, 8}), m.header.date_written);
  EXPECT_EQ("16 Dec 26  19:43:08", m.header.ftsc_date);
  EXPECT_EQ("\x01INTL 2:450/1 2:450/2\x01" "FMPT 7\x01MSGID: 2:450/2.7 22e9cc00", m.ctrl);
  EXPECT_EQ("Hello there.\rSecond line.\r", m.text);
  ASSERT_TRUE(a->Read(2, &m).ok());
  EXPECT_EQ("Jane Roe", m.header.from);
  EXPECT_EQ("Re: Hi", m.header.subj);
  EXPECT_EQ((AreaAddress{2, 450, 3, 0}), m.header.orig);
  EXPECT_EQ("Second message.\r", m.text);
  EXPECT_EQ(2u, m.header.umsgid);

  // Our changes fit in with what it wrote.
  ASSERT_TRUE(a->Write(0, Tagged("ours")).ok());
  ASSERT_TRUE(a->Locate(1).ok());
  ASSERT_TRUE(a->Kill(1).ok());
  ASSERT_EQ(2u, a->HighestNumber());
  ASSERT_TRUE(a->Read(2, &m).ok());
  EXPECT_EQ("From ours", m.header.from);
  EXPECT_EQ(3u, m.header.umsgid);
}

// The same toss run here.
TEST(AreaInteropTest, CrashmailTossesIntoAJamAreaWeRead) {
  REQUIRE_PEER("crashmail");
  TempDir d;
  for (const char* sub : {"in", "out", "tmp", "jam", "bad"})
    std::filesystem::create_directory(d.File(sub));
  d.Write("text.txt", "Hello there.\nSecond line.\n");
  const std::string dir = d.path();
  d.Write("cm.prefs", "SYSOP \"Test Sysop\"\n"
                      "LOGFILE \"" + dir + "/cm.log\"\n"
                      "DUPEFILE \"" + dir + "/dupes\" 200\n"
                      "DEFAULTZONE 2\n"
                      "INBOUND \"" + dir + "/in\"\n"
                      "OUTBOUND \"" + dir + "/out\"\n"
                      "TEMPDIR \"" + dir + "/tmp\"\n"
                      "CREATEPKTDIR \"" + dir + "/tmp\"\n"
                      "PACKETDIR \"" + dir + "/out\"\n"
                      "AKA 2:450/1\n"
                      "NODE 2:450/2.0 \"\" \"\"\n"
                      "NETMAIL \"NETMAIL\" 2:450/1 JAM \"" + dir + "/jam/net\"\n"
                      "AREA \"BAD\" 2:450/1 MSG \"" + dir + "/bad\"\n");
  RunResult w = RunIn(dir, Peer("crashwrite"),
                      "DIR in FROMNAME 'John Doe' FROMADDR 2:450/2.7 TONAME 'Test Sysop' "
                      "TOADDR 2:450/1 SUBJECT Hi TEXT text.txt PKTFROMADDR 2:450/2 "
                      "PKTTOADDR 2:450/1");
  ASSERT_EQ(0, w.status) << w.out << w.err;
  RunResult t = RunIn(dir, Peer("crashmail"), "SETTINGS cm.prefs TOSS");
  ASSERT_TRUE(d.Exists("jam/net.jhr")) << t.out << t.err;
  auto a = OpenJam(d.File("jam/net"));
  ASSERT_TRUE(a);
  ASSERT_EQ(1u, a->HighestNumber());
  AreaMessage m;
  ASSERT_TRUE(a->Read(1, &m).ok());
  EXPECT_EQ("John Doe", m.header.from);
  EXPECT_EQ((AreaAddress{2, 450, 2, 7}), m.header.orig);
  EXPECT_EQ((AreaAddress{2, 450, 1, 0}), m.header.dest);
  EXPECT_EQ("Hello there.\rSecond line.\r", m.text);
  EXPECT_NE(std::string::npos, m.ctrl.find("\x01MSGID: 2:450/2.7 "));
}

// jamnntpd serves an area we wrote. It sees only every second index
// record (JamnntpdRecordOf); the test maps numbers accordingly.
TEST(AreaInteropTest, JamnntpdServesAnAreaWeWrote) {
  REQUIRE_PEER("jamnntpd");
  TempDir d;
  const std::string area = d.File("net");
  {
    std::unique_ptr<MessageArea> a;
    AreaOptions o;
    o.create = true;
    ASSERT_TRUE(OpenMessageArea(platform::HostFileSystem(), AreaKind::kJam, area, o, &a).ok());
    for (int i = 1; i <= 6; ++i) {
      AreaMessage m = WorkedExample();
      m.header.subj = "Hi " + std::to_string(i);
      m.ctrl = "\x01MSGID: 2:450/2.7 2244" + std::to_string(i) + "\x01PID: Tst 1.0";
      m.text = "Hello there " + std::to_string(i) + ".\rSecond line.\r";
      ASSERT_TRUE(a->Write(0, m).ok());
    }
    // Our message 5 is index record 4, jamnntpd's article 3.
    ASSERT_TRUE(a->Locate(5).ok());
    ASSERT_TRUE(a->Kill(5).ok());
  }
  RunResult r;
  const std::string t = AskJamnntpd(
      d, area, "GROUP TEST.AREA\r\nARTICLE 1\r\nARTICLE 2\r\nARTICLE 3\r\nQUIT\r\n", &r);
  ASSERT_EQ(0, r.status) << r.out << r.err;
  // Six records of 8 bytes read as three of 16.
  EXPECT_NE(std::string::npos, t.find("211 3 1 3 TEST.AREA")) << t;

  const std::string first = NntpArticle(t, 1);
  ASSERT_FALSE(first.empty()) << t;
  for (const char* line : {"Subject: Hi 1\r\n", "Date: Fri, 5 Mar 2004 09:07:02",
                           "X-JAM-From: John Doe <2:450/2.7>\r\n",
                           "X-JAM-To: Test Sysop <2:450/1>\r\n",
                           "X-JAM-MSGID: 2:450/2.7 22441\r\n", "X-JAM-PID: Tst 1.0\r\n",
                           "\r\n\r\nHello there 1.\r\nSecond line."})
    EXPECT_NE(std::string::npos, first.find(line)) << line << "\n" << first;
  const std::string second = NntpArticle(t, 2);
  EXPECT_NE(std::string::npos, second.find("Subject: Hi 3\r\n")) << t;
  EXPECT_NE(std::string::npos, second.find("Hello there 3.\r\n")) << t;
  // The deleted one is gone for it too: its index record is empty.
  EXPECT_TRUE(NntpArticle(t, 3).empty()) << t;
  EXPECT_NE(std::string::npos, t.find("\r\n503 ")) << t;
}

}  // namespace
