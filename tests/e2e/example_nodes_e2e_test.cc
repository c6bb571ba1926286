// Molvex: netmail tracker and router for FidoNet-technology networks.
// The point, node and hub of examples/ as a sysop installs them: their
// /var and /run paths moved into a scratch root holding only the
// directories Debian's binkd package makes and those the set-up lines in
// the comments of the example's files tell the sysop to make, mail written
// by crashwrite the way the links send it, tossed by crashmail with the
// example's settings, then one Molvex run; every message must end where
// the comments of the example's molvex.cfg say, and binkd must read its
// configuration with the outbound and inbound the other two use.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "platform/process.h"
#include "support/log_capture.h"
#include "support/peers.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
    text.replace(p, from.size(), to);
  return text;
}

const char* const kFiles[] = {"molvex.cfg", "binkd.cfg", "crashmail.prefs"};

// The directories Debian's binkd package makes.
const char* const kPackageDirectories[] = {"/var/spool/ftn/inb", "/var/spool/ftn/outb",
                                           "/var/log/binkd"};

// The directories the comments of an example's file tell the sysop to make:
// the absolute paths on its "mkdir -p" and "install -d" lines.
std::vector<std::string> SetUpDirectories(const std::string& text) {
  std::vector<std::string> dirs;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!Has(line, "mkdir -p ") && !Has(line, "install -d ")) continue;
    std::istringstream words(line);
    for (std::string w; words >> w;)
      if (w[0] == '/') dirs.push_back(w);
  }
  return dirs;
}

