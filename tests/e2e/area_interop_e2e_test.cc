// Molvex: netmail tracker and router for FidoNet-technology networks.
// JAM areas shared with other FTN software through the real program: an
// area Molvex filled by moving netmail into it is served by Debian's
// jamnntpd, and an area crashmail tossed into is scanned and emptied.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_system.h"
#include "support/jamnntpd.h"
#include "support/log_capture.h"
#include "support/peers.h"
#include "support/temp_dir.h"

namespace {

// True when part occurs anywhere in text; an empty part always matches.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reads every message of a *.MSG directory in scan order. A failed open or rewind gives an empty
// deque, and a record that ReadMsg rejects is popped again, so only readable messages are
// returned.
std::deque<Message> Stored(const std::string& dir) {
  std::deque<Message> out;
  MsgDirBase base;
  if (!base.Set(dir.c_str(), BaseUse::kScan) || !base.Rewind()) return out;
  do {
    out.emplace_back();
    if (!base.ReadMsg(&out.back())) out.pop_back();
  } while (base.Next());
  return out;
}

TEST(AreaInteropEndToEnd, JamnntpdServesAnAreaMolvexMovedNetmailInto) {
  REQUIRE_PEER("jamnntpd");
  TempDir d;
  // The four messages go to netmail/2.msg through 5.msg. Each one's subject, MSGID serial and
  // first body line carry its i, so they can be told apart after the move.
  for (int i = 1; i <= 4; ++i) {
    Message m;
    // INTL, FMPT and MSGID give the full addresses 2:450/2.7 to 2:450/1, which the X-JAM-From and
    // X-JAM-To lines checked below must show.
    SetText(m,
            "\x01INTL 2:450/1 2:450/2\r\x01" "FMPT 7\r\x01MSGID: 2:450/2.7 0000000" +
                std::to_string(i) + "\r\x01PID: Tst 1.0\rHello there " + std::to_string(i) +
                ".\rSecond line.\r",
            MessageOptions());
    m.SetFromName("John Doe");
    m.SetToName("Test Sysop");
    m.SetSubject("Hi " + std::to_string(i));
    m.SetStoredDate("05 Mar 04  09:07:02");
    m.Set(Message::kPvt);
    std::string bytes;
    EncodeMsgFile(m, MessageOptions(), &bytes);
    d.Write("netmail/" + std::to_string(i + 1) + ".msg", bytes);
  }
  // Every message matches the mask and is moved into the JAM area jam/net. CreateMissingBase lets
  // the run make that area.
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:450/1\nCreateMissingBase\n"
          "ScanDir: \"netmail\"\nMask: * * * * * *\nAction: Move \"@jam/net\"\n");
  RunResult run = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, run.status) << run.out;
  // An empty listing shows that every message left the directory.
  EXPECT_EQ("", d.Names("netmail"));

  RunResult client;
  const std::string t = AskJamnntpd(d, d.File("jam/net"),
                                    "GROUP TEST.AREA\r\nARTICLE 1\r\nARTICLE 2\r\nQUIT\r\n",
                                    &client);
  ASSERT_EQ(0, client.status) << client.out << client.err;
  // Four records read as two: its articles are our messages 1 and 3.
  EXPECT_TRUE(Has(t, "211 2 1 2 TEST.AREA")) << t;
  for (int article : {1, 2}) {
    // ours is the i used when the message was written, so the expected subject and MSGID serial
    // are built from it.
    const int ours = JamnntpdRecordOf(article) + 1;
    const std::string a = NntpArticle(t, article);
    ASSERT_FALSE(a.empty()) << t;
    // The stored date "05 Mar 04  09:07:02" must come back as an NNTP date in 2004, and the body
    // must follow the header's blank line with CR line ends turned into CRLF.
    for (const std::string& line :
         {"Subject: Hi " + std::to_string(ours) + "\r\n",
          std::string("Date: Fri, 5 Mar 2004 09:07:02"),
          std::string("X-JAM-From: John Doe <2:450/2.7>\r\n"),
          std::string("X-JAM-To: Test Sysop <2:450/1>\r\n"),
          "X-JAM-MSGID: 2:450/2.7 0000000" + std::to_string(ours) + "\r\n",
          std::string("X-JAM-PID: Tst 1.0\r\n"),
          "\r\n\r\nHello there " + std::to_string(ours) + ".\r\nSecond line."})
      EXPECT_TRUE(Has(a, line)) << line << "\n" << a;
  }
}

