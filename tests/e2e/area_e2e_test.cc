// Molvex: netmail tracker and router for FidoNet-technology networks.
// Squish and JAM areas as a sysop meets them: the real program scans
// areas, moves and copies between *.MSG directories and areas of both
// kinds, leaves an area another program holds locked alone, and skips a
// damaged message it cannot move aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "bases/base_factory.h"
#include "bases/msg_format.h"
#include "bases/squish_base.h"
#include "core/coding.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/area_samples.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every message of a base of any kind, in its order.
std::deque<Message> ReadAll(const std::string& name) {
  std::deque<Message> out;
  std::unique_ptr<MsgBase> base = BaseKindOf(name.c_str()).make(BaseOptions());
  if (!base->Set(name.c_str(), BaseUse::kScan) || base->Open() != 1) return out;
  if (base->Rewind()) {
    do {
      out.emplace_back();
      if (!base->ReadMsg(&out.back())) out.pop_back();
    } while (base->Next());
  }
  base->Close();
  return out;
}

// Everything a message carries that every kind of base keeps, one field a
// line; control lines sorted, since JAM keeps them by kind.
std::string Describe(const Message& m) {
  std::vector<std::string> kludges;
  for (const Kludge& k : m.kludges) {
    if (k.Cleared()) continue;
    std::string line = k.NameText() ? k.NameText() : "";
    if (k.ValueText()) line += std::string(" ") + k.ValueText();
    KludgeGroup g = KludgeGroup::kLeading;
    KludgeGroupOf(k, &g);
    kludges.push_back((g == KludgeGroup::kLeading ? "lead " : "tail ") + line);
  }
  std::sort(kludges.begin(), kludges.end());
  std::string out = std::string("from: ") + m.fromName + " " + m.fromAddr.ToStr().c_str() +
                    "\nto: " + m.toName + " " + m.toAddr.ToStr().c_str() +
                    "\nsubject: " + m.subject + "\ndate: " + m.DateTextToStore() + " " +
                    std::to_string(m.date) + "\nattributes: " + m.AttrText() +
                    "\nreply to: " + std::to_string(m.replyTo) + "\n";
  for (const std::string& k : kludges) out += k + "\n";
  return out + "body: " + m.body + "\n";
}

// The two netmails every source base starts with: one between zones with
// points at both ends and every kind of control line, one within a zone.
void SourceMessages(std::deque<Message>* out) {
  out->emplace_back();
  Message& a = out->back();
  SetText(a,
          "\x01INTL 3:100/1 2:450/2\r\x01" "FMPT 7\r\x01TOPT 5\r"
          "\x01MSGID: 2:450/2.7 1234abcd\r\x01REPLY: 3:100/1.5 cafe0001\r"
          "\x01PID: Test 1.0\r\x01" "CHRS: CP866 2\r\x01TZUTC: 0300\r\x01" "FLAGS DIR IMM\r"
          "Hello there.\rSecond line.\r\r--- Test\r"
          "\x01Via 2:450/2 @20240102.030405.UTC Test 1.0\r",
          MessageOptions());
  a.SetFromName("John Doe");
  a.SetToName("Test Sysop");
  a.SetSubject("Hello");
  a.SetStoredDate("05 Mar 04  09:07:03");
  a.Set(Message::kPvt);
  a.Set(Message::kKS);
  a.Set(Message::kLoc);
  a.Set(Message::kCra);
  a.replyTo = 5;
  out->emplace_back();
  Message& b = out->back();
  SetText(b, "\x01INTL 2:450/1 2:450/3\r\x01MSGID: 2:450/3 00000001\rShort.\r",
          MessageOptions());
  b.SetFromName("Jane Roe");
  b.SetToName("Sysop");
  b.SetSubject("Re: Hello");
  b.SetStoredDate("31 Dec 23  23:59:58");
  b.Set(Message::kPvt);
}

// Stores the messages as a new base of the kind the name selects.
void Store(const TempDir& d, const std::string& name, std::deque<Message>& messages) {
  if (name[0] != '$' && name[0] != '@') {
    uint32_t n = 2;
    for (Message& m : messages) {
      std::string bytes;
      EncodeMsgFile(m, MessageOptions(), &bytes);
      d.Write(name + "/" + std::to_string(n++) + ".msg", bytes);
    }
    return;
  }
  BaseOptions opts;
  opts.createMissingBase = true;
  SQUISH base(name[0], opts);
  const std::string full = name[0] + d.File(name.substr(1));
  ASSERT_TRUE(base.Set(full.c_str(), BaseUse::kStore)) << full;
  ASSERT_EQ(1, base.Open());
  for (Message& m : messages) ASSERT_TRUE(base.WriteNewMsg(&m));
  base.Close();
}

std::string Full(const TempDir& d, const std::string& name) {
  if (name[0] == '$' || name[0] == '@') return name[0] + d.File(name.substr(1));
  return d.File(name);
}