class ExampleNode : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_PEER("crashmail");
    REQUIRE_PEER("binkd");
  }

  /// Installs examples/<name>: its three files go to etc/ with every /var
  /// and /run path under the scratch root, and the directories are made.
  void Install(const std::string& name) {
    std::vector<std::string> dirs(std::begin(kPackageDirectories), std::end(kPackageDirectories));
    for (const char* file : kFiles) {
      const std::string path = std::string(MOLVEX_SOURCE_DIR) + "/examples/" + name + "/" + file;
      std::ifstream in(path, std::ios::binary);
      ASSERT_TRUE(in) << path;
      std::stringstream text;
      text << in.rdbuf();
      for (const std::string& dir : SetUpDirectories(text.str())) dirs.push_back(dir);
      d.Write(std::string("etc/") + file,
              Replaced(Replaced(text.str(), "/var/", d.path() + "/var/"), "/run/",
                       d.path() + "/run/"));
    }
    for (const std::string& dir : dirs)
      ASSERT_EQ(0, platform::RunShell(("mkdir -p '" + d.path() + dir + "'").c_str()));
    platform::MakeDirectory(d.File("write").c_str());
  }

  /// A netmail as a link sends it: crashwrite packs it into a packet from
  /// `link` to `us` with the link's password, which lands in the inbound.
  void Arrive(const std::string& fromName, const std::string& from, const std::string& toName,
              const std::string& to, const std::string& subject, const std::string& link,
              const std::string& us, const std::string& password) {
    d.Write("text.txt", "Hello.\n");
    RunResult w = RunIn(d.path(), Peer("crashwrite"),
                        "DIR write FROMNAME \"" + fromName + "\" FROMADDR " + from +
                            " TONAME \"" + toName + "\" TOADDR " + to + " SUBJECT \"" +
                            subject + "\" TEXT text.txt PKTFROMADDR " + link + " PKTTOADDR " +
                            us + " PASSWORD " + password);
    ASSERT_EQ(0, w.status) << w.out << w.err;
    std::vector<std::string> names;
    platform::ListDirectory(d.File("write").c_str(), &names);
    // crashwrite names packets by the time, so two in one second collide.
    ASSERT_EQ(1u, names.size());
    const std::string packet = "var/spool/ftn/inb/" + std::to_string(++packets_) + "0000000.pkt";
    ASSERT_EQ(0, platform::RenamePath(d.File("write/" + names[0]).c_str(),
                                      d.File(packet).c_str()));
  }

  /// crashmail tosses the inbound with the example's settings: every
  /// packet must be taken (passwords right) and nothing go to BAD.
  void Toss() {
    RunResult r = RunIn(d.path(), Peer("crashmail"), "SETTINGS etc/crashmail.prefs TOSS");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    const std::string log = d.Read("var/log/crashmail/crashmail.log");
    EXPECT_EQ("tmp unsecure", d.Names("var/spool/ftn/inb")) << log << r.out;
    EXPECT_EQ("", d.Names("var/spool/ftn/bad")) << log << r.out;
  }

  /// A message the sysop's reader left in the netmail: local, or with
  /// extra control lines (Via lines of systems it passed).
  void Written(const std::string& from, const std::string& to, const std::string& subject,
               const std::string& lines = "", uint32_t flags = Message::kLoc) {
    MsgDirBase base;
    ASSERT_TRUE(base.Set(d.File("var/spool/ftn/netmail").c_str(), BaseUse::kStore));
    base.Rewind();
    Message m;
    m.fromAddr = FtnAddress::FromText(from.c_str());
    m.toAddr = FtnAddress::FromText(to.c_str());
    m.SetFromName("Someone");
    m.SetToName("Someone Else");
    m.SetSubject(subject.c_str());
    m.Set(Message::kPvt | flags);
    m.date = 1078466822;
    SetText(m, "\x01MSGID: " + from + " 0000abcd\rText.\r" + lines, MessageOptions());
    ASSERT_TRUE(base.WriteNewMsg(&m));
  }

  /// One run of the real program with the example's configuration.
  void RunMolvex() {
    RunResult r = RunIn(d.path(), MOLVEX_BIN, "-c etc/molvex.cfg");
    ASSERT_EQ(0, r.status) << r.out;
    log_ = LogText(d.Read("var/log/molvex/molvex.log"));
  }

  /// The subjects of the messages in an outbound file, in order.
  std::vector<std::string> Packet(const std::string& name) {
    std::vector<std::string> subjects;
    EXPECT_TRUE(d.Exists("var/spool/ftn/outb/" + name)) << d.Names("var/spool/ftn/outb") << log_;
    for (const PackedMessage& m : ReadAll(d.Read("var/spool/ftn/outb/" + name)).messages)
      subjects.push_back(m.subject);
    return subjects;
  }

  /// The subjects of the messages in a *.MSG directory, sorted.
  std::vector<std::string> Stored(const std::string& dir) {
    std::vector<std::string> names, subjects;
    platform::ListDirectory(d.File(dir).c_str(), &names);
    for (const std::string& name : names) {
      Message m;
      if (DecodeMsgFile(d.Read(dir + "/" + name), MessageOptions(), &m))
        subjects.push_back(m.subject);
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
  }

  /// binkd reads its configuration, and its outbound and inbound are
  /// those of Molvex's configuration.
  void BinkdAgrees() {
    RunResult r = RunIn(d.path(), Peer("binkd"), "-d etc/binkd.cfg");
    ASSERT_EQ(0, r.status) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "fidonet " + d.File("var/spool/ftn/outb") + " 2\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\"" + d.File("var/spool/ftn/inb") + "\"\n")) << r.out;
    const std::string cfg = d.Read("etc/molvex.cfg");
    EXPECT_TRUE(Has(cfg, "Outbound: \"" + d.File("var/spool/ftn/outb") + "\"")) << cfg;
    EXPECT_TRUE(Has(cfg, "FileInbound: \"" + d.File("var/spool/ftn/inb") + "\"")) << cfg;
    EXPECT_TRUE(Has(cfg, "ScanDir: \"" + d.File("var/spool/ftn/netmail") + "\"")) << cfg;
  }

  TempDir d;
  std::string log_;
  int packets_ = 0;
};

using Subjects = std::vector<std::string>;

TEST_F(ExampleNode, PointSendsWhatItWroteToItsBoss) {
  Install("point");
  BinkdAgrees();
  // From the boss: the boss's areafix, a friend, and mail for someone else.
  Arrive("AreaFix", "2:5020/9999", "Ivan Petrov", "2:5020/9999.1", "areas", "2:5020/9999",
         "2:5020/9999.1", "point1");
  Arrive("Friend", "2:463/68", "Ivan Petrov", "2:5020/9999.1", "hello", "2:5020/9999",
         "2:5020/9999.1", "point1");
  Arrive("Friend", "2:463/68", "Other", "2:5020/9999.2", "not ours", "2:5020/9999",
         "2:5020/9999.1", "point1");
  Toss();
  Written("2:5020/9999.1", "2:463/68", "answer");
  RunMolvex();

  EXPECT_EQ((Subjects{"areas", "hello"}), Stored("var/spool/ftn/netmail")) << log_;
  EXPECT_EQ((Subjects{"areas"}), Stored("var/spool/ftn/robots"));
  EXPECT_EQ((Subjects{"not ours"}), Stored("var/spool/ftn/misrouted"));
  EXPECT_EQ((Subjects{"answer"}), Packet("139c270f.out"));
  EXPECT_EQ("139c270f.out", d.Names("var/spool/ftn/outb"));
  EXPECT_TRUE(Has(log_, "Mail for us from Friend (2:463/68): hello\n")) << log_;
}

