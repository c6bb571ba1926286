// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound_target.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/crash.h"
#include "bases/deferred_removals.h"
#include "bases/pkt/pkt_message.h"
#include "bases/pkt/pkt_password.h"
#include "core/log.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "platform/memory_file_system.h"
#include "support/forwarding_file_system.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

using Names = std::vector<std::string>;

// The in-memory file system, except that renames onto one name fail: a
// packet that cannot be given its name after everything else went well.
class RenameFaultFileSystem : public ForwardingFileSystem {
 public:
  // Every call except the two renames below passes straight to the wrapped file system.
  explicit RenameFaultFileSystem(platform::FileSystem& base) : ForwardingFileSystem(base) {}
  // An empty value fails no rename that has a real target name.
  std::string failRenameTo;

  int Rename(const std::string& from, const std::string& to) override {
    return to == failRenameTo ? EIO : base_.Rename(from, to);
  }
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return to == failRenameTo ? EIO : base_.RenameNoReplace(from, to);
  }
};

// Each test starts with outbound directory out/, an incoming directory in/ for attached files, and
// message 1 ready to add.
class OutboundTargetTest : public ::testing::Test {
 protected:
  OutboundTargetTest() {
    own.SetMain(FtnAddress(2, 5020, 9999, 0));
    // A second own address in zone 3, so the zone-3 rows can be checked against the address
    // OurAkaFor picks for a link.
    own.AddAka(FtnAddress(3, 690, 1, 0), FtnAddress(3, AF_ANY, AF_ANY, AF_ANY));
    opts.fs = &fs;
    opts.outbound = "out/";
    opts.own = &own;
    opts.passwords = &passwords;
    opts.message = &messageOptions;
    // Attached paths are listed under this directory, as the ^/node/in/... lines below show.
    opts.workDir = "/node";
    messageOptions.own = &own;
    fs.AddDirectory("out");
    fs.AddDirectory("in");
    Netmail(1);
  }

  // Message n from our node to 2:450/1 with a body that names it.
  void Netmail(int n) {
    msg.Clear();
    msg.fromAddr = FtnAddress(2, 5020, 9999, 0);
    msg.toAddr = FtnAddress(2, 450, 1, 0);
    msg.SetFromName("Demo Sysop");
    msg.SetToName("Node One");
    msg.SetSubject("Message " + std::to_string(n));
    msg.date = 1078473000;
    const std::string body = "Body " + std::to_string(n) + ".\r";
    msg.SetBody(body.data(), body.size());
    msg.Set(Message::kPvt);
  }

  OutboundResult Add(const FtnAddress& link, Flavour flavour) {
    // Each call builds a new target over the fixture's one Outbound, so what the Outbound
    // remembers during a run carries over from call to call.
    OutboundTarget target(outbound);
    EXPECT_TRUE(target.SetAddress(link));
    return target.AddMessage(msg, flavour, scope);
  }

  OutboundResult PollLink(const FtnAddress& link, Flavour flavour) {
    OutboundTarget target(outbound);
    EXPECT_TRUE(target.SetAddress(link));
    return target.Poll(flavour);
  }

  // The subjects of the messages the packet holds; "<damaged>" when it
  // does not read through to its closing word.
  Names Subjects(const std::string& path) {
    ReadResult r = ReadAll(fs.Content(path));
    // A missing header and a stop before the closing word give the same single marker, so any
    // check against real subjects fails.
    if (!r.header || r.stop != PktStop::kEnd) return {"<damaged>"};
    Names out;
    for (const PackedMessage& m : r.messages) out.push_back(m.subject);
    return out;
  }

  platform::MemoryFileSystem fs;
  OwnAddresses own;
  PasswordList passwords;
  MessageOptions messageOptions;
  OutboundOptions opts;
  // Declared after opts and scope after fs: members are built in declaration order, so both
  // pointers are set before they are stored.
  Outbound outbound{&opts};
  AttachScope scope{&fs, "in/", false};
  Message msg;
};

