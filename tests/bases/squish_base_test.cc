// Molvex: netmail tracker and router for FidoNet-technology networks.
// SQUISH over Squish and JAM areas in memory: the walk by number, the
// conversion both ways, the log lines, and what another program's lock or
// change does to reads and changes.
#include "bases/squish_base.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "bases/deferred_removals.h"
#include "core/coding.h"
#include "core/own_addresses.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"
#include "support/area_samples.h"
#include "support/log_capture.h"

namespace {

// Directory syncs that fail on demand.
class SyncFaultFileSystem : public platform::MemoryFileSystem {
 public:
  int SyncDirectory(const std::string& dir) override {
    if (syncError) return syncError;
    return MemoryFileSystem::SyncDirectory(dir);
  }
  int syncError = 0;
};

std::string Kludges(const Message& m) {
  std::string out;
  for (const Kludge& k : m.kludges) {
    if (k.Cleared()) continue;
    out += k.NameText() ? k.NameText() : "";
    if (k.ValueText()) out += std::string(" ") + k.ValueText();
    out += '|';
  }
  return out;
}

class SquishBaseTest : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    fs.AddDirectory("/mail");
    own.SetMain(FtnAddress::FromText("2:5020/1"));
    opts.fs = &fs;
    opts.message = &mopts;
  }
  char prefix() const { return GetParam(); }
  AreaKind kind() const { return prefix() == '$' ? AreaKind::kSquish : AreaKind::kJam; }
  const char* mainFile() const { return prefix() == '$' ? ".sqd" : ".jhr"; }
  std::string Name(const std::string& path = "/mail/net") const {
    return std::string(1, prefix()) + path;
  }

  std::unique_ptr<MessageArea> Area(const std::string& path = "/mail/net") {
    std::unique_ptr<MessageArea> a;
    AreaOptions o;
    o.create = true;
    AreaStatus s = OpenMessageArea(fs, kind(), path, o, &a);
    EXPECT_TRUE(s.ok()) << s.ToString();
    return a;
  }
  /// An area holding messages tagged with the letters.
  void Fill(const std::string& tags, const std::string& path = "/mail/net") {
    auto a = Area(path);
    for (char t : tags) ASSERT_TRUE(a->Write(0, Tagged(std::string(1, t))).ok());
  }
  /// The first message of /mail/net made unreadable: its frame claims
  /// more than it holds (Squish), its text is cut (JAM).
  void DamageFirstMessage() {
    if (prefix() == '$') {
      std::string sqd = fs.Content("/mail/net.sqd");
      const std::string sqi = fs.Content("/mail/net.sqi");
      sqd[DecodeFixed32(reinterpret_cast<const uint8_t*>(sqi.data())) + 16 + 3] = 0x7f;
      fs.AddFile("/mail/net.sqd", sqd);
    } else {
      const std::string jdt = fs.Content("/mail/net.jdt");
      fs.AddFile("/mail/net.jdt", jdt.substr(0, jdt.size() - 10));
    }
  }
  std::unique_ptr<SQUISH> Base(const std::string& name) {
    auto b = std::make_unique<SQUISH>(prefix(), opts);
    EXPECT_TRUE(b->Set(name.c_str(), BaseUse::kScan)) << name;
    EXPECT_EQ(1, b->Open());
    return b;
  }
  /// The senders of messages 1..highest as the kit reads them.
  std::string Froms(const std::string& path = "/mail/net") {
    auto a = Area(path);
    std::string out;
    for (uint32_t n = 1; n <= a->HighestNumber(); ++n) {
      AreaMessage m;
      if (a->Read(n, &m).ok()) out += (out.empty() ? "" : " ") + m.header.from;
    }
    return out;
  }
  AreaMessage Stored(uint32_t n, const std::string& path = "/mail/net") {
    AreaMessage m;
    EXPECT_TRUE(Area(path)->Read(n, &m).ok());
    return m;
  }

  SyncFaultFileSystem fs;
  OwnAddresses own;
  MessageOptions mopts;
  BaseOptions opts;
};

INSTANTIATE_TEST_SUITE_P(Kinds, SquishBaseTest, ::testing::Values('$', '@'),
                         [](const auto& info) {
                           return std::string(info.param == '$' ? "Squish" : "Jam");
                         });

TEST_P(SquishBaseTest, EmptyAreaRewindsToNothing) {
  Fill("");
  auto b = Base(Name());
  LogCapture log(5);
  EXPECT_FALSE(b->Rewind());
  EXPECT_FALSE(b->Next());
  EXPECT_EQ("-------- Rewind base --------\nBase name: " + Name() +
                "\nHigh message number: 0\n(1) SQUISH.Next: MsgNum == 0 tMsgNum == 0\n",
            log.Text());
}

