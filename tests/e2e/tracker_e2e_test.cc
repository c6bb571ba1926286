// Molvex: netmail tracker and router for FidoNet-technology networks.
// A tracker at work: the real program over temporary netmail directories
// moves, copies, rewrites, splits and deletes messages, and the stored
// messages are read back field by field.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bases/msg_dir_base.h"
#include "config/config_reader.h"
#include "config/settings.h"
#include "message/message_text.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

struct Header {
  const char* fromName;
  const char* from;
  const char* toName;
  const char* to;
  const char* subject;
  uint32_t flags;
  std::string body;
};

// Stores the message in the directory as the next *.MSG file, as a
// tosser would: from 2.msg on.
void Store(const std::string& dir, const Header& h) {
  MsgDirBase base;
  ASSERT_TRUE(base.Set(dir.c_str(), BaseUse::kStore));
  base.Rewind();
  Message m;
  m.fromAddr = FtnAddress::FromText(h.from);
  m.toAddr = FtnAddress::FromText(h.to);
  m.SetFromName(h.fromName);
  m.SetToName(h.toName);
  m.SetSubject(h.subject);
  m.Set(h.flags);
  m.date = 1078466822;  // 05 Mar 2004
  m.SetBody(h.body.data(), h.body.size());
  ASSERT_TRUE(base.WriteNewMsg(&m));
}

// A message as read back from its file.
struct Read {
  std::string file, fromName, toName, subject, from, to, body, kludges;
  uint32_t flags = 0;
};

std::vector<Read> ReadAll(const std::string& dir) {
  std::vector<Read> out;
  MsgDirBase base;
  if (!base.Set(dir.c_str(), BaseUse::kScan) || !base.Rewind()) return out;
  Message m;
  do {
    if (!base.ReadMsg(&m)) continue;
    Read r;
    r.file = base.MsgName().substr(dir.size());
    r.fromName = m.fromName;
    r.toName = m.toName;
    r.subject = m.subject;
    r.from = m.fromAddr.ToStr().c_str();
    r.to = m.toAddr.ToStr().c_str();
    r.body = m.body;
    r.flags = m.flags & ~(Message::kEmpty | Message::kRenewMsgId);
    r.kludges = KludgeText(m, KludgeGroup::kLeading);
    out.push_back(r);
  } while (base.Next());
  return out;
}

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r";
  return s;
}

std::string MsgId(const Read& r) {
  size_t p = r.kludges.find("\x01MSGID: ");
  if (p == std::string::npos) return "";
  return r.kludges.substr(p, r.kludges.find('\r', p) - p);
}