TEST_F(OutboundTargetTest, MessageGoesIntoTheLinksPacketOfItsFlavour) {
  const struct {
    FtnAddress link;
    Flavour flavour;
    bool aso;
    const char* packet;
  } rows[] = {
      {FtnAddress(2, 450, 1, 0), Flavour::kNormal, false, "out/01c20001.out"},
      {FtnAddress(2, 450, 1, 0), Flavour::kCrash, false, "out/01c20001.cut"},
      {FtnAddress(2, 450, 1, 0), Flavour::kHold, false, "out/01c20001.hut"},
      {FtnAddress(2, 450, 1, 0), Flavour::kDirect, false, "out/01c20001.dut"},
      {FtnAddress(2, 450, 1, 0), Flavour::kNormal, true, "out/2.450.1.0.out"},
      // Point and zone directories are made on first use.
      {FtnAddress(2, 450, 2, 7), Flavour::kCrash, false, "out/01c20002.pnt/00000007.cut"},
      {FtnAddress(3, 690, 12, 4), Flavour::kNormal, false, "out.003/02b2000c.pnt/00000004.out"},
  };
  // Packets from earlier rows stay in fs. Each row names a different packet, so each one holds
  // exactly the one message.
  for (const auto& r : rows) {
    opts.useAso = r.aso;
    ASSERT_EQ(kOutboundDone, Add(r.link, r.flavour)) << r.packet;
    EXPECT_EQ(Names{"Message 1"}, Subjects(r.packet)) << r.packet;
    const std::string dir = platform::DirectoryOf(r.packet);
    // No busy flag may remain in the packet's directory once the add returns.
    for (const std::string& name : fs.Names(dir))
      EXPECT_EQ(std::string::npos, name.find(".bsy")) << dir << "/" << name;
    // The header names the link and our address towards it.
    ReadResult read = ReadAll(fs.Content(r.packet));
    EXPECT_EQ(r.link.ToStr(), FtnAddress(read.head.destZone, read.head.destNet,
                                         read.head.destNode, read.head.destPoint)
                                  .ToStr());
    // The packet's sender is our address chosen for that link, not always the main one.
    EXPECT_EQ(own.OurAkaFor(r.link).ToStr(), read.head.Sender().ToStr());
  }
}

TEST_F(OutboundTargetTest, LaterMessagesFollowAndTheHeaderIsRenewed) {
  const FtnAddress link(2, 450, 1, 0);
  ASSERT_EQ(kOutboundDone, Add(link, Flavour::kNormal));
  // An old header, as another program may have left it.
  std::string bytes = fs.Content("out/01c20001.out");
  // These two bytes overwrite the header's year field, low byte first; the check after the third
  // add shows the header was written anew.
  bytes[4] = static_cast<char>(0xd4);  // 2004
  bytes[5] = 0x07;
  fs.AddFile("out/01c20001.out", bytes);
  // With a password now stored for the link, the next add must also rewrite the header to carry
  // it.
  passwords.Add(link, "secret");
  Netmail(2);
  ASSERT_EQ(kOutboundDone, Add(link, Flavour::kNormal));
  Netmail(3);
  ASSERT_EQ(kOutboundDone, Add(link, Flavour::kNormal));
  EXPECT_EQ((Names{"Message 1", "Message 2", "Message 3"}), Subjects("out/01c20001.out"));
  ReadResult r = ReadAll(fs.Content("out/01c20001.out"));
  EXPECT_NE(2004, r.head.year);
  // The password is stored in lower case and written into the header in capitals.
  EXPECT_EQ("SECRET", r.head.Password());
  // A packet this run wrote is not read through again; one changed by
  // another program is.
  Outbound fresh(&opts);
  OutboundTarget target(fresh);
  ASSERT_TRUE(target.SetAddress(link));
  EXPECT_EQ(kOutboundDone, target.OpenPacket(Flavour::kNormal));
}