TEST_P(SquishBaseTest, WalksEveryNumberAndNamesIt) {
  Fill("abc");
  auto b = Base(Name());
  Message m;
  ASSERT_TRUE(b->Rewind());
  std::vector<std::string> names, froms;
  do {
    names.push_back(b->MsgName());
    ASSERT_TRUE(b->ReadMsg(&m));
    froms.push_back(m.fromName);
  } while (b->Next());
  EXPECT_EQ((std::vector<std::string>{Name() + "#1(1)", Name() + "#2(2)", Name() + "#3(3)"}),
            names);
  EXPECT_EQ((std::vector<std::string>{"From a", "From b", "From c"}), froms);
  // It stays at the end, even when a message arrives, until rewound.
  Fill("d");
  EXPECT_FALSE(b->Next());
  ASSERT_TRUE(b->Rewind());
  EXPECT_EQ(Name() + "#1(1)", b->MsgName());
  EXPECT_EQ(Name(), b->BaseName());
  EXPECT_EQ(nullptr, b->GetRaw());
  EXPECT_FALSE(b->PutRaw(RawMessage{"x"}));
  EXPECT_TRUE(b->Renumber());
  EXPECT_TRUE(b->CanRead().ok());
  EXPECT_TRUE(b->CanWrite().ok());
  EXPECT_TRUE(b->Close());
  EXPECT_FALSE(b->Next());
  EXPECT_FALSE(b->ReadMsg(&m));
  EXPECT_EQ(ReadError::kMissing, b->LastReadError());
}

TEST_P(SquishBaseTest, DeleteThenNextReadsTheMessageNowAtThatNumber) {
  Fill("abcd");
  auto b = Base(Name());
  Message m;
  ASSERT_TRUE(b->Rewind());
  ASSERT_TRUE(b->Next());  // b
  ASSERT_TRUE(b->ReadMsg(&m));
  ASSERT_TRUE(b->DeleteMsg());
  // Deleting it again, or rewriting it, must not touch the message that
  // took its number.
  EXPECT_TRUE(b->DeleteMsg());
  EXPECT_FALSE(b->RewriteMsg(&m));
  EXPECT_EQ(0, b->LastWriteError());
  EXPECT_EQ("From a From c From d", Froms());
  ASSERT_TRUE(b->Next());
  EXPECT_EQ(Name() + "#2(3)", b->MsgName());
  ASSERT_TRUE(b->ReadMsg(&m));
  EXPECT_STREQ("From c", m.fromName);
  // Two deletions in a row, the last message included.
  ASSERT_TRUE(b->DeleteMsg());
  ASSERT_TRUE(b->Next());
  ASSERT_TRUE(b->ReadMsg(&m));
  EXPECT_STREQ("From d", m.fromName);
  ASSERT_TRUE(b->DeleteMsg());
  EXPECT_FALSE(b->Next());
  EXPECT_EQ("From a", Froms());
}

// A JAM writer that marks a header deleted without touching anything else
// leaves a number that names no message: the walk passes it silently.
TEST(SquishBaseGapTest, NumbersWithoutAMessageAreSkipped) {
  platform::MemoryFileSystem fs;
  fs.AddDirectory("/mail");
  {
    std::unique_ptr<MessageArea> a;
    AreaOptions o;
    o.create = true;
    ASSERT_TRUE(OpenMessageArea(fs, AreaKind::kJam, "/mail/net", o, &a).ok());
    for (const char* t : {"a", "b", "c"}) ASSERT_TRUE(a->Write(0, Tagged(t)).ok());
  }
  BaseOptions opts;
  opts.fs = &fs;
  SQUISH b('@', opts);
  ASSERT_TRUE(b.Set("@/mail/net", BaseUse::kScan));
  ASSERT_EQ(1, b.Open());
  ASSERT_TRUE(b.Rewind());
  // Message 2's header: the index record points at it; Attribute at +52.
  const std::string jdx = fs.Content("/mail/net.jdx");
  const uint32_t hdr = DecodeFixed32(reinterpret_cast<const uint8_t*>(jdx.data()) + 8 + 4);
  std::unique_ptr<platform::File> f;
  ASSERT_EQ(0, fs.Open("/mail/net.jhr", platform::OpenMode::kReadWrite, &f));
  uint8_t attr[4];
  size_t got = 0;
  ASSERT_EQ(0, f->ReadAt(hdr + 52, attr, 4, &got));
  attr[3] |= 0x80;
  ASSERT_EQ(0, f->WriteAt(hdr + 52, attr, 4));
  Message m;
  // The walk looked at message 2 before the mark; reading it finds the
  // change, which ends the walk as any change under a scan does.
  ASSERT_TRUE(b.Next());
  EXPECT_EQ(2u, b.currentNumber());
  EXPECT_FALSE(b.ReadMsg(&m));
  EXPECT_EQ(ReadError::kMissing, b.LastReadError());
  // The next walk passes over it silently.
  ASSERT_TRUE(b.Rewind());
  LogCapture log(5);
  ASSERT_TRUE(b.Next());
  EXPECT_EQ(3u, b.currentNumber());
  ASSERT_TRUE(b.ReadMsg(&m));
  EXPECT_STREQ("From c", m.fromName);
  EXPECT_NE(std::string::npos, log.Text().find("(W) SQUISH.Next: MsgNum == 2 tMsgNum == 2\n"
                                               "(W) SQUISH.Next: MsgNum == 3 tMsgNum == 2\n"))
      << log.Text();
}