TEST_F(ExampleNode, NodeRoutesToItsPointItsLinkAndItsUplink) {
  Install("node");
  BinkdAgrees();
  Arrive("Friend", "2:463/68", "Demo Sysop", "2:5020/9999", "for the node", "2:5020/1",
         "2:5020/9999", "uplink");
  Arrive("Friend", "2:463/68", "Ivan Petrov", "2:5020/9999.1", "for the point", "2:5020/1",
         "2:5020/9999", "uplink");
  Arrive("Ivan Petrov", "2:5020/9999.1", "Link Sysop", "2:5020/77", "for the link",
         "2:5020/9999.1", "2:5020/9999", "point1");
  Arrive("Link Sysop", "2:5020/77", "Far Away", "1:123/456", "for zone 1", "2:5020/77",
         "2:5020/9999", "direct");
  Toss();
  // A message that passed here twice already.
  Written("2:463/68", "2:463/70", "looping", "\x01Via 2:5020/9999 @20040305.080800.UTC Molvex\r"
                                             "\x01Via 2:5020/1 @20040305.080900.UTC binkd\r"
                                             "\x01Via 2:5020/9999 @20040305.081000.UTC Molvex\r",
          0);
  RunMolvex();

  EXPECT_EQ((Subjects{"for the node"}), Stored("var/spool/ftn/netmail")) << log_;
  EXPECT_EQ((Subjects{"looping"}), Stored("var/spool/ftn/loops"));
  EXPECT_EQ((Subjects{"for the point"}), Packet("139c270f.pnt/00000001.hut"));
  EXPECT_EQ((Subjects{"for the link"}), Packet("139c004d.cut"));
  EXPECT_EQ((Subjects{"for zone 1"}), Packet("139c0001.out"));
  EXPECT_EQ("139c0001.out 139c004d.cut 139c270f.pnt", d.Names("var/spool/ftn/outb"));
  EXPECT_TRUE(Has(d.Read("var/log/molvex/traffic.log"), "Subj : for zone 1"));
}

TEST_F(ExampleNode, HubCarriesItsDownlinksMailAndSendsTheRestUp) {
  Install("hub");
  BinkdAgrees();
  Arrive("Friend", "2:463/68", "Hub Sysop", "2:5020/100", "for the hub", "2:5020/1",
         "2:5020/100", "uplink");
  Arrive("Friend", "2:463/68", "Sysop 101", "2:5020/101", "for 101", "2:5020/1", "2:5020/100",
         "uplink");
  Arrive("Friend", "2:463/68", "Point of 101", "2:5020/101.3", "for a point of 101",
         "2:5020/1", "2:5020/100", "uplink");
  Arrive("Sysop 101", "2:5020/101", "Sysop 102", "2:5020/102", "for 102", "2:5020/101",
         "2:5020/100", "down101");
  Arrive("Sysop 102", "2:5020/102", "Far Away", "3:690/12", "for zone 3", "2:5020/102",
         "2:5020/100", "down102");
  Toss();
  RunMolvex();

  EXPECT_EQ((Subjects{"for the hub"}), Stored("var/spool/ftn/netmail")) << log_;
  EXPECT_EQ((Subjects{"for 101", "for a point of 101"}), Packet("139c0065.cut"));
  EXPECT_EQ((Subjects{"for 102"}), Packet("139c0066.hut"));
  EXPECT_EQ((Subjects{"for zone 3"}), Packet("139c0001.out"));
  EXPECT_EQ("139c0001.out 139c0065.cut 139c0066.hut", d.Names("var/spool/ftn/outb"));
  EXPECT_TRUE(Has(log_, "Routed 2:5020/102 -> 3:690/12 via 2:5020/1: for zone 3\n")) << log_;
}

}  // namespace