// With the originals' removal deferred, new packet names are made durable
// once per directory, just before the first original goes.
TEST_F(OutboundTargetTest, NewNamesAreSyncedBeforeTheFirstOriginalGoes) {
  // With opts.removals set, newly created packet names are not synced when they are made but when
  // the removals are flushed.
  DeferredRemovals removals(fs);
  opts.removals = &removals;
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 2, 7), Flavour::kNormal));
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 3, 0), Flavour::kCrash));
  Netmail(2);
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  EXPECT_EQ((Names{"Message 1", "Message 2"}), Subjects("out/01c20001.out"));
  // Four adds, three of them new names in two directories, and no sync has happened yet.
  EXPECT_EQ(Names{}, fs.DirectorySyncs());
  fs.AddFile("netmail/1.msg", "routed");
  removals.Defer("netmail/1.msg");
  EXPECT_EQ(0, removals.Flush());
  // out is synced once for both 01c20001.out and 01c20003.cut, the point directory once, and the
  // deferred file goes only after that.
  EXPECT_EQ((Names{"out", "out/01c20002.pnt"}), fs.DirectorySyncs());
  EXPECT_FALSE(platform::PathExists(fs, "netmail/1.msg"));
}

TEST_F(OutboundTargetTest, ExistingPacketInCapitalsIsAddedTo) {
  fs.AddFile("out/01C20001.OUT", TestPacket(1));
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  // The packet already in capitals is found and added to after its own message.
  EXPECT_EQ((Names{"Subject 1", "Message 1"}), Subjects("out/01C20001.OUT"));
  // No lower-case twin is made and no flag is left.
  EXPECT_EQ(Names{"01C20001.OUT"}, fs.Names("out"));
}

// The flag blocks the link in any of the three spellings, and in the point directory as the one
// spelling of a name with no letters.
TEST_F(OutboundTargetTest, BusyLinkIsLeftAlone) {
  const struct {
    FtnAddress link;
    const char* dir;
    const char* flag;
  } rows[] = {
      {FtnAddress(2, 450, 1, 0), "out", "01c20001.bsy"},
      {FtnAddress(2, 450, 1, 0), "out", "01C20001.BSY"},
      {FtnAddress(2, 450, 1, 0), "out", "01c20001.BSY"},
      // A name without letters has one spelling in capitals.
      {FtnAddress(2, 450, 2, 7), "out/01c20002.pnt", "00000007.BSY"},
  };
  // The holder runs: this process.
  const std::string holder = std::to_string(getpid()) + "\n";
  for (const auto& r : rows) {
    const std::string flag = std::string(r.dir) + "/" + r.flag;
    fs.Remove("out/01c20001.out");
    // The flag names this process, which is running, so it is never taken over.
    fs.AddFile(flag, holder);
    EXPECT_EQ(kOutboundBusy, Add(r.link, Flavour::kNormal)) << flag;
    EXPECT_EQ(kOutboundBusy, PollLink(r.link, Flavour::kCrash)) << flag;
    // The directory holds only the flag, with no packet and no flag of ours, and the flag's
    // content is unchanged.
    EXPECT_EQ(Names{r.flag}, fs.Names(r.dir));
    EXPECT_EQ(holder, fs.Content(flag));
    fs.Remove(flag);
    // The point directory made for the flag is removed so the next row starts with out alone.
    if (std::string(r.dir) != "out") fs.RemoveDirectory(r.dir);
  }
  // IgnoreBSY: neither honoured nor made.
  opts.ignoreBsy = true;
  fs.AddFile("out/01c20001.bsy", "");
  EXPECT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  EXPECT_EQ((Names{"01c20001.bsy", "01c20001.out"}), fs.Names("out"));
  fs.Remove("out/01c20001.bsy");
  EXPECT_EQ(kOutboundDone, Add(FtnAddress(3, 690, 12, 0), Flavour::kNormal));
  EXPECT_EQ(Names{"02b2000c.out"}, fs.Names("out.003"));
}

// The id of a process that has ended: a child that exited at once.
int DeadProcessId() {
  // The child exits at once and waitpid reaps it, so the returned id names no running process.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<int>(pid);
}