TEST_P(SquishBaseTest, AWindowsPathNamesTheArea) {
  fs.AddDirectory("C:/MAIL/AREA");
  Fill("a", "C:/MAIL/AREA/NET");
  const std::string name = std::string(1, prefix()) + "C:\\MAIL\\AREA\\NET";
  auto b = Base(name);
  EXPECT_EQ("C:/MAIL/AREA/NET", b->areaPath());
  EXPECT_EQ(name, b->BaseName());
  Message m;
  ASSERT_TRUE(b->Rewind());
  ASSERT_TRUE(b->ReadMsg(&m));
  EXPECT_STREQ("From a", m.fromName);
}

TEST_P(SquishBaseTest, SetRefusesWhatIsNoArea) {
  LogCapture log(5);
  SQUISH b(prefix(), opts);
  const struct {
    std::string name;
    const char* line;  // null: no line
  } rows[] = {
      {"/mail/net", nullptr},
      {"#/mail/net", nullptr},
      {Name(""), "SQUISH.Set: Unable to open message base '%s', code: 6, errno: 0\n"},
      {Name("/mail/"), "SQUISH.Set: Unable to open message base '%s', code: 6, errno: 0\n"},
      {Name("/mail/none"), "SQUISH.Set: Unable to open message base '%s', code: 5, errno: 2\n"},
  };
  for (const auto& r : rows) {
    std::string before = log.Text();
    EXPECT_FALSE(b.Set(r.name.c_str(), BaseUse::kScan)) << r.name;
    std::string line;
    if (r.line) {
      char buf[200];
      snprintf(buf, sizeof buf, r.line, r.name.c_str());
      line = buf;
    }
    EXPECT_EQ(line, log.Text().substr(before.size())) << r.name;
  }
  // Damaged files are refused too.
  fs.AddFile(std::string("/mail/bad") + mainFile(), "not an area");
  EXPECT_FALSE(b.Set(Name("/mail/bad").c_str(), BaseUse::kScan));
  EXPECT_EQ("", b.BaseName());
}

TEST_P(SquishBaseTest, CreateMissingBaseMakesTheAreaAndItsDirectories) {
  opts.createMissingBase = true;
  DeferredRemovals removals(fs);
  opts.removals = &removals;
  SQUISH b(prefix(), opts);
  ASSERT_TRUE(b.Set(Name("/mail/new/deep/net").c_str(), BaseUse::kStore));
  EXPECT_TRUE(fs.Exists(std::string("/mail/new/deep/net") + mainFile()));
  // The new files' names are made durable with the first copy stored.
  ASSERT_EQ(1, b.Open());
  Message m;
  SetText(m, "Hi\r", mopts);
  ASSERT_TRUE(b.WriteNewMsg(&m));
  EXPECT_EQ(0, b.Sync());
  EXPECT_TRUE(fs.DirectorySyncs().empty());
  EXPECT_EQ(0, removals.SyncDirectories());
  EXPECT_EQ((std::vector<std::string>{"/mail/new/deep"}), fs.DirectorySyncs());
  EXPECT_EQ(0, b.Sync());  // once is enough
  EXPECT_EQ(0, removals.SyncDirectories());
  EXPECT_EQ(1u, fs.DirectorySyncs().size());

  // Without deferred removals the sync is done at once; an area that
  // existed needs none.
  opts.removals = nullptr;
  SQUISH c(prefix(), opts);
  ASSERT_TRUE(c.Set(Name("/mail/other").c_str(), BaseUse::kStore));
  ASSERT_EQ(1, c.Open());
  ASSERT_TRUE(c.WriteNewMsg(&m));
  fs.syncError = EIO;
  EXPECT_EQ(EIO, c.Sync());
  fs.syncError = 0;
  EXPECT_EQ(0, c.Sync());
  EXPECT_EQ("/mail", fs.DirectorySyncs().back());
  SQUISH d(prefix(), opts);
  ASSERT_TRUE(d.Set(Name("/mail/other").c_str(), BaseUse::kStore));
  const size_t syncs = fs.DirectorySyncs().size();
  EXPECT_EQ(0, d.Sync());
  EXPECT_EQ(syncs, fs.DirectorySyncs().size());
}