TEST(TrackerEndToEnd, MovesCopiesRewritesSplitsAndDeletes) {
  TempDir d;
  const std::string net = d.File("netmail/");
  const std::string archive = d.File("archive/");
  const std::string copies = d.File("copies/");
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "LogLevel: 2\n"
          "Address: 2:5020/9999\n"
          "Aka: 2:5020/9999.1 2:5020/*.*\n"
          "CreateMissingBase\n"
          "ScanDir: \"netmail\"\n"
          "*Mask: * * * * \"~urgent\" *\n"
          "Action: Copy \"copies\"\n"
          "Mask: * 2:5020/7 * * * +p\n"
          "Action: Rewrite * @ * * * +k-p\n"
          "Mask: \"Spammer\" * * * * *\n"
          "Action: Delete\n"
          "Mask: * * \"Archive\" * * *\n"
          "Action: Move \"archive\"\n"
          "BodyMask: * 11 *\n"
          "Action: Split 10\n"
          "ScanDir: \"archive\"\n"
          "Mask: * * * * * *\n"
          "Action: Rewrite * * \"Archived\" * \"[A] @Subject\" *\n");
  ASSERT_EQ(0, platform::MakeDirectory(net.c_str()));
  // Other FTN software wrote these five messages.
  ASSERT_NO_FATAL_FAILURE(Store(net, {"Ivan", "2:5020/7", "Sysop", "2:5020/9999",
                                      "urgent: hello", Message::kPvt, "Hi!\r"}));
  ASSERT_NO_FATAL_FAILURE(Store(net, {"Spammer", "1:1/1", "Sysop", "2:5020/9999",
                                      "buy", 0, "Buy now\r"}));
  ASSERT_NO_FATAL_FAILURE(Store(net, {"Anna", "2:5020/8", "Archive", "2:5020/9999",
                                      "Report", Message::kLoc, "Keep this\r"}));
  ASSERT_NO_FATAL_FAILURE(Store(net, {"Mary", "2:5020/8", "Sysop", "2:5020/9999",
                                      "long", 0, Lines(25)}));
  ASSERT_NO_FATAL_FAILURE(Store(net, {"Bob", "2:5020/8", "Sysop", "2:5020/9999",
                                      "short", Message::kPvt, "Fine\r"}));

  RunResult run = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, run.status) << run.out;

  // copies: message 1 as it was before the rewrite.
  std::vector<Read> c = ReadAll(copies);
  ASSERT_EQ(1u, c.size());
  EXPECT_EQ("Ivan", c[0].fromName);
  EXPECT_EQ("2:5020/7", c[0].from);
  EXPECT_EQ("2:5020/9999", c[0].to);
  EXPECT_EQ("urgent: hello", c[0].subject);
  EXPECT_EQ(Message::kPvt, c[0].flags);
  EXPECT_EQ("Hi!\r", c[0].body);

  // archive: message 3, moved, then rewritten by the second block.
  std::vector<Read> a = ReadAll(archive);
  ASSERT_EQ(1u, a.size());
  EXPECT_EQ("Anna", a[0].fromName);
  EXPECT_EQ("Archived", a[0].toName);
  EXPECT_EQ("[A] Report", a[0].subject);
  EXPECT_EQ(Message::kLoc, a[0].flags);
  EXPECT_EQ("Keep this\r", a[0].body);

  // netmail, numbered from 2 (1.msg is the tosser's): the first message
  // rewritten, the second and third gone, the fourth replaced by its parts,
  // the fifth as it was.
  std::vector<Read> n = ReadAll(net);
  std::map<std::string, Read> byFile;
  for (const Read& r : n) byFile[r.file] = r;
  ASSERT_EQ(5u, n.size());
  ASSERT_TRUE(byFile.count("2.msg"));
  const Read& r1 = byFile["2.msg"];
  EXPECT_EQ("Ivan", r1.fromName);
  EXPECT_EQ("2:5020/9999.1", r1.from);  // our AKA towards the recipient
  EXPECT_EQ("2:5020/9999", r1.to);
  EXPECT_EQ(Message::kKS, r1.flags);     // +k, -p
  EXPECT_EQ("Hi!\r", r1.body);
  EXPECT_NE(MsgId(c[0]), MsgId(r1));     // a new sender gets a new MSGID
  EXPECT_FALSE(byFile.count("3.msg"));
  EXPECT_FALSE(byFile.count("4.msg"));
  EXPECT_FALSE(byFile.count("5.msg"));
  ASSERT_TRUE(byFile.count("6.msg"));
  EXPECT_EQ("Bob", byFile["6.msg"].fromName);
  EXPECT_EQ(Message::kPvt, byFile["6.msg"].flags);
  const char* parts[] = {"7.msg", "8.msg", "9.msg"};
  std::string joined;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(byFile.count(parts[i])) << parts[i];
    const Read& p = byFile[parts[i]];
    EXPECT_EQ("Mary", p.fromName);
    EXPECT_EQ("long", p.subject);
    EXPECT_NE(std::string::npos,
              p.kludges.find("\x01SPLITTED: By Molvex. Part " +
                             std::to_string(i + 1) + " of 3\r"));
    joined += p.body;
  }
  EXPECT_EQ(Lines(25), joined);

  std::string log = d.Read("molvex.log");
  for (const char* line :
       {"Copy msg ", "Rewrite msg ", "Delete msg ", "Move msg ",
        "Split message ", "   Message splitted to 3 Parts"})
    EXPECT_NE(std::string::npos, log.find(line)) << line;
}

}  // namespace