// A flag names its holder; one whose holder no longer runs was left by a
// run that was killed, and would keep the link from its mail for good.
TEST_F(OutboundTargetTest, FlagOfAProcessThatIsGoneIsTakenOver) {
  const std::string dead = std::to_string(DeadProcessId());
  const std::string alive = std::to_string(getpid());
  // A trailing newline, a leading space with CRLF, or no newline at all still read as a process
  // id. A word after the id, zero, or a number too large leave the flag in force.
  const struct {
    const char* flag;
    std::string text;
    bool taken;
  } rows[] = {
      {"01c20001.bsy", dead + "\n", true},
      {"01c20001.bsy", " " + dead + "\r\n", true},
      {"01C20001.BSY", dead, true},
      {"01c20001.bsy", alive + "\n", false},
      // Without a readable process id a flag is what it always was.
      {"01c20001.bsy", "", false},
      {"01c20001.bsy", dead + " binkd\n", false},
      {"01c20001.bsy", "0\n", false},
      {"01c20001.bsy", "99999999999\n", false},
  };
  const FtnAddress link(2, 450, 1, 0);
  for (const auto& r : rows) {
    const std::string flag = std::string("out/") + r.flag;
    fs.Remove("out/01c20001.out");
    fs.AddFile(flag, r.text);
    // Each row gets its own capture, so the log text checked is only that row's.
    LogCapture capture(5);
    EXPECT_EQ(r.taken ? kOutboundDone : kOutboundBusy, Add(link, Flavour::kNormal)) << r.text;
    if (r.taken) {
      EXPECT_EQ(Names{"01c20001.out"}, fs.Names("out")) << r.text;
      // The takeover is logged once, naming the flag as it was spelled on disk.
      EXPECT_EQ("Busy flag '" + flag + "' of process " + dead +
                    ", which is not running, removed.\n",
                capture.Text());
    } else {
      // An untaken flag is left byte for byte with nothing logged, and the test removes it before
      // the next row.
      EXPECT_EQ(Names{r.flag}, fs.Names("out")) << r.text;
      EXPECT_EQ(r.text, fs.Content(flag));
      EXPECT_EQ("", capture.Text());
      fs.Remove(flag);
    }
  }
  // Ours names this process, as the mailer's names the mailer.
  OutboundTarget target(outbound);
  ASSERT_TRUE(target.SetAddress(link));
  // Lock writes this process's id and a newline, the same form the takeover rows parse.
  ASSERT_EQ(LockResult::kHeld, target.Lock());
  EXPECT_EQ(alive + "\n", fs.Content("out/01c20001.bsy"));
}

TEST_F(OutboundTargetTest, EmptyShortAndDamagedPacketsStayAsTheyAre) {
  const FtnAddress link(2, 450, 1, 0);
  std::string damaged = TestPacket(2);
  // Cut five bytes short, the packet no longer reads through to its closing word.
  damaged.resize(damaged.size() - 5);
  const struct {
    std::string bytes;
    bool addToNull;
    OutboundResult result;
    Names after;  // what the packet holds then
    const char* log;
  } rows[] = {
      {"", false, kOutboundNullPacket, {"<damaged>"}, ""},
      {"", true, kOutboundDone, {"Message 1"}, ""},
      {std::string(59, 'x'), false, kOutboundBadPacket, {"<damaged>"}, ""},
      {damaged, false, kOutboundBadPacket, {"<damaged>"},
       "Packet 'out/01c20001.out' is damaged; no message is added to it.\n"},
      // Bytes an append cut short left behind the end.
      {TestPacket(1) + std::string("\x01\x00\x02", 3), false, kOutboundDone, {"Subject 1", "Message 1"},
       "Packet 'out/01c20001.out': 3 bytes after its end cut off.\n"},
  };
  // An empty file is refused unless addToNullPkt is set, and then it becomes a new packet. Short
  // filler and a cut packet are refused. Bytes past a sound end are cut off and logged before the
  // message goes in.
  for (const auto& r : rows) {
    fs.AddFile("out/01c20001.out", r.bytes);
    opts.addToNullPkt = r.addToNull;
    LogCapture capture(5);
    EXPECT_EQ(r.result, Add(link, Flavour::kNormal)) << r.bytes.size();
    EXPECT_EQ(r.after, Subjects("out/01c20001.out"));
    // Whenever the add is refused, the packet's bytes are exactly what they were.
    if (r.result != kOutboundDone) {
      EXPECT_EQ(r.bytes, fs.Content("out/01c20001.out"));
    }
    // Whatever the row, no busy flag is left beside the packet.
    EXPECT_EQ(Names{"01c20001.out"}, fs.Names("out"));  // no flag left
    EXPECT_EQ(r.log, capture.Text());
  }
}