TEST_P(SquishBaseTest, OpenFailsWhenTheAreaWentAway) {
  Fill("a");
  SQUISH b(prefix(), opts);
  ASSERT_TRUE(b.Set(Name().c_str(), BaseUse::kScan));
  ASSERT_EQ(0, fs.Remove(std::string("/mail/net") + mainFile()));
  LogCapture log(0);
  EXPECT_EQ(0, b.Open());
  EXPECT_EQ("SQUISH.Open: Unable to open message base '" + Name() +
                "', code: 5, errno: 2\n",
            log.Text());
  EXPECT_FALSE(b.Rewind());
}

TEST_P(SquishBaseTest, ReadsTheWorkedExample) {
  ASSERT_TRUE(Area()->Write(0, WorkedExample()).ok());
  auto b = Base(Name());
  Message m;
  ASSERT_TRUE(b->Rewind());
  LogCapture log(5);
  ASSERT_TRUE(b->ReadMsg(&m));
  EXPECT_STREQ("John Doe", m.fromName);
  EXPECT_STREQ("Test Sysop", m.toName);
  EXPECT_STREQ("Hi", m.subject);
  EXPECT_EQ("2:450/2.7", std::string(m.fromAddr.ToStr().c_str()));
  EXPECT_EQ("2:450/1", std::string(m.toAddr.ToStr().c_str()));
  EXPECT_EQ("Pvt K/S Loc", m.AttrText());
  EXPECT_EQ(DateFromText("05 Mar 04  09:07:02"), m.date);
  EXPECT_STREQ("05 Mar 04  09:07:02", m.DateTextToStore());
  EXPECT_EQ("Hello there.\rSecond line.\r", m.body);
  EXPECT_FALSE(m.empty());
  // INTL and FMPT stay among the control lines (JAM keeps neither and
  // makes them again from its addresses).
  const std::string k = Kludges(m);
  for (const char* line : {"\x01INTL 2:450/1 2:450/2|", "\x01" "FMPT 7|",
                           "\x01MSGID: 2:450/2.7 22446b00|", "\x01PID: Tst 1.0|"})
    EXPECT_NE(std::string::npos, k.find(line)) << line << " in " << k;
  const std::string t = log.Text();
  for (const char* line :
       {"MSGAPI::ReadMsg CHP == 520001\n", "MSGAPI::ReadMsg BodyLen == 26\n",
        "MSGAPI::ReadMsg Body == Hello there.\rSecond line.\r\n",
        "MSGAPI::ReadMsg FromAddr == 2:450/2.7\n", "MSGAPI::ReadMsg ToAddr   == 2:450/1\n",
        "MSGAPI::ReadMsg CHP == 520008\n"})
    EXPECT_NE(std::string::npos, t.find(line)) << line << " in " << t;
}

// What a stored message looks like, message by message: the text gets a
// final CR when it lacks a line end, an empty text is one blank, and the
// lines after the body follow it.
TEST_P(SquishBaseTest, WritesTheTextAsAreasKeepIt) {
  Fill("");
  const std::string via = "\x01Via 2:450/1 @20240102.030405.UTC Molvex";
  const struct {
    std::string body;     // as the message holds it
    std::string trailer;  // a line after the body, or none
    std::string squish;   // the stored text
    std::string jam;      // what the kit reads back from JAM
    bool tailLogged;
  } rows[] = {
      {"One\rTwo", "", "One\rTwo\r", "One\rTwo\r", true},
      {"One\rTwo\r", "", "One\rTwo\r", "One\rTwo\r", false},
      {"One\n", "", "One\n", "One\n\r", false},
      {"", "", " ", " \r", false},
      {"Body", via, "Body\r" + via + "\r", "Body\r" + via + "\r", false},
      {"", via, via + "\r", via + "\r", false},
  };
  auto b = Base(Name());
  uint32_t n = 0;
  for (const auto& r : rows) {
    Message m;
    m.fromAddr = FtnAddress::FromText("2:450/2");
    m.toAddr = FtnAddress::FromText("2:450/1");
    m.body = r.body;
    m.Set(Message::kEmpty, r.body.empty());
    if (!r.trailer.empty()) m.NewKludge()->SetLine(r.trailer);
    LogCapture log(5);
    ASSERT_TRUE(b->WriteNewMsg(&m)) << r.body;
    EXPECT_EQ(r.tailLogged, log.Text().find("MSGAPI::WriteOneMsg: last char == '111'(o) \n"
                                            "MSGAPI::WriteOneMsg: Add tail newline. \n") !=
                                std::string::npos)
        << log.Text();
    EXPECT_EQ(prefix() == '$' ? r.squish : r.jam, Stored(++n).text) << r.body;
  }
}