// crashmail 1.7 tossed two netmails into a JAM area (its CRCs and its
// header-info password word are wrong, which does not matter to a reader).
TEST(AreaInteropEndToEnd, ScansAJamAreaCrashmailTossedInto) {
  TempDir d;
  // The fixture files are the four JAM files named net, copied from the source tree.
  const std::string fixtures = std::string(MOLVEX_SOURCE_DIR) + "/tests/fixtures/crashmail-jam/";
  // This makes the jam directory, because copy_file does not create missing parents.
  d.Write("jam/.keep", "");
  for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"})
    std::filesystem::copy_file(fixtures + "net" + ext, d.File(std::string("jam/net") + ext));
  // The direction is the reverse of the first test: the JAM area is scanned and its messages are
  // moved into netmail.
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:450/1\nCreateMissingBase\n"
          "ScanDir: \"@jam/net\"\nMask: * * * * * *\nAction: Move \"netmail\"\n");
  RunResult run = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, run.status) << run.out;
  const std::string log = LogText(d.Read("molvex.log"));
  // #1(1) and #1(2) distinguish the two records of the one area in the log.
  EXPECT_TRUE(Has(log, "Move msg @jam/net#1(1) to netmail/\n")) << log;
  EXPECT_TRUE(Has(log, "Move msg @jam/net#1(2) to netmail/\n")) << log;

  // Read back in scan order, crashmail's first message is at index 0 and its reply is at index 1.
  const std::deque<Message> moved = Stored(d.File("netmail"));
  ASSERT_EQ(2u, moved.size());
  EXPECT_STREQ("John Doe", moved[0].fromName);
  EXPECT_STREQ("Test Sysop", moved[0].toName);
  EXPECT_STREQ("Hi", moved[0].subject);
  EXPECT_EQ("2:450/2.7", std::string(moved[0].fromAddr.ToStr().c_str()));
  EXPECT_EQ("2:450/1", std::string(moved[0].toAddr.ToStr().c_str()));
  EXPECT_STREQ("16 Dec 26  19:43:08", moved[0].DateTextToStore());
  EXPECT_EQ("Pvt Snt", moved[0].AttrText());
  // The body holds the text alone: kludge lines such as MSGID are kept apart and read through
  // KludgeText.
  EXPECT_EQ("Hello there.\rSecond line.\r", moved[0].body);
  EXPECT_NE(std::string::npos,
            KludgeText(moved[0], KludgeGroup::kLeading).find("\x01MSGID: 2:450/2.7 22e9cc00\r"));
  EXPECT_STREQ("Jane Roe", moved[1].fromName);
  EXPECT_STREQ("Re: Hi", moved[1].subject);
  EXPECT_EQ("2:450/3", std::string(moved[1].fromAddr.ToStr().c_str()));
  EXPECT_EQ("Second message.\r", moved[1].body);

  // The area is left empty and sound: both headers marked deleted, their
  // index records emptied.
  std::unique_ptr<MessageArea> a;
  // The area is reopened through the factory to check what the move left behind.
  ASSERT_TRUE(OpenMessageArea(platform::HostFileSystem(), AreaKind::kJam, d.File("jam/net"),
                              AreaOptions(), &a).ok());
  EXPECT_EQ(0u, a->HighestNumber());
  EXPECT_TRUE(a->Validate().ok());
}

}  // namespace