TEST_F(OutboundTargetTest, FailuresReleaseTheFlagAndKeepThePacket) {
  const FtnAddress link(2, 450, 1, 0);
  fs.AddFile("out/01c20001.out", TestPacket(1));
  LogCapture capture(5);
  // The write budget runs out partway through the append; afterwards the packet still reads with
  // only its old message.
  fs.FailWritesAfter(30, ENOSPC);
  EXPECT_EQ(kOutboundFileError, Add(link, Flavour::kNormal));
  fs.FailWritesAfter(0, 0);
  EXPECT_EQ(Names{"Subject 1"}, Subjects("out/01c20001.out"));
  // Opening the packet by this name is refused, which gives the second log line.
  fs.FailOpen("01c20001.out", EACCES);
  EXPECT_EQ(kOutboundFileError, Add(link, Flavour::kNormal));
  fs.FailOpen("", 0);
  EXPECT_EQ(Names{"01c20001.out"}, fs.Names("out"));
  // A flag that cannot be made for another reason than its existence.
  fs.AddFile("out.003", "a file where the zone directory belongs");
  EXPECT_EQ(kOutboundFileError, Add(FtnAddress(3, 690, 12, 0), Flavour::kNormal));
  EXPECT_EQ("Unable to write packet 'out/01c20001.out', Errno: 28\n"
            "Unable to open packet 'out/01c20001.out', Errno: 13\n"
            "Unable to create busy flag 'out.003/02b2000c.bsy', Errno: 20\n",
            capture.Text());
}

TEST_F(OutboundTargetTest, AttachedFilesAreListedOnce) {
  fs.AddFile("in/a.zip", "a");
  fs.AddFile("in/b.zip", "b");
  // kKFS makes each listed path start with ^; the attach-packet test below, without it, lists the
  // files bare.
  msg.Set(Message::kAtt);
  msg.Set(Message::kKFS);
  msg.SetSubject("a.zip b.zip");
  const FtnAddress link(2, 450, 1, 0);
  ASSERT_EQ(kOutboundDone, Add(link, Flavour::kCrash));
  // The same message added a second time must not list its files again.
  ASSERT_EQ(kOutboundDone, Add(link, Flavour::kCrash));
  EXPECT_EQ("^/node/in/a.zip\n^/node/in/b.zip\n", fs.Content("out/01c20001.clo"));
  // The message itself goes into the packet twice; only the list is kept free of repeats.
  EXPECT_EQ((Names{"a.zip b.zip", "a.zip b.zip"}), Subjects("out/01c20001.cut"));
  EXPECT_EQ((Names{"01c20001.clo", "01c20001.cut"}), fs.Names("out"));
}