// The control lines are the leading kludges, ^A-separated without CR; the
// header takes names, addresses, date and attributes.
TEST_P(SquishBaseTest, WritesTheHeaderAndControlLines) {
  Fill("");
  Message m;
  SetText(m, "\x01MSGID: 2:450/2.7 1234abcd\r\x01" "CHRS: CP866 2\rHello\r", mopts);
  m.fromAddr = FtnAddress(2, 450, 2, 7);
  m.toAddr = FtnAddress(3, 100, 1, 0);
  m.SetFromName("John Doe");
  m.SetToName("Test Sysop");
  m.SetSubject("Subject");
  m.SetStoredDate("05 Mar 04  09:07:03");
  m.Set(Message::kPvt);
  m.Set(Message::kScn);
  m.Set(Message::kLok);
  m.replyTo = 77;
  auto b = Base(Name());
  ASSERT_TRUE(b->WriteNewMsg(&m));
  const AreaMessage s = Stored(1);
  EXPECT_EQ("John Doe", s.header.from);
  EXPECT_EQ("Test Sysop", s.header.to);
  EXPECT_EQ("Subject", s.header.subj);
  EXPECT_EQ((AreaAddress{2, 450, 2, 7}), s.header.orig);
  EXPECT_EQ((AreaAddress{3, 100, 1, 0}), s.header.dest);
  EXPECT_EQ(77u, s.header.replyto);
  EXPECT_EQ((WallClock{2004, 3, 5, 9, 7, prefix() == '$' ? 2 : 3}), s.header.date_written);
  EXPECT_EQ(xmsg::kPrivate | xmsg::kLocked | (prefix() == '$' ? xmsg::kScanned : 0),
            s.header.attr & ~xmsg::kUid);
  if (prefix() == '$') {
    EXPECT_EQ("05 Mar 04  09:07:03", s.header.ftsc_date);
    // Between zones the kludge update adds INTL, and FMPT for the point.
    EXPECT_EQ("\x01MSGID: 2:450/2.7 1234abcd\x01" "CHRS: CP866 2\x01INTL 3:100/1 2:450/2"
              "\x01" "FMPT 7\x01" "FLAGS LOK",
              s.ctrl);
  }
  // Read back, nothing is lost: the odd second comes from the date text.
  ASSERT_TRUE(b->Rewind());
  Message r;
  ASSERT_TRUE(b->ReadMsg(&r));
  EXPECT_EQ(m.date, r.date);
  EXPECT_STREQ("05 Mar 04  09:07:03", r.DateTextToStore());
  // JAM has no bit for "scanned".
  EXPECT_EQ(prefix() == '$' ? "Pvt Scn Lok" : "Pvt Lok", r.AttrText());
  EXPECT_EQ(77u, r.replyTo);
  EXPECT_EQ("3:100/1", std::string(r.toAddr.ToStr().c_str()));
  EXPECT_EQ("Hello\r", r.body);
}

TEST_P(SquishBaseTest, UseOwnZoneFillsZoneZero) {
  Fill("");
  own.AddAka(FtnAddress::FromText("3:450/99"), FtnAddress::FromText("*:450/*"));
  mopts.own = &own;
  AreaMessage stored = Tagged("z");
  stored.ctrl.clear();
  stored.header.orig = {0, 450, 1, 0};
  stored.header.dest = {0, 5020, 2, 0};
  ASSERT_TRUE(Area()->Write(0, stored).ok());
  stored.header.dest = {0, 0, 0, 0};  // echomail: to nobody in particular
  ASSERT_TRUE(Area()->Write(0, stored).ok());
  const struct {
    bool useOwnZone;
    uint32_t number;
    const char* from;
    const char* to;
  } rows[] = {
      {true, 1, "3:450/1", "2:5020/2"},
      {false, 1, "0:450/1", "0:5020/2"},
      {true, 2, "3:450/1", "3:450/99"},
      {false, 2, "0:450/1", "3:450/99"},
  };
  for (const auto& r : rows) {
    mopts.useOwnZone = r.useOwnZone;
    auto b = Base(Name());
    ASSERT_TRUE(b->Rewind());
    if (r.number == 2) {
      ASSERT_TRUE(b->Next());
    }
    Message m;
    ASSERT_TRUE(b->ReadMsg(&m));
    EXPECT_EQ(r.from, std::string(m.fromAddr.ToStr().c_str())) << r.useOwnZone << r.number;
    EXPECT_EQ(r.to, std::string(m.toAddr.ToStr().c_str())) << r.useOwnZone << r.number;
  }
}