// Move and Copy between every two kinds of base keep every field, control
// line and body line a message has.
TEST(AreaEndToEnd, MoveAndCopyBetweenEveryTwoKindsKeepTheMessage) {
  const char* const kinds[] = {"src", "$src/net", "@src/net"};
  const char* const targets[] = {"dst", "$dst/net", "@dst/net"};
  for (const char* action : {"Move", "Copy"}) {
    for (const char* from : kinds) {
      for (const char* to : targets) {
        SCOPED_TRACE(std::string(action) + " " + from + " -> " + to);
        TempDir d;
        std::deque<Message> source;
        SourceMessages(&source);
        Store(d, from, source);
        const std::deque<Message> before = ReadAll(Full(d, from));
        ASSERT_EQ(2u, before.size());
        d.Write("molvex.cfg", std::string("LogFile: \"molvex.log\"\nAddress: 2:450/1\n"
                                          "CreateMissingBase\n"
                                          "ScanDir: \"") + from + "\"\n"
                                  "Mask: * * * * * *\n"
                                  "Action: " + action + " \"" + to + "\"\n");
        RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
        ASSERT_EQ(0, r.status) << r.out << d.Read("molvex.log");
        const std::deque<Message> after = ReadAll(Full(d, to));
        ASSERT_EQ(2u, after.size()) << LogText(d.Read("molvex.log"));
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(Describe(before[i]), Describe(after[i]));
        const std::deque<Message> left = ReadAll(Full(d, from));
        EXPECT_EQ(std::string(action) == "Move" ? 0u : 2u, left.size());
      }
    }
  }
}

// Messages tagged with the letters, added to an area.
void FillArea(AreaKind kind, const std::string& path, const std::string& tags,
              const char* toName = nullptr) {
  std::unique_ptr<MessageArea> a;
  AreaOptions o;
  o.create = true;
  ASSERT_TRUE(OpenMessageArea(platform::HostFileSystem(), kind, path, o, &a).ok());
  for (char t : tags) {
    AreaMessage m = Tagged(std::string(1, t));
    if (t >= 'x') m.header.from = "Delete Me";
    if (toName) m.header.to = toName;
    ASSERT_TRUE(a->Write(0, m).ok());
  }
}

std::string Subjects(const std::deque<Message>& messages) {
  std::string out;
  for (const Message& m : messages) out += (out.empty() ? "" : " ") + std::string(m.subject);
  return out;
}

TEST(AreaEndToEnd, ScansASquishAndAJamArea) {
  TempDir d;
  d.Write("sq/.keep", "");
  d.Write("jam/.keep", "");
  // Deleted and moved messages in a row: each time the walk stays on the
  // number, which the next message then has.
  FillArea(AreaKind::kSquish, d.File("sq/net"), "axyb");
  FillArea(AreaKind::kJam, d.File("jam/net"), "cxzd");
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:450/1\nCreateMissingBase\n"
          "ScanDir: \"$sq/net\"\n"
          "Mask: \"Delete Me\" * * * * *\nAction: Delete\n"
          "Mask: * * \"To a\" * * *\nAction: Move \"netmail\"\n"
          "Mask: * * \"To b\" * * *\nAction: Copy \"@jam/net\"\n"
          "ScanDir: \"@jam/net\"\n"
          "Mask: \"Delete Me\" * * * * *\nAction: Delete\n"
          "Mask: * * * * * *\nAction: Move \"netmail\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  for (const char* line :
       {"Scanning message base $sq/net\n", "Move msg $sq/net#1(1) to netmail/\n",
        "Delete msg $sq/net#1(2)\n", "Delete msg $sq/net#1(3)\n",
        "Copy msg $sq/net#1(4) to @jam/net\n", "Scanning message base @jam/net\n",
        "Move msg @jam/net#1(1) to netmail/\n", "Delete msg @jam/net#1(2)\n",
        "Delete msg @jam/net#1(3)\n", "Move msg @jam/net#1(4) to netmail/\n",
        "Move msg @jam/net#1(5) to netmail/\n"})
    EXPECT_TRUE(Has(log, line)) << line << log;
  EXPECT_EQ("Subject b", Subjects(ReadAll("$" + d.File("sq/net"))));
  EXPECT_EQ("", Subjects(ReadAll("@" + d.File("jam/net"))));
  EXPECT_EQ("Subject a Subject c Subject d Subject b", Subjects(ReadAll(d.File("netmail"))));
}

// While another program holds an area's lock it is changing the area: its
// messages are left for the next run, each with the scan loop's line.
TEST(AreaEndToEnd, AnAreaAnotherProgramHoldsIsLeftAlone) {
  for (const char* kind : {"$", "@"}) {
    TempDir d;
    d.Write("area/.keep", "");
    const bool squish = kind[0] == '$';
    FillArea(squish ? AreaKind::kSquish : AreaKind::kJam, d.File("area/net"), "ab");
    d.Write("molvex.cfg", std::string("LogFile: \"molvex.log\"\nAddress: 2:450/1\n"
                                      "CreateMissingBase\nScanDir: \"") +
                              kind + "area/net\"\nMask: * * * * * *\nAction: Move \"netmail\"\n");
    std::unique_ptr<platform::File> held;
    ASSERT_EQ(0, platform::HostFileSystem().Open(d.File(squish ? "area/net.sqd" : "area/net.jhr"),
                                                 platform::OpenMode::kReadWrite, &held));
    ASSERT_EQ(0, held->Lock(0, 1));
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(0, r.status) << r.out;
    const std::string log = LogText(d.Read("molvex.log"));
    for (const char* n : {"#1(1)", "#2(2)"})
      EXPECT_TRUE(Has(log, "Message " + std::string(kind) + "area/net" + n +
                               " Locked by another process.\n"))
          << log;
    EXPECT_FALSE(Has(log, "Move msg")) << log;
    held.reset();
    EXPECT_EQ(2u, ReadAll(kind + d.File("area/net")).size());
    // Once it is done, the next run moves them.
    r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(0u, ReadAll(kind + d.File("area/net")).size());
    EXPECT_EQ(2u, ReadAll(d.File("netmail")).size());
  }
}