TEST_F(OutboundTargetTest, AttachListIsPutBackWhenThePacketFails) {
  fs.AddFile("in/a.zip", "a");
  fs.AddFile("out/01c20001.flo", "/files/old.zip\n");
  msg.Set(Message::kAtt);
  msg.SetSubject("a.zip");
  // Only the packet's final rename fails, after the attach list has already been updated.
  RenameFaultFileSystem faulty(fs);
  faulty.failRenameTo = "out/01c20001.out";
  // Both the options and the attach scope must go through the faulty file system, or the write
  // would bypass the fault.
  opts.fs = &faulty;
  scope.fs = &faulty;
  LogCapture capture(5);
  EXPECT_EQ(kOutboundFileError, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  // The list is put back to its old content, and no temporary file is left in out.
  EXPECT_EQ("/files/old.zip\n", fs.Content("out/01c20001.flo"));
  EXPECT_EQ(Names{"01c20001.flo"}, fs.Names("out"));
  EXPECT_EQ("Unable to write packet 'out/01c20001.out', Errno: 5\n", capture.Text());
  // A list that was not there goes again.
  fs.Remove("out/01c20001.flo");
  // A list that did not exist before the failed add is removed again, leaving out empty.
  EXPECT_EQ(kOutboundFileError, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  EXPECT_EQ(Names{}, fs.Names("out"));
}

TEST_F(OutboundTargetTest, AttachPacketIsNamedAfterTheFiles) {
  fs.AddFile("in/a.zip", "a");
  fs.AddFile("in/b.zip", "b");
  fs.AddDirectory("apkt");
  // With apktDir set, the message goes into its own packet there, listed after the files with a ^,
  // and no mail packet is made in out.
  opts.apktDir = "apkt";
  msg.Set(Message::kAtt);
  msg.SetSubject("a.zip b.zip");
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 1, 0), Flavour::kHold));
  const Names packets = fs.Names("apkt");
  ASSERT_EQ(1u, packets.size());
  EXPECT_EQ(Names{"a.zip b.zip"}, Subjects("apkt/" + packets[0]));
  EXPECT_EQ("/node/in/a.zip\n/node/in/b.zip\n^/node/apkt/" + packets[0] + "\n",
            fs.Content("out/01c20001.hlo"));
  EXPECT_EQ(Names{"01c20001.hlo"}, fs.Names("out"));  // no mail packet

  // Unlisted, the packet would never be sent: it goes again.
  fs.AddDirectory("out/01c20002.hlo");
  LogCapture capture(5);
  // A directory stands where 2:450/2's hold list belongs. The new attach packet cannot be listed,
  // so it is removed and apkt holds only the first one.
  EXPECT_EQ(kOutboundAttachError, Add(FtnAddress(2, 450, 2, 0), Flavour::kHold));
  EXPECT_EQ(packets, fs.Names("apkt"));
}

TEST_F(OutboundTargetTest, FileBoxesGetCopiesOfTheFiles) {
  fs.AddFile("in/a.zip", "a");
  fs.AddDirectory("boxes");
  opts.fileBoxDir = "boxes/";
  // With file boxes on, the files are copied into the link's box and the original stays in in/.
  opts.useFileBoxes = true;
  opts.fileBoxType = FileBoxStyle::kTmshort;
  msg.Set(Message::kAtt);
  msg.SetSubject("a.zip");
  LogCapture capture(5);
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 1, 0), Flavour::kHold));
  EXPECT_EQ(Names{"a.zip"}, fs.Names("boxes/020E2001.00h"));
  EXPECT_EQ("a", fs.Content("in/a.zip"));
  // The message still goes into the hold packet in out.
  EXPECT_EQ(Names{"a.zip"}, Subjects("out/01c20001.hut"));

  // With an attach-packet directory the message travels in the box too.
  fs.AddDirectory("apkt");
  opts.apktDir = "apkt";
  opts.fileBoxType = FileBoxStyle::kLong;
  // Long-style box for 2:450/2; here the message's packet is put into the box instead of apkt.
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 2, 0), Flavour::kCrash));
  const Names box = fs.Names("boxes/2.450.2.0");
  ASSERT_EQ(2u, box.size());
  EXPECT_EQ("a.zip", box[1]);
  EXPECT_EQ(Names{"a.zip"}, Subjects("boxes/2.450.2.0/" + box[0]));
  EXPECT_EQ(Names{}, fs.Names("apkt"));
}