TEST_P(SquishBaseTest, AMessageOfALockedAreaIsNotRead) {
  Fill("ab");
  auto b = Base(Name());
  ASSERT_TRUE(b->Rewind());
  fs.HoldLock(std::string("/mail/net") + mainFile());
  Message m;
  LogCapture log(5);
  EXPECT_FALSE(b->ReadMsg(&m));
  EXPECT_EQ(ReadError::kLocked, b->LastReadError());
  EXPECT_NE(std::string::npos, log.Text().find("MSGAPI:MsgOpenMsg: Unable to open message '" +
                                               Name() + "#1(1)', code: 9, errno: 11\n"))
      << log.Text();
  // Nor can it be changed.
  EXPECT_FALSE(b->DeleteMsg());
  EXPECT_EQ(0, b->LastWriteError());
  EXPECT_FALSE(b->WriteNewMsg(&m));
  EXPECT_EQ(0, b->LastWriteError());
}

TEST_P(SquishBaseTest, ADamagedOrVanishedMessageTellsTheScanWhy) {
  Fill("ab");
  auto b = Base(Name());
  ASSERT_TRUE(b->Rewind());
  // Another program deletes both: the number names nothing now.
  {
    auto other = Area();
    ASSERT_TRUE(other->Locate(1).ok());
    ASSERT_TRUE(other->Kill(1).ok());
    ASSERT_TRUE(other->Locate(1).ok());
    ASSERT_TRUE(other->Kill(1).ok());
  }
  Message m;
  EXPECT_FALSE(b->ReadMsg(&m));
  EXPECT_EQ(ReadError::kMissing, b->LastReadError());

  // A message whose stored form is cut (JAM), or whose frame claims more
  // than it holds (Squish): damaged.
  Fill("c");
  DamageFirstMessage();
  ASSERT_TRUE(b->Close());
  ASSERT_EQ(1, b->Open());
  ASSERT_TRUE(b->Rewind());
  EXPECT_FALSE(b->ReadMsg(&m));
  EXPECT_EQ(ReadError::kDamaged, b->LastReadError());
}

// Changes by number go in only to the message as it was read: another
// program's change to other messages does not stop them, a change to this
// one or a renumbering does.
TEST_P(SquishBaseTest, ChangesMadeElsewhereSinceTheReadAreRespected) {
  const struct {
    const char* what;
    void (*change)(MessageArea* other);
    bool goesIn;
    const char* after;  // senders once our delete was tried
  } rows[] = {
      {"a message added", [](MessageArea* a) { ASSERT_TRUE(a->Write(0, Tagged("x")).ok()); },
       true, "From a From c From x"},
      {"a later message deleted",
       [](MessageArea* a) {
         ASSERT_TRUE(a->Locate(3).ok());
         ASSERT_TRUE(a->Kill(3).ok());
       },
       true, "From a"},
      {"an earlier message deleted",
       [](MessageArea* a) {
         ASSERT_TRUE(a->Locate(1).ok());
         ASSERT_TRUE(a->Kill(1).ok());
       },
       false, "From b From c"},
      {"this message rewritten",
       [](MessageArea* a) {
         ASSERT_TRUE(a->Locate(2).ok());
         ASSERT_TRUE(a->Write(2, Tagged("B")).ok());
       },
       false, "From a From B From c"},
  };
  for (const auto& r : rows) {
    fs.Remove(std::string("/mail/net") + mainFile());
    for (const char* ext : {".sqi", ".jdt", ".jdx", ".jlr"})
      fs.Remove(std::string("/mail/net") + ext);
    Fill("abc");
    auto b = Base(Name());
    Message m;
    ASSERT_TRUE(b->Rewind());
    ASSERT_TRUE(b->Next());
    ASSERT_TRUE(b->ReadMsg(&m));
    r.change(Area().get());
    EXPECT_EQ(r.goesIn, b->DeleteMsg()) << r.what;
    EXPECT_EQ(0, b->LastWriteError()) << r.what;
    EXPECT_EQ(r.after, Froms()) << r.what;
  }
  // The same for a rewrite, after our own addition to the area.
  Fill("");
  auto b = Base(Name());
  Message m;
  ASSERT_TRUE(b->Rewind());
  ASSERT_TRUE(b->ReadMsg(&m));
  ASSERT_TRUE(Area()->Write(0, Tagged("y")).ok());
  ASSERT_TRUE(b->WriteNewMsg(&m));
  m.SetFromName("Changed");
  ASSERT_TRUE(b->RewriteMsg(&m));
  {
    auto other = Area();
    ASSERT_TRUE(other->Locate(1).ok());
    ASSERT_TRUE(other->Write(1, Tagged("z")).ok());
  }
  // Our rewrite is what is stored now; another program changed it since.
  m.SetFromName("Again");
  LogCapture log(5);
  EXPECT_FALSE(b->RewriteMsg(&m));
  EXPECT_NE(std::string::npos,
            log.Text().find("SQUISH.WriteOneMsg: Unable to write message '" + Name() +
                            "#1(1)', code: 13, errno: 0\n"))
      << log.Text();
  EXPECT_EQ("From z", Stored(1).header.from);
}

