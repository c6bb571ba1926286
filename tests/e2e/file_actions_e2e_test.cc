// Molvex: netmail tracker and router for FidoNet-technology networks.
// File and template actions as a sysop meets them: the program run on a
// node directory whose netmail matches masks with NewMsg, WriteFile,
// AppendToFile and MoveAttach actions; the bases and files are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bases/msg_format.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "process/template.h"
#include "support/temp_dir.h"

namespace {

std::string Field(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// Stores a netmail message as other software would have tossed it.
void WriteMsg(const TempDir& d, const std::string& name, const char* from,
              const char* to, const char* subject, const char* body,
              uint32_t flags) {
  Message m;
  m.fromAddr = FtnAddress::FromText("2:450/7");
  m.toAddr = FtnAddress::FromText("2:450/1");
  m.SetFromName(from);
  m.SetToName(to);
  m.SetSubject(subject);
  m.SetBody(body, strlen(body));
  m.Set(flags);
  m.date = 1700000000;
  std::string bytes;
  EncodeMsgFile(m, MessageOptions(), &bytes);
  d.Write(name, bytes);
}

bool ReadMsg(const TempDir& d, const std::string& name, Message* m) {
  return DecodeMsgFile(d.Read(name), MessageOptions(), m);
}

TEST(FileActionsEndToEnd, ReplyFilesAndMovedAttaches) {
  TempDir d;
  for (const char* dir : {"replies", "files", "out"})
    platform::MakeDirectory(d.File(dir).c_str());
  WriteMsg(d, "netmail/1.msg", "Ivan", "Sysop", "Hello", "Hi there\rbye\r",
           Message::kPvt);
  WriteMsg(d, "netmail/2.msg", "Petr", "Sysop", "a.zip  b.zip", "files\r",
           Message::kAtt);
  d.Write("inbound/a.zip", "AAAA");
  d.Write("inbound/b.zip", "BB");
  d.Write("reply.tpl", "Hello @FromName,\nyou wrote to @ToName: @Subject\n");
  d.Write("line.tpl", "@FromName -> @ToName: @Subject\n");
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "Address: 2:450/1\n"
          "FileInbound: \"inbound\"\n"
          "ScanDir: \"netmail\"\n"
          "Mask: * * * * \"Hello\" *\n"
          "Action: NewMsg \"reply.tpl\" \"replies\" \"Robot\" @ $ $ \"Re: @Subject\" +pk\n"
          "Action: WriteFile \"line.tpl\" \"out/written.txt\"\n"
          "Action: AppendToFile \"line.tpl\" \"out/all.txt\"\n"
          "Mask: * * * * * +a\n"
          "Action: MoveAttach \"files\"\n"
          "Action: AppendToFile \"line.tpl\" \"out/all.txt\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out << d.Read("molvex.log");
  const std::string log = d.Read("molvex.log");

  // The reply, in the second netmail directory.
  EXPECT_EQ("2.msg", d.Names("replies")) << log;
  Message reply;
  ASSERT_TRUE(ReadMsg(d, "replies/2.msg", &reply));
  EXPECT_EQ("Robot", Field(reply.fromName, sizeof reply.fromName));
  EXPECT_EQ("Ivan", Field(reply.toName, sizeof reply.toName));
  EXPECT_EQ("Re: Hello", Field(reply.subject, sizeof reply.subject));
  EXPECT_STREQ("2:450/1", reply.fromAddr.ToStr().c_str());
  EXPECT_STREQ("2:450/7", reply.toAddr.ToStr().c_str());
  EXPECT_TRUE(reply.Has(Message::kPvt));
  EXPECT_TRUE(reply.Has(Message::kKS));
  EXPECT_FALSE(reply.Has(Message::kAtt));
  EXPECT_EQ("Hello Ivan,\ryou wrote to Sysop: Hello\r", reply.body);
  const std::string stored = d.Read("replies/2.msg");
  EXPECT_NE(std::string::npos, stored.find("\x01MSGID: 2:450/1 "));

  // The files from the template.
  EXPECT_EQ("Ivan -> Sysop: Hello\n", d.Read("out/written.txt"));
  // The attach line was appended after the move, with the new subject.
  EXPECT_EQ("Ivan -> Sysop: Hello\nPetr -> Sysop: files/a.zip files/b.zip\n",
            d.Read("out/all.txt"));

  // The attached files moved, and the message names them there.
  EXPECT_EQ("", d.Names("inbound"));
  EXPECT_EQ("a.zip b.zip", d.Names("files"));
  EXPECT_EQ("AAAA", d.Read("files/a.zip"));
  EXPECT_EQ("BB", d.Read("files/b.zip"));
  Message moved;
  ASSERT_TRUE(ReadMsg(d, "netmail/2.msg", &moved));
  EXPECT_EQ("files/a.zip files/b.zip", Field(moved.subject, sizeof moved.subject));
  EXPECT_EQ("Petr", Field(moved.fromName, sizeof moved.fromName));
  EXPECT_TRUE(moved.Has(Message::kAtt));
  EXPECT_EQ("files\r", moved.body);

  // The source messages stay as they were.
  Message first;
  ASSERT_TRUE(ReadMsg(d, "netmail/1.msg", &first));
  EXPECT_EQ("Hello", Field(first.subject, sizeof first.subject));
  EXPECT_EQ("Hi there\rbye\r", first.body);

  EXPECT_NE(std::string::npos, log.find("Create new msg in replies/\n")) << log;
  EXPECT_NE(std::string::npos, log.find("Create file out/written.txt\n"));
  EXPECT_NE(std::string::npos, log.find("Append to file out/all.txt\n"));
  EXPECT_NE(std::string::npos, log.find("Move attached files in "));
  EXPECT_NE(std::string::npos, log.find("   Move: 'inbound/a.zip' ==> files/\n")) << log;
}

// What the run creates takes the modes the sysop's umask gives, after a
// Flag as before it: no action changes the umask.
TEST(FileActionsEndToEnd, FilesAndDirectoriesTakeTheSysopsUmask) {
  TempDir d;
  WriteMsg(d, "netmail/1.msg", "Ivan", "Sysop", "Hello", "Hi\r", 0);
  d.Write("line.tpl", "@FromName: @Subject\n");
  platform::MakeDirectory(d.File("out").c_str());
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "Address: 2:450/1\n"
          "CreateMissingBase\n"
          "ScanDir: \"netmail\"\n"
          "Mask: * * * * * *\n"
          "Action: Flag \"flags/run.flg\"\n"
          "Action: WriteFile \"line.tpl\" \"out/line.txt\"\n"
          "Action: Copy \"copies\"\n");
  RunResult r = RunIn(d.path(), "/bin/sh", "-c 'umask 027 && exec " MOLVEX_BIN "'");
  ASSERT_EQ(0, r.status) << r.out << d.Read("molvex.log");
  const struct {
    const char* path;
    unsigned mode;
  } rows[] = {
      {"flags", 0750},        {"flags/run.flg", 0640}, {"out/line.txt", 0640},
      {"copies", 0750},       {"copies/2.msg", 0640},  {"molvex.log", 0640},
  };
  for (const auto& row : rows) {
    platform::FileStat st;
    ASSERT_EQ(0, platform::StatPath(d.File(row.path).c_str(), &st)) << row.path;
    EXPECT_EQ(row.mode, st.mode & 07777) << row.path;
  }
}

// A message from outside: its text reaches a Call's program only as single
// arguments, and the file names of its subject reach only the inbound.
TEST(FileActionsEndToEnd, MessageTextNeverSteersTheShellOrThePaths) {
  TempDir d;
  const char* body = "one $(touch b1)\r'; touch b2 #\r`touch b3` \"x\" \\\r";
  WriteMsg(d, "netmail/1.msg", "a'b $(touch n1) \"c\"", "&& touch n2 ||",
           "x; touch s1 & `touch s2` | touch s3 > s4 < s5 * ? ~", body, 0);
  WriteMsg(d, "netmail/2.msg", "Petr", "Sysop", "../secret x/../gone.zip ..",
           "", Message::kAtt);
  d.Write("secret", "keep");
  d.Write("inbound/gone.zip", "go");
  d.Write("args.sh", "for a; do printf '[%s]\\n' \"$a\"; done\n");
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "Address: 2:450/1\n"
          "FileInbound: \"inbound\"\n"
          "ScanDir: \"netmail\"\n"
          "Mask: * * * * * +a\n"
          "Action: DeleteAttach\n"
          "Mask: * * * * * *\n"
          "Action: Call \"/bin/sh args.sh @FromName '@ToName' @Subject @MsgBody > args.out\"\n");
  Message m;
  ASSERT_TRUE(ReadMsg(d, "netmail/1.msg", &m));
  std::string want;
  const RunContext ctx;
  for (const char* var : {"@FromName", "@ToName", "@Subject", "@MsgBody"})
    want += "[" + ExpandText(var, &m, ctx) + "]\n";
  const std::string before = d.Names("");

  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  ASSERT_EQ(0, r.status) << r.out;
  const std::string log = d.Read("molvex.log");
  EXPECT_EQ(want, d.Read("args.out")) << log;
  EXPECT_NE(std::string::npos, log.find("Done execution. Error code == 0\n")) << log;
  // Nothing but the program's output and the log appeared.
  EXPECT_EQ("args.out args.sh inbound molvex.cfg molvex.log netmail secret",
            d.Names("")) << before;
  EXPECT_EQ("1.msg 2.msg", d.Names("netmail"));
  EXPECT_EQ("keep", d.Read("secret"));
  // A remote's subject that reaches beyond the inbound: none of its files
  // is touched, not even the one inside.
  EXPECT_EQ("gone.zip", d.Names("inbound"));
  EXPECT_NE(std::string::npos,
            log.find("Files attached to message netmail/2.msg are left alone: '../secret' "
                     "is not a file name in the file inbound.\n"))
      << log;
}

}  // namespace