// A damaged message of an area has no raw form to move aside: under
// `BadMessages: Move` it is skipped, under the default the run ends. The
// area itself stays open: the damage is found when that message is read.
TEST(AreaEndToEnd, ADamagedMessageIsSkippedOrEndsTheRun) {
  const struct {
    const char* damage;
    size_t at;  // in message 2's frame
    const char* statement;
    int status;
    const char* line;
    size_t moved;
  } rows[] = {
      // The frame claims more bytes than it has.
      {"msg_length", 16 + 3, "BadMessages: Move \"bad\"\n", 0,
       "Skip bad message $sq/net#1(2)\n", 2},
      {"msg_length", 16 + 3, "", 255, "Message $sq/net#1(2) is bad. Exit.\n", 1},
      // Not a frame at all.
      {"frame id", 0, "BadMessages: Move \"bad\"\n", 0, "Skip bad message $sq/net#1(2)\n", 2},
      {"frame id", 0, "", 255, "Message $sq/net#1(2) is bad. Exit.\n", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.damage) + " " + row.statement);
    TempDir d;
    d.Write("sq/.keep", "");
    d.Write("bad/.keep", "");
    FillArea(AreaKind::kSquish, d.File("sq/net"), "abc");
    std::string sqd = d.Read("sq/net.sqd");
    const std::string sqi = d.Read("sq/net.sqi");
    const uint32_t frame = DecodeFixed32(reinterpret_cast<const uint8_t*>(sqi.data()) + 12);
    sqd[frame + row.at] = 0x7f;
    d.Write("sq/net.sqd", sqd);
    d.Write("molvex.cfg", std::string("LogFile: \"molvex.log\"\nAddress: 2:450/1\n"
                                      "CreateMissingBase\n") +
                              row.statement +
                              "ScanDir: \"$sq/net\"\nMask: * * * * * *\n"
                              "Action: Move \"netmail\"\n");
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
    EXPECT_EQ(row.status, r.status) << r.out;
    const std::string log = LogText(d.Read("molvex.log"));
    EXPECT_TRUE(Has(log, row.line)) << log;
    EXPECT_EQ(row.moved, ReadAll(d.File("netmail")).size());
    EXPECT_EQ(".keep", d.Names("bad"));
    // The damaged message is still there.
    std::unique_ptr<MessageArea> a;
    ASSERT_TRUE(OpenMessageArea(platform::HostFileSystem(), AreaKind::kSquish, d.File("sq/net"),
                                AreaOptions(), &a).ok());
    EXPECT_EQ(3u - row.moved, a->HighestNumber());
  }
}

// An area whose last message is damaged cannot take the next one after
// it: that write is refused and the message stays where it was. Nothing
// else is refused: the configuration is read and the blocks before run.
TEST(AreaEndToEnd, ADamagedTargetRefusesOnlyTheWrite) {
  TempDir d;
  d.Write("sq/.keep", "");
  FillArea(AreaKind::kSquish, d.File("sq/net"), "ab");
  std::string sqd = d.Read("sq/net.sqd");
  const std::string sqi = d.Read("sq/net.sqi");
  sqd[DecodeFixed32(reinterpret_cast<const uint8_t*>(sqi.data()) + 12)] = 0x7f;
  d.Write("sq/net.sqd", sqd);
  std::deque<Message> messages;
  SourceMessages(&messages);
  Store(d, "netmail", messages);
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:450/1\nCreateMissingBase\n"
          "ScanDir: \"netmail\"\nMask: * * * * * *\nAction: Copy \"copies\"\n"
          "ScanDir: \"netmail\"\nMask: * * * * \"Hello\" *\nAction: Move \"$sq/net\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  const std::string log = LogText(d.Read("molvex.log"));
  // The mail left unhandled is a failed run, even with no system error.
  EXPECT_EQ(255, r.status) << r.out;
  EXPECT_TRUE(Has(log, "Error writing message netmail/2.msg to $sq/net\n")) << log;
  EXPECT_EQ(2u, ReadAll(d.File("copies")).size()) << log;
  EXPECT_EQ("Hello Re: Hello", Subjects(ReadAll(d.File("netmail"))));
  EXPECT_EQ(sqd, d.Read("sq/net.sqd"));
  EXPECT_EQ(sqi, d.Read("sq/net.sqi"));
}

}  // namespace