// A scan reads the stored header first and the rest only when it needs
// it: the header alone names the sender, recipient and subject as ReadMsg
// does; the addresses and flags found from the control information and
// the text's leading control lines are those ReadMsg gives, unless such a
// line lies after body text, where the base declines; and with the rest
// the message is the one ReadMsg gives.
TEST_P(SquishBaseTest, ReadingInTwoStepsGivesWhatReadMsgGives) {
  own.AddAka(FtnAddress::FromText("3:450/99"), FtnAddress::FromText("*:450/*"));
  mopts.own = &own;
  mopts.useOwnZone = true;
  ASSERT_TRUE(Area()->Write(0, WorkedExample()).ok());
  AreaMessage echo = Tagged("e", 3000);  // longer than one read ahead
  echo.header.orig = {0, 450, 1, 0};
  echo.header.dest = {0, 0, 0, 0};
  echo.ctrl = "AREA:TEST\x01" "FLAGS DIR\x01MSGID: 2:450/1 1";
  echo.text += " * Origin: Echo (2:450/7.3)\r";
  ASSERT_TRUE(Area()->Write(0, echo).ok());
  // The text's own control lines: before the body they are the leading
  // lines; after body text only the whole split applies them.
  AreaMessage early = Tagged("s"), late = Tagged("l");
  early.text = "\x01TOPT 9\rSEEN-BY: 450/1\r\x01INTL 1:2/3 2:450/2\rbody\r\x01Via x\r";
  late.text = "body\r\x01TOPT 9\r";
  ASSERT_TRUE(Area()->Write(0, early).ok());
  ASSERT_TRUE(Area()->Write(0, late).ok());
  auto b = Base(Name());
  ASSERT_TRUE(b->Rewind());
  int read = 0, addressed = 0;
  do {
    Message whole, head, twoSteps;
    ASSERT_TRUE(b->ReadMsg(&whole));
    ASSERT_TRUE(b->ReadHeader(&head));
    EXPECT_STREQ(whole.fromName, head.fromName);
    EXPECT_STREQ(whole.toName, head.toName);
    EXPECT_STREQ(whole.subject, head.subject);
    HeaderFields fields;
    ASSERT_TRUE(b->ReadHeaderFields(&twoSteps, &fields));
    if (b->ReadHeaderAddresses(&twoSteps, &fields)) {
      ++addressed;
      EXPECT_EQ(std::string(whole.fromAddr.ToStr().c_str()),
                std::string(fields.fromAddr.ToStr().c_str()));
      EXPECT_EQ(std::string(whole.toAddr.ToStr().c_str()),
                std::string(fields.toAddr.ToStr().c_str()));
      EXPECT_EQ(whole.flags, fields.flags);
    }
    ASSERT_TRUE(b->ReadRest(&twoSteps));
    EXPECT_STREQ(whole.fromName, twoSteps.fromName);
    EXPECT_STREQ(whole.toName, twoSteps.toName);
    EXPECT_STREQ(whole.subject, twoSteps.subject);
    EXPECT_EQ(std::string(whole.fromAddr.ToStr().c_str()),
              std::string(twoSteps.fromAddr.ToStr().c_str()));
    EXPECT_EQ(std::string(whole.toAddr.ToStr().c_str()),
              std::string(twoSteps.toAddr.ToStr().c_str()));
    EXPECT_EQ(whole.AttrText(), twoSteps.AttrText());
    EXPECT_EQ(whole.date, twoSteps.date);
    EXPECT_EQ(whole.body, twoSteps.body);
    EXPECT_EQ(Kludges(whole), Kludges(twoSteps));
    // The rest is there once per header.
    EXPECT_FALSE(b->ReadRest(&twoSteps));
    EXPECT_EQ(ReadError::kMissing, b->LastReadError());
    ++read;
  } while (b->Next());
  EXPECT_EQ(4, read);
  // All but the TOPT after body text; a JAM area keeps the text's
  // control lines as subfields, which come before the text.
  EXPECT_EQ(prefix() == '$' ? 3 : 4, addressed);
}