// Poll makes an empty list of the flavour asked for and leaves an existing list's content alone.
TEST_F(OutboundTargetTest, PollMakesAnEmptyAttachList) {
  ASSERT_EQ(kOutboundDone, PollLink(FtnAddress(2, 450, 1, 0), Flavour::kDirect));
  EXPECT_TRUE(fs.Exists("out/01c20001.dlo"));
  EXPECT_EQ("", fs.Content("out/01c20001.dlo"));
  fs.AddFile("out/01c20001.flo", "/files/x.zip\n");
  ASSERT_EQ(kOutboundDone, PollLink(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  EXPECT_EQ("/files/x.zip\n", fs.Content("out/01c20001.flo"));
  EXPECT_EQ((Names{"01c20001.dlo", "01c20001.flo"}), fs.Names("out"));
  LogCapture capture(5);
  // A list that cannot be opened makes the poll fail, and the failure is logged with its errno.
  fs.FailOpen("01c20001.clo", EACCES);
  EXPECT_EQ(kOutboundFileError, PollLink(FtnAddress(2, 450, 1, 0), Flavour::kCrash));
  EXPECT_EQ("PKT.Poll: Unbale to create/open 'out/01c20001.clo', Errno: 13\n",
            capture.Text());
}

TEST_F(OutboundTargetTest, OnlyPlainAddressesAreLinks) {
  OutboundTarget target(outbound);
  // An undefined point is accepted and shown without a point part.
  EXPECT_TRUE(target.SetAddress(FtnAddress(2, 450, 1, AF_UNDEF)));
  EXPECT_EQ("2:450/1", target.address().ToStr());
  // A wildcard node, an undefined zone and a default address are all refused.
  EXPECT_FALSE(target.SetAddress(FtnAddress(2, 450, AF_ANY, 0)));
  EXPECT_FALSE(target.SetAddress(FtnAddress(AF_UNDEF, 450, 1, 0)));
  EXPECT_FALSE(target.SetAddress(FtnAddress()));
  // The last SetAddress was refused, so the target has no link and AddMessage writes nothing,
  // despite the address accepted earlier.
  EXPECT_EQ(kOutboundFileError, target.AddMessage(msg, Flavour::kNormal, scope));
  EXPECT_EQ(Names{}, fs.Names("out"));
}

TEST_F(OutboundTargetTest, NothingIsWrittenWithoutAnOutbound) {
  // With no outbound directory, both adding and polling fail and each logs one line.
  opts.outbound.clear();
  LogCapture capture(5);
  EXPECT_EQ(kOutboundFileError, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  EXPECT_EQ(kOutboundFileError, PollLink(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  EXPECT_EQ("Outbound directory not specified.\nOutbound directory not specified.\n",
            capture.Text());
  EXPECT_EQ(Names{}, fs.Names("out"));
}

TEST_F(OutboundTargetTest, PasswordGoesIntoThePacketOnly) {
  passwords.Add(FtnAddress(2, 450, 1, 0), "pw4link");
  // At the highest log level the password still appears in no log line, in either case.
  LogCapture capture(65535);
  TheLog.SetLevel(65535);
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 1, 0), Flavour::kNormal));
  EXPECT_EQ("PW4LINK", ReadAll(fs.Content("out/01c20001.out")).head.Password());
  EXPECT_EQ(std::string::npos, capture.Text().find("PW4LINK"));
  EXPECT_EQ(std::string::npos, capture.Text().find("pw4link"));
  ASSERT_EQ(kOutboundDone, Add(FtnAddress(2, 450, 2, 0), Flavour::kNormal));
  // A link with no stored password gets an empty header password.
  EXPECT_EQ("", ReadAll(fs.Content("out/01c20002.out")).head.Password());
}

// The busy flag a crash would strand is removed by the crash handler.
TEST(OutboundCrashTest, CrashHandlerRemovesTheBusyFlag) {
  // A real directory, since the crash handler works on actual files from inside the child run by
  // EXPECT_EXIT.
  TempDir d;
  OwnAddresses own;
  own.SetMain(FtnAddress(2, 5020, 9999, 0));
  OutboundOptions opts;
  opts.outbound = d.path() + "/out/";
  opts.own = &own;
  Outbound outbound(&opts);
  EXPECT_EXIT(
      {
        // The crash report goes to the working directory.
        std::filesystem::current_path(d.path());
        OutboundTarget target(outbound);
        target.SetAddress(FtnAddress(2, 450, 1, 0));
        if (target.Lock() != LockResult::kHeld) std::exit(1);
        if (!platform::PathExists((d.path() + "/out/01c20001.bsy").c_str())) std::exit(2);
        CrashHandler(11);
      },
      ::testing::ExitedWithCode(255), "");
  // After the child exits, the parent finds no flag left in out and finds the crash report file in
  // the directory.
  EXPECT_EQ("", d.Names("out"));
  EXPECT_TRUE(d.Exists("Molvex.err"));
}

}  // namespace