// The header alone is refused for every reason the whole message is,
// damage to the text included, so a scan never passes over a message it
// would have set aside. A held lock is the exception: the header alone
// only serves to pass a message over, so it still reads, and the rest is
// what the lock keeps back.
TEST_P(SquishBaseTest, TheHeaderAloneFailsAsTheWholeMessageDoes) {
  enum Spoil { kDeletedElsewhere, kTextDamaged, kLocked };  // a held lock stays
  const struct {
    Spoil spoil;
    ReadError error;
    bool headerReads;
  } rows[] = {
      {kDeletedElsewhere, ReadError::kMissing, false},
      {kTextDamaged, ReadError::kDamaged, false},
      {kLocked, ReadError::kLocked, true},
  };
  for (const auto& r : rows) {
    for (const char* ext : {".sqd", ".sqi", ".jhr", ".jdt", ".jdx", ".jlr"})
      fs.Remove(std::string("/mail/net") + ext);
    Fill("a");
    auto b = Base(Name());
    ASSERT_TRUE(b->Rewind()) << r.spoil;
    if (r.spoil == kDeletedElsewhere) {
      auto other = Area();
      ASSERT_TRUE(other->Locate(1).ok());
      ASSERT_TRUE(other->Kill(1).ok());
    } else if (r.spoil == kTextDamaged) {
      DamageFirstMessage();
      // The files put in place are the area's once it is opened again.
      ASSERT_TRUE(b->Close());
      ASSERT_EQ(1, b->Open());
    } else {
      fs.HoldLock(std::string("/mail/net") + mainFile());
    }
    Message m;
    EXPECT_FALSE(b->ReadMsg(&m)) << r.spoil;
    EXPECT_EQ(r.error, b->LastReadError()) << r.spoil;
    if (r.headerReads) {
      ASSERT_TRUE(b->ReadHeader(&m)) << r.spoil;
      EXPECT_STREQ("From a", m.fromName);
      EXPECT_FALSE(b->ReadRest(&m)) << r.spoil;
      EXPECT_EQ(r.error, b->LastReadError()) << r.spoil;
      continue;
    }
    EXPECT_FALSE(b->ReadHeader(&m)) << r.spoil;
    EXPECT_EQ(r.error, b->LastReadError()) << r.spoil;
    EXPECT_FALSE(b->ReadRest(&m)) << r.spoil;
  }
}

// A change by number after the header alone was read goes in while the
// area is as it was read.
TEST_P(SquishBaseTest, ChangesAfterTheHeaderAloneGoIn) {
  Fill("abc");
  auto b = Base(Name());
  Message m;
  ASSERT_TRUE(b->Rewind());
  ASSERT_TRUE(b->ReadHeader(&m));
  ASSERT_TRUE(b->DeleteMsg());
  ASSERT_TRUE(b->Next());
  ASSERT_TRUE(b->ReadHeader(&m));
  EXPECT_STREQ("From b", m.fromName);
  ASSERT_TRUE(b->ReadRest(&m));
  m.SetFromName("Changed");
  ASSERT_TRUE(b->RewriteMsg(&m));
  EXPECT_EQ("Changed From c", Froms());
}

TEST_P(SquishBaseTest, AFullDiskIsASystemError) {
  Fill("a");
  auto b = Base(Name());
  Message m;
  ASSERT_TRUE(b->Rewind());
  ASSERT_TRUE(b->ReadMsg(&m));
  fs.FailWritesAfter(1, ENOSPC);
  EXPECT_FALSE(b->WriteNewMsg(&m));
  EXPECT_EQ(ENOSPC, b->LastWriteError());
  fs.FailWritesAfter(0, 0);
  EXPECT_EQ("From a", Froms());
}

// As the source of a move a message is killed only after the directories
// holding copies are synced; a sync that fails keeps it.
TEST_P(SquishBaseTest, ADeleteSyncsTheCopiesFirst) {
  Fill("ab");
  DeferredRemovals removals(fs);
  opts.removals = &removals;
  auto b = Base(Name());
  Message m;
  ASSERT_TRUE(b->Rewind());
  ASSERT_TRUE(b->ReadMsg(&m));
  fs.AddDirectory("/out");
  removals.NoteDirectory("/out");
  fs.syncError = EIO;
  EXPECT_FALSE(b->DeleteMsg());
  EXPECT_EQ(EIO, b->LastWriteError());
  EXPECT_EQ("From a From b", Froms());
  fs.syncError = 0;
  EXPECT_TRUE(b->DeleteMsg());
  EXPECT_EQ((std::vector<std::string>{"/out"}), fs.DirectorySyncs());
  EXPECT_EQ("From b", Froms());
}

}  // namespace
