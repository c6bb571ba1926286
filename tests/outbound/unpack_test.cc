// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/unpack.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "bases/deferred_removals.h"
#include "bases/msg_dir_base.h"
#include "bases/pkt/pkt_password.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "message/message_text.h"
#include "message/via.h"
#include "outbound/outbound_target.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "platform/memory_file_system.h"
#include "support/fake_msg_base.h"
#include "support/faulty_file_system.h"
#include "support/journal_file_system.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

using Names = std::vector<std::string>;

// Reports whether part occurs anywhere in text.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Wraps the messages into one packet under the fixture's test header.
std::string Packet(const std::vector<PackedMessage>& messages) {
  std::string out;
  EncodePacket(TestHeader(), messages, &out);
  return out;
}

// Message n with a body that names it and, at its end, the Via line of
// another system that handled it before us.
void MakeNetmail(Message* m, int n, const FtnAddress& to, uint32_t flags,
                 const std::string& subject, const MessageOptions& opts) {
  // Clearing first means no field of a previous message survives.
  m->Clear();
  m->fromAddr = FtnAddress(2, 5020, 9999, 0);
  m->toAddr = to;
  m->SetFromName("Demo Sysop");
  m->SetToName("Sysop " + std::to_string(n));
  // The subject defaults to "Message n", which lets the tests tell messages apart after unpacking.
  m->SetSubject(subject.empty() ? "Message " + std::to_string(n) : subject);
  m->date = 1078466822;
  // kPvt is always set, and the flags given are added to it.
  m->Set(Message::kPvt | flags);
  // The MSGID varies with n%10. The final Via line stands for another system, so a test can check
  // that unpacking strips only ours.
  SetText(*m,
          "\x01MSGID: 2:5020/9999 0000abc" + std::to_string(n % 10) + "\rBody " +
              std::to_string(n) + ".\r\x01Via 2:5020/1 @20040305.080800.UTC Other 1.0\r",
          opts);
}

// The in-memory file system, except that one file cannot be removed.
class StuckFileSystem : public platform::MemoryFileSystem {
 public:
  std::string stuck;
  int Remove(const std::string& path) override {
    // Returning EACCES for the stuck path makes the error text "Permission denied". Every other
    // path is removed normally.
    return path == stuck ? EACCES : MemoryFileSystem::Remove(path);
  }
};

// The outbound, the options and the run context all share one StuckFileSystem and one set of own
// addresses, so files written by Route are what Unpack reads.
class UnpackTest : public ::testing::Test {
 protected:
  UnpackTest() {
    own.SetMain(FtnAddress(2, 5020, 9999, 0));
    messageOptions.own = &own;
    opts.fs = &fs;
    opts.outbound = "/node/out/";
    opts.own = &own;
    opts.passwords = &passwords;
    opts.message = &messageOptions;
    // The work directory is the base for the zone directories next to the outbound, such as
    // /node/out.003.
    opts.workDir = "/node";
    fs.AddDirectory("/node/out");
    fs.AddDirectory("/node/in");
    // Attached file names in subjects are resolved against this inbound.
    limits.fileInbound = "/node/in/";
    ctx.message = &messageOptions;
    ctx.own = &own;
    ctx.fs = &fs;
    // outbound is a field built from opts. Tests that change opts therefore change it too.
    ctx.outbound = &outbound;
    ctx.globalLimits = &limits;
  }

  // Routes message n to the link as the Route action does: our Via line
  // added, the message packed into the outbound.
  void Route(int n, const char* link, Flavour flavour, uint32_t flags = 0,
             const std::string& subject = "") {
    Message m;
    // The message is made, our Via line is added, and then it is packed under the link's address.
    // Unpacking can then be checked for removing exactly that Via line.
    MakeNetmail(&m, n, FtnAddress::FromText(link), flags, subject, messageOptions);
    AddVia(m, messageOptions);
    OutboundTarget target(outbound);
    ASSERT_TRUE(target.SetAddress(FtnAddress::FromText(link)));
    // The scope tells AddMessage where attached files live.
    const AttachScope scope{&fs, limits.fileInbound, false};
    // A message the outbound does not accept ends the test at once, naming n.
    ASSERT_EQ(kOutboundDone, target.AddMessage(m, flavour, scope)) << n;
  }

  // Unpacks the outbound into the target; the log it wrote.
  std::string Unpack(MsgBase* target = nullptr) {
    // The capture is opened before unpacking and read after it, so the returned text holds only
    // this run's lines.
    LogCapture log(105);
    // Every unpack here is expected to succeed; the one test that expects refusal calls
    // UnpackOutbound directly.
    EXPECT_TRUE(UnpackOutbound(ctx, target ? target : &base, nullptr));
    return log.Text();
  }

  // The subjects are sorted because packets may be unpacked in any order.
  Names Written() const {
    Names out;
    for (const StoredMessage& m : base.written) out.push_back(m.subject);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every file below the directory, with its path from there.
  Names Files(const std::string& dir) const {
    Names out;
    for (const std::string& name : fs.Names(dir)) {
      const std::string path = dir + "/" + name;
      platform::FileStat st;
      // Stat is not const, and Files is, hence the cast. A directory is descended into, and
      // anything else counts as a file.
      if (const_cast<StuckFileSystem&>(fs).Stat(path, &st) == 0 && st.is_dir) {
        for (const std::string& sub : Files(path)) out.push_back(name + "/" + sub);
      } else {
        out.push_back(name);
      }
    }
    return out;
  }

  // The fake base "temp/" prefixes its message names, and that prefix shows in the log lines.
  StuckFileSystem fs;
  OwnAddresses own;
  PasswordList passwords;
  MessageOptions messageOptions;
  OutboundOptions opts;
  Outbound outbound{&opts};
  BlockLimits limits;
  RunContext ctx;
  FakeMsgBase base{"temp/"};
};

TEST_F(UnpackTest, RoutedMailComesBackOnceWithoutOurVia) {
  Route(1, "2:450/1", Flavour::kCrash);
  Route(2, "2:450/1", Flavour::kCrash);
  Route(3, "2:450/2.7", Flavour::kNormal);
  Route(4, "3:690/12", Flavour::kHold);
  Route(5, "3:690/12.4", Flavour::kDirect);
  // Crash to 2:450/1 gives 01c20001.cut, and both messages share it. The point 2:450/2.7 gets its
  // own .pnt directory. Zone 3 goes to out.003 with hold (.hut) and direct (.dut).
  ASSERT_EQ(Names({"01c20001.cut", "01c20002.pnt/00000007.out"}), Files("/node/out"));
  ASSERT_EQ(Names({"02b2000c.hut", "02b2000c.pnt/00000004.dut"}), Files("/node/out.003"));

  const std::string log = Unpack();
  EXPECT_EQ(Names({"Message 1", "Message 2", "Message 3", "Message 4", "Message 5"}),
            Written());
  for (const StoredMessage& m : base.written) {
    // Header, kludges and text as routed; the other system's Via stays.
    EXPECT_EQ("Demo Sysop", m.fromName);
    EXPECT_TRUE(Has(m.text, "\x01MSGID: 2:5020/9999 0000abc")) << m.text;
    EXPECT_TRUE(Has(m.text, "\rBody ")) << m.text;
    EXPECT_TRUE(Has(m.text, "\x01Via 2:5020/1 @20040305.080800.UTC Other 1.0\r")) << m.text;
    // Our own Via line, which names this program, is gone from each stored message.
    EXPECT_FALSE(Has(m.text, " Molvex ")) << m.text;
  }
  for (const StoredMessage& m : base.written) {
    // The node address stays without a point and the point address keeps its point.
    if (m.subject == "Message 4") {
      EXPECT_EQ("3:690/12", m.toAddr.ToStr());
    }
    if (m.subject == "Message 5") {
      EXPECT_EQ("3:690/12.4", m.toAddr.ToStr());
    }
  }
  // Nothing stays behind: no packet, no busy flag.
  EXPECT_EQ(Names({"01c20002.pnt"}), fs.Names("/node/out"));
  EXPECT_EQ(Names{}, fs.Names("/node/out/01c20002.pnt"));
  EXPECT_EQ(Names({"02b2000c.pnt"}), fs.Names("/node/out.003"));
  EXPECT_TRUE(Has(log, "Unpack /node/out/01c20001.cut\n")) << log;
  EXPECT_TRUE(Has(log, "Outbound unpacked: 5 messages.\n")) << log;
}

TEST_F(UnpackTest, WalksTheOutboundItsZoneAndPointDirectoriesOnly) {
  const std::string one = Packet({TestMessage(1)});
  fs.AddFile("/node/out/01c20001.out", Packet({TestMessage(1)}));
  fs.AddFile("/node/out.003/02b2000c.out", Packet({TestMessage(2)}));
  // A zone directory with an upper-case hex extension is walked, and so is an upper-case .PNT
  // point directory.
  fs.AddFile("/node/out.ABC/00010001.OUT", Packet({TestMessage(3)}));
  fs.AddFile("/node/out/01c20002.pnt/00000007.cut", Packet({TestMessage(4)}));
  fs.AddFile("/node/out.003/02b2000c.PNT/00000004.hut", Packet({TestMessage(5)}));
  // Not outbound directories, or not reached from one.
  fs.AddFile("/node/out.TMP/00010002.out", one);
  fs.AddFile("/node/out/01c20002.pnt/00000001.pnt/00000001.out", one);
  fs.AddFile("/node/outbound.003/00010003.out", one);
  fs.AddFile("/node/out.004", one);
  // Neither a mail packet nor an attach list of ours.
  fs.AddFile("/node/out/01c20001.iut", one);
  fs.AddFile("/node/out/01c20001.pkt", one);
  Unpack();
  EXPECT_EQ(Names({"Subject 1", "Subject 2", "Subject 3", "Subject 4", "Subject 5"}),
            Written());
  EXPECT_EQ(Names({"01c20001.iut", "01c20001.pkt", "01c20002.pnt/00000001.pnt/00000001.out"}),
            Files("/node/out"));
  EXPECT_EQ(Names{"00010002.out"}, fs.Names("/node/out.TMP"));
  EXPECT_EQ(Names{"00010003.out"}, fs.Names("/node/outbound.003"));
  EXPECT_TRUE(fs.Exists("/node/out.004"));
}

TEST_F(UnpackTest, OutboundWithoutDirectoryPartFindsZonesInTheWorkingDirectory) {
  // A relative outbound with no directory part looks for its zone directories relative to the
  // current directory, not the work directory.
  opts.outbound = "out/";
  fs.AddFile("out/01c20001.out", Packet({TestMessage(1)}));
  fs.AddFile("out.003/02b2000c.out", Packet({TestMessage(2)}));
  Unpack();
  EXPECT_EQ(Names({"Subject 1", "Subject 2"}), Written());
  // The zone directory itself stays, emptied.
  EXPECT_EQ(Names{}, fs.Names("out.003"));
}

TEST_F(UnpackTest, PacketSizeDecidesWhetherItIsRead) {
  // Rows: an empty packet and a 40-byte one that is not a packet are logged and kept unchanged. A
  // whole packet with three messages, one with none and one with bytes after its end are unpacked
  // and removed.
  const struct {
    std::string bytes;
    const char* line;  // in the log
    size_t messages;
    bool kept;
  } rows[] = {
      {"", "Packet /node/out/01c20001.hut have null size. Skipped.\n", 0, true},
      {std::string(40, '\x02'), "Packet /node/out/01c20001.hut is wrong.\n", 0, true},
      {TestPacket(3), "Unpack /node/out/01c20001.hut\n", 3, false},
      // A packet without messages is gone as well.
      {TestPacket(0), "Unpack /node/out/01c20001.hut\n", 0, false},
      // Bytes behind the closing word are not a message.
      {TestPacket(2) + "junk", "Unpack /node/out/01c20001.hut\n", 2, false},
  };
  for (const auto& r : rows) {
    base.written.clear();
    // AddFile replaces the file each row, since the earlier rows may have removed it.
    fs.AddFile("/node/out/01c20001.hut", r.bytes);
    const std::string log = Unpack();
    EXPECT_TRUE(Has(log, r.line)) << r.line << log;
    EXPECT_EQ(r.messages, base.written.size()) << r.line;
    EXPECT_EQ(r.kept, fs.Exists("/node/out/01c20001.hut")) << r.line;
    if (r.kept) {
      EXPECT_EQ(r.bytes, fs.Content("/node/out/01c20001.hut"));
    }
  }
}

TEST_F(UnpackTest, DamagedPacketKeepsWhatWasNotUnpacked) {
  const std::string two = TestPacket(2);
  // The packet is cut just before its closing word.
  const std::string open = two.substr(0, two.size() - 2);  // without its closing word
  const struct {
    const char* what;
    std::string bytes;
    std::string rest;  // what follows the header afterwards
  } rows[] = {
      // The damage stays for the sysop, the packet ends as a packet does.
      {"garbage after a message", open + std::string("\x07\x00garbage", 9),
       std::string("\x07\x00garbage\x00\x00", 11)},
      {"garbage before the closing word", open + std::string("\x07\x00gar\x00\x00", 7),
       std::string("\x07\x00gar\x00\x00", 7)},
  };
  for (const auto& r : rows) {
    base.written.clear();
    fs.AddFile("/node/out/01c20001.out", r.bytes);
    const std::string log = Unpack();
    EXPECT_EQ(Names({"Subject 1", "Subject 2"}), Written()) << r.what;
    EXPECT_TRUE(Has(log, "   Error: Destroyed packet.\n")) << r.what << log;
    EXPECT_TRUE(Has(log, "Packet /node/out/01c20001.out is kept without its 2 unpacked "
                         "messages.\n"))
        << r.what << log;
    // The packet is rewritten as its header followed by the rest. The two stored messages are
    // taken out, so a later run cannot store them twice.
    EXPECT_EQ(r.bytes.substr(0, pktfmt::kHeaderSize) + r.rest,
              fs.Content("/node/out/01c20001.out"))
        << r.what;
    // The next run finds nothing it stored before.
    base.written.clear();
    // The rest holds no whole message, so the next run stores nothing and leaves the file in
    // place.
    Unpack();
    EXPECT_EQ(Names{}, Written()) << r.what;
    EXPECT_TRUE(fs.Exists("/node/out/01c20001.out")) << r.what;
  }
}

// A packet that ends before its closing word (a writer killed, a disk
// full) holds nothing after its last whole message. Once its messages are
// stored it goes: kept as the header alone, it would take no more mail
// and be called wrong by every later run.
TEST_F(UnpackTest, PacketCutShortGoesOnceItsMessagesAreStored) {
  const std::string three = TestPacket(3);
  const std::string two = TestPacket(2);
  const std::string header = three.substr(0, pktfmt::kHeaderSize);
  const char* const kPath = "/node/out/01c20001.out";
  const struct {
    const char* what;
    std::string bytes;
    Names stored;
    std::string line;
  } rows[] = {
      {"without its closing word", three.substr(0, three.size() - 2),
       {"Subject 1", "Subject 2", "Subject 3"},
       "Packet /node/out/01c20001.out ends without its closing word; removed after its 3 "
       "unpacked messages.\n"},
      {"cut inside a message", three.substr(0, three.size() - 9), {"Subject 1", "Subject 2"},
       "Packet /node/out/01c20001.out ends inside a message; removed after its 2 unpacked "
       "messages, with the " +
           std::to_string(three.size() - 9 - (two.size() - 2)) +
           " bytes of the message cut short.\n"},
      {"the header alone", header, {},
       "Packet /node/out/01c20001.out ends without its closing word; removed after its 0 "
       "unpacked messages.\n"},
      {"a header and a byte", header + "\x02", {},
       "Packet /node/out/01c20001.out ends inside a message; removed after its 0 unpacked "
       "messages, with the 1 bytes of the message cut short.\n"},
  };
  for (const auto& r : rows) {
    base.written.clear();
    fs.AddFile(kPath, r.bytes);
    const std::string log = Unpack();
    EXPECT_EQ(r.stored, Written()) << r.what;
    EXPECT_TRUE(Has(log, r.line)) << r.what << log;
    EXPECT_FALSE(fs.Exists(kPath)) << r.what;
    // The link takes mail again: a new packet that reads through.
    Route(9, "2:450/1", Flavour::kNormal);
    ReadResult after = ReadAll(fs.Content(kPath));
    EXPECT_EQ(PktStop::kEnd, after.stop) << r.what;
    ASSERT_EQ(1u, after.messages.size()) << r.what;
    // The packet is removed so the next row starts without it.
    fs.Remove(kPath);
  }
}

// A packet another program is still writing is left whole for a later
// run: read now, it would be taken for one cut short and removed.
TEST_F(UnpackTest, PacketBeingWrittenIsPassedOver) {
  const std::string three = TestPacket(3);
  const std::string half = three.substr(0, three.size() - 9);
  const char* const kPath = "/node/out/01c20001.out";
  const int64_t now = platform::Now();
  fs.AddFile(kPath, half);
  // The file is given a change time five seconds ago and has no closing word, so it is treated as
  // still being written.
  fs.SetTimes(kPath, now, now - 5);
  std::string log = Unpack();
  EXPECT_TRUE(Has(log, "   PKT '/node/out/01c20001.out' has no closing word yet and changed "
                       "less than a minute ago; passed over.\n"))
      << log;
  // Two minutes is past the one-minute window. Holding a lock on the file brings in the other
  // reason for passing it over.
  fs.SetTimes(kPath, now, now - 120);
  fs.HoldLock(kPath);
  log = Unpack();
  EXPECT_TRUE(Has(log, "   PKT '/node/out/01c20001.out' is locked by another process; passed "
                       "over.\n"))
      << log;
  EXPECT_EQ(Names{}, Written());
  // A packet that is passed over is neither read nor altered.
  EXPECT_EQ(half, fs.Content(kPath));
  // A whole packet changed a moment ago is read at once.
  fs.AddFile("/node/out/01c20002.out", three);
  // A packet that reads through to its closing word is taken even though it just changed.
  fs.SetTimes("/node/out/01c20002.out", now, now);
  Unpack();
  EXPECT_EQ(Names({"Subject 1", "Subject 2", "Subject 3"}), Written());
}

TEST_F(UnpackTest, FailedWriteLeavesTheRestForTheNextRun) {
  fs.AddFile("/node/out/01c20001.out", TestPacket(3));
  // The fake base stores one message, then fails every later write with ENOSPC.
  base.failWriteAfter = 1;
  base.failErrno = ENOSPC;
  const std::string log = Unpack();
  EXPECT_TRUE(Has(log, "   Unable to write message to base temp/: No space left on device"))
      << log;
  EXPECT_EQ(1, ctx.systemWriteErrors);
  EXPECT_EQ(Names{"Subject 1"}, Written());
  // The packet is rewritten to hold only the messages not yet stored, starting with the second.
  ReadResult left = ReadAll(fs.Content("/node/out/01c20001.out"));
  ASSERT_EQ(2u, left.messages.size());
  EXPECT_EQ("Subject 2", left.messages[0].subject);

  // A value of -1 turns off the write failure, so the rest is stored and the packet removed.
  base.failWriteAfter = -1;
  Unpack();
  EXPECT_EQ(Names({"Subject 1", "Subject 2", "Subject 3"}), Written());
  EXPECT_FALSE(fs.Exists("/node/out/01c20001.out"));
}

TEST_F(UnpackTest, BusyLinkIsLeftForALaterRun) {
  // Rows: a lower-case and an upper-case flag both block the link, and setting ignoreBsy does not
  // change that for unpacking.
  const struct {
    const char* flag;
    bool ignoreBsy;
  } rows[] = {
      {"01c20001.bsy", false},
      {"01C20001.BSY", false},
      // Unpacking takes the flag even when routing would not.
      {"01c20001.bsy", true},
  };
  const std::string holder = std::to_string(getpid()) + "\n";  // alive
  for (const auto& r : rows) {
    opts.ignoreBsy = r.ignoreBsy;
    // The packet name is upper case; the flag still applies to it.
    fs.AddFile("/node/out/01C20001.OUT", TestPacket(1));
    fs.AddFile(std::string("/node/out/") + r.flag, holder);
    const std::string log = Unpack();
    EXPECT_TRUE(Has(log, "Packet /node/out/01C20001.OUT is locked.\n")) << r.flag << log;
    EXPECT_EQ(TestPacket(1), fs.Content("/node/out/01C20001.OUT")) << r.flag;
    // Only the packet and the flag are in the directory: unpacking adds no flag or temporary file
    // of its own.
    EXPECT_EQ(2u, fs.Names("/node/out").size()) << r.flag;
    // A flag held by another live process is left exactly as it was.
    EXPECT_EQ(holder, fs.Content(std::string("/node/out/") + r.flag));
    EXPECT_EQ(Names{}, Written());
    fs.Remove(std::string("/node/out/") + r.flag);
  }
  // Once the flag is removed, the packet is unpacked and the outbound is left empty.
  Unpack();
  EXPECT_EQ(Names{"Subject 1"}, Written());
  EXPECT_EQ(Names{}, fs.Names("/node/out"));
}

TEST_F(UnpackTest, AttachedFilesLeaveTheListOfTheirFlavour) {
  fs.AddFile("/node/in/a.zip", "a");
  fs.AddFile("/node/in/b.zip", "b");
  // A crash message with kKFS lists its files in .clo with a "^" prefix. The normal message with
  // kAtt alone goes to .flo without one.
  Route(1, "2:450/1", Flavour::kCrash, Message::kAtt | Message::kKFS, "a.zip b.zip");
  Route(2, "2:450/1", Flavour::kNormal, Message::kAtt, "b.zip");
  Route(3, "2:450/1", Flavour::kNormal);
  ASSERT_EQ("^/node/in/a.zip\n^/node/in/b.zip\n", fs.Content("/node/out/01c20001.clo"));
  ASSERT_EQ("/node/in/b.zip\n", fs.Content("/node/out/01c20001.flo"));
  // A line no message of the packet stands for.
  fs.AddFile("/node/out/01c20001.clo",
             fs.Content("/node/out/01c20001.clo") + "#/node/files/nodelist.z12\r\n");

  Unpack();
  EXPECT_EQ(Names({"Message 3", "a.zip b.zip", "b.zip"}), Written());
  // Lines of the unpacked messages leave the list. The foreign line stays, rewritten with a plain
  // newline.
  EXPECT_EQ("#/node/files/nodelist.z12\n", fs.Content("/node/out/01c20001.clo"));
  // The normal flavour's list is ".flo"; emptied, it goes.
  EXPECT_EQ(Names{"01c20001.clo"}, fs.Names("/node/out"));
  // Unpacking leaves the attached files themselves in the inbound, even one marked for killing
  // once sent.
  EXPECT_TRUE(fs.Exists("/node/in/a.zip"));
}

// A packet that cannot be removed keeps the lines of its files: the
// mailer still sends it, with them.
TEST_F(UnpackTest, PacketThatCannotGoPutsItsListBack) {
  fs.AddFile("/node/in/a.zip", "a");
  Route(1, "2:450/1", Flavour::kCrash, Message::kAtt, "a.zip");
  const std::string packet = fs.Content("/node/out/01c20001.cut");
  // Removing the packet now fails with EACCES.
  fs.stuck = "/node/out/01c20001.cut";
  const std::string log = Unpack();
  EXPECT_TRUE(Has(log, "Unable to remove packet /node/out/01c20001.cut: Permission denied"))
      << log;
  EXPECT_EQ(1, ctx.systemWriteErrors);
  // The message is stored even though its packet stays, so for now it exists in both places.
  EXPECT_EQ(Names{"a.zip"}, Written());
  EXPECT_EQ(packet, fs.Content("/node/out/01c20001.cut"));
  // The list line is written back as it was routed, without a "^" since only kAtt was set.
  EXPECT_EQ("/node/in/a.zip\n", fs.Content("/node/out/01c20001.clo"));
}

TEST_F(UnpackTest, EmptyListStaysAsThePollItIs) {
  fs.AddFile("/node/out/01c20001.flo", "");
  fs.AddFile("/node/out/01c20001.out", TestPacket(1));
  Unpack();
  // An empty list is a poll request, not a list of files, so it outlives the packet removed beside
  // it.
  EXPECT_EQ(Names{"01c20001.flo"}, fs.Names("/node/out"));
}

TEST_F(UnpackTest, AttachPacketsComeBackAndLeaveTheList) {
  // With an attach-packet directory set, each routed attach message gets its own packet there,
  // listed in the link's list file.
  opts.apktDir = "/node/apkt";
  fs.AddDirectory("/node/apkt");
  fs.AddFile("/node/in/a.zip", "a");
  Route(1, "2:450/1", Flavour::kHold, Message::kAtt | Message::kKFS, "a.zip");
  Route(2, "2:450/1.5", Flavour::kNormal, Message::kAtt, "a.zip");
  Route(3, "2:450/1", Flavour::kHold);
  // One packet for each of the two attach messages.
  const Names packets = fs.Names("/node/apkt");
  ASSERT_EQ(2u, packets.size());
  // Lines that name no packet of ours stay.
  const std::string others = "^/node/files/report.zip\n^/node/other/0a1b2c3d.pkt\n";
  fs.AddFile("/node/out/01c20001.hlo", fs.Content("/node/out/01c20001.hlo") + others);

  const std::string log = Unpack();
  EXPECT_EQ(Names({"Message 3", "a.zip", "a.zip"}), Written());
  // The attach packets are unpacked and removed, and their lines leave the list.
  EXPECT_EQ(Names{}, fs.Names("/node/apkt"));
  EXPECT_EQ(others, fs.Content("/node/out/01c20001.hlo"));
  // The point directory made by the second route stays, emptied.
  EXPECT_EQ(Names({"01c20001.hlo", "01c20001.pnt"}), fs.Names("/node/out"));
  EXPECT_EQ(Names{}, fs.Names("/node/out/01c20001.pnt"));
  EXPECT_TRUE(Has(log, "Unpack APkt /node/out/01c20001.hlo\n")) << log;
  for (const std::string& packet : packets)
    EXPECT_TRUE(Has(log, "Unpack /node/apkt/" + packet + "\n")) << log;
}

TEST_F(UnpackTest, DamagedAttachPacketKeepsItsLine) {
  opts.apktDir = "/node/apkt";
  const std::string two = TestPacket(2);
  // The packet is cut before its closing word and two stray bytes are put in its place.
  fs.AddFile("/node/apkt/0a1b2c3d.pkt", two.substr(0, two.size() - 2) + std::string(2, '\x07'));
  fs.AddFile("/node/apkt/0a1b2c3e.pkt", TestPacket(1));
  // Three lines: the damaged packet, a whole one, and one that does not exist.
  fs.AddFile("/node/out/01c20001.flo",
             "^/node/apkt/0a1b2c3d.pkt\n^/node/apkt/0a1b2c3e.pkt\n^/node/apkt/0a1b2c3f.pkt\n");
  Unpack();
  // The damaged packet yields Subject 1 and 2, and the whole one yields its Subject 1.
  EXPECT_EQ(Names({"Subject 1", "Subject 1", "Subject 2"}), Written());
  // The damaged one keeps its rest and its line; the missing one loses its.
  EXPECT_EQ("^/node/apkt/0a1b2c3d.pkt\n", fs.Content("/node/out/01c20001.flo"));
  EXPECT_EQ(Names{"0a1b2c3d.pkt"}, fs.Names("/node/apkt"));
  // The damaged packet keeps its header and its two stray bytes, closed with a 2-byte closing
  // word.
  EXPECT_EQ(TestPacket(0).substr(0, pktfmt::kHeaderSize) + std::string("\x07\x07\x00\x00", 4),
            fs.Content("/node/apkt/0a1b2c3d.pkt"));
}

TEST(FileInAPKTTest, OnlyPacketsInTheAttachPacketDirectory) {
  // Rows: the file name and extension match in any case and either slash, but the directory must
  // match exactly. There are no subdirectories, nothing after ".pkt", and no bare names.
  const struct {
    const char* name;
    bool ours;
  } rows[] = {
      {"/node/apkt/0a1b2c3d.pkt", true},
      {"/node/apkt/0A1B2C3D.PKT", true},
      {"\\node\\apkt\\0a1b2c3d.Pkt", true},
      {"/node/apkt/0a1b2c3d.pkt.zip", false},
      {"/node/apkt/sub/0a1b2c3d.pkt", false},
      {"/node/APKT/0a1b2c3d.pkt", false},
      {"/node/apkt2/0a1b2c3d.pkt", false},
      {"/node/apkt.pkt", false},
      {"/node/files/report.zip", false},
      {"0a1b2c3d.pkt", false},
  };
  LogCapture quiet(2);
  for (const auto& r : rows) EXPECT_EQ(r.ours, FileInAPKT(r.name, "/node/apkt")) << r.name;
  // An empty attach-packet directory owns no file.
  EXPECT_FALSE(FileInAPKT("/node/apkt/0a1b2c3d.pkt", ""));
}

TEST_F(UnpackTest, TargetThatCannotReceiveIsRefused) {
  fs.AddFile("/node/out/01c20001.out", TestPacket(1));
  // A target that cannot receive makes UnpackOutbound fail before any packet is touched.
  base.canWrite = false;
  LogCapture log(105);
  EXPECT_FALSE(UnpackOutbound(ctx, &base, nullptr));
  EXPECT_TRUE(fs.Exists("/node/out/01c20001.out"));
  // Without an outbound it fails too, and logs why.
  ctx.outbound = nullptr;
  base.canWrite = true;
  EXPECT_FALSE(UnpackOutbound(ctx, &base, nullptr));
  EXPECT_TRUE(Has(log.Text(), "Outbound directory not specified.\n"));
}

// The order that keeps every message somewhere: the target's directory is
// synced before the list changes and the packet goes; a sync that fails
// leaves the outbound as it was.
TEST_F(UnpackTest, StoredMessagesAreDurableBeforeTheOutboundChanges) {
  // The cases cover immediate and deferred removals, each with a working and a failing directory
  // sync.
  for (bool deferred : {false, true}) {
    for (int syncError : {0, EIO}) {
      SCOPED_TRACE(std::to_string(deferred) + " " + std::to_string(syncError));
      platform::MemoryFileSystem disk;
      JournalFileSystem journal(disk);
      // Any nonzero syncError makes every sync the journal records fail with it.
      journal.syncError = syncError;
      opts.fs = &journal;
      ctx.fs = &journal;
      // A fresh Outbound over the journal for each case keeps state from the previous one out.
      Outbound fresh(&opts);
      ctx.outbound = &fresh;
      DeferredRemovals removals(journal);
      // With deferred removals, the target base and the context share the same removal list.
      ctx.removals = deferred ? &removals : nullptr;
      disk.AddDirectory("/node/temp");
      disk.AddFile("/node/in/a.zip", "a");
      PackedMessage att = TestMessage(2);
      att.attribute |= 0x0010;  // file attached
      att.subject = "a.zip";
      disk.AddFile("/node/out/01c20001.cut", Packet({TestMessage(1), att}));
      // Only a.zip belongs to a message in the packet, so b.zip must survive the rewrite.
      disk.AddFile("/node/out/01c20001.clo", "/node/in/a.zip\n/node/in/b.zip\n");
      BaseOptions bo;
      bo.fs = &journal;
      bo.message = &messageOptions;
      bo.removals = ctx.removals;
      MsgDirBase target(bo);
      ASSERT_TRUE(target.Set("/node/temp", BaseUse::kStore));
      Unpack(&target);

      // Gives the index of the first journal entry equal to the argument, or -1 when it is absent.
      const auto at = [&](const std::string& entry) {
        auto it = std::find(journal.journal.begin(), journal.journal.end(), entry);
        return it == journal.journal.end() ? -1 : int(it - journal.journal.begin());
      };
      const int sync = at("sync /node/temp");
      ASSERT_LE(0, sync);
      // Both messages are written even when the sync fails, so they may end up both in the target
      // and in the outbound.
      EXPECT_EQ(Names({"2.msg", "3.msg"}), disk.Names("/node/temp"));
      // After a failed sync, the packet and its list are left exactly as they were.
      if (syncError) {
        EXPECT_TRUE(disk.Exists("/node/out/01c20001.cut"));
        EXPECT_EQ("/node/in/a.zip\n/node/in/b.zip\n", disk.Content("/node/out/01c20001.clo"));
        continue;
      }
      const int removed = at("remove /node/out/01c20001.cut");
      ASSERT_LE(0, removed);
      EXPECT_LT(sync, removed);
      // This records the last journal step that touches the list.
      int listed = -1;
      for (size_t i = 0; i < journal.journal.size(); ++i)
        if (Has(journal.journal[i], " /node/out/01c20001.clo")) listed = int(i);
      // The order checked is: target directory synced, then the list rewritten, then the packet
      // removed.
      EXPECT_LT(sync, listed);
      EXPECT_LT(listed, removed);
      // Only the line of the stored attach message is removed.
      EXPECT_EQ("/node/in/b.zip\n", disk.Content("/node/out/01c20001.clo"));
    }
  }
}

// SIGKILL at moments spread over an unpacking, on a real disk: every
// message is afterwards in the outbound or in the target (perhaps in both),
// and a second run, once the dead run's busy flags are cleared away, takes
// the rest.
TEST(UnpackCrashTest, KilledWhileUnpackingLosesNoMessage) {
  const std::string three = TestPacket(3, 400);
  PackedMessage att = TestMessage(4);
  att.attribute |= 0x0010;
  att.subject = "a.zip";
  const std::string withFile = Packet({TestMessage(5, 300), att});

  // Each kill point starts from fresh copies: a three-message packet, and a point packet whose
  // attach message has its file listed.
  const auto setUp = [&](TempDir& d) {
    d.Write("out/01c20001.out", three);
    d.Write("out.003/02b2000c.pnt/00000004.cut", withFile);
    d.Write("out.003/02b2000c.pnt/00000004.clo", d.File("in/a.zip") + "\n");
    d.Write("in/a.zip", "a");
    platform::MakeDirectory(d.File("temp").c_str());
  };
  // Builds its own options and context on the given file system, so the same setup runs under the
  // fault-injecting file system in the child and the parent. It returns false when the target base
  // cannot be opened.
  const auto unpack = [](TempDir& d, platform::FileSystem& fs) {
    OwnAddresses own;
    own.SetMain(FtnAddress(2, 5020, 9999, 0));
    MessageOptions mo;
    mo.own = &own;
    OutboundOptions opts;
    opts.fs = &fs;
    opts.outbound = d.File("out") + "/";
    opts.own = &own;
    opts.message = &mo;
    opts.workDir = d.path();
    Outbound outbound(&opts);
    BlockLimits limits;
    limits.fileInbound = d.File("in") + "/";
    RunContext ctx;
    ctx.message = &mo;
    ctx.fs = &fs;
    ctx.outbound = &outbound;
    ctx.globalLimits = &limits;
    BaseOptions bo;
    bo.fs = &fs;
    bo.message = &mo;
    MsgDirBase target(bo);
    // Opening the target may itself fail, and the lambda then reports false without unpacking
    // anything.
    if (!target.Set(d.File("temp").c_str(), BaseUse::kStore)) return false;
    return UnpackOutbound(ctx, &target, nullptr);
  };
  // The subjects found in the target and in the packets left.
  const auto found = [](TempDir& d) {
    std::map<std::string, int> n;
    MsgDirBase base;
    if (base.Set(d.File("temp").c_str(), BaseUse::kScan) && base.Rewind()) {
      Message m;
      do {
        if (base.ReadMsg(&m)) ++n[m.subject];
      } while (base.Next());
    }
    for (const char* p : {"out/01c20001.out", "out.003/02b2000c.pnt/00000004.cut"}) {
      if (!d.Exists(p)) continue;
      ReadResult r = ReadAll(d.Read(p));
      for (const PackedMessage& m : r.messages) ++n[m.subject];
    }
    return n;
  };
  // The attach message's subject became "a.zip", so Subject 4 is not expected.
  const Names all = {"Subject 1", "Subject 2", "Subject 3", "Subject 5", "a.zip"};

  // The whole run writes some 2,500 bytes; the last point lets it finish.
  for (size_t killAt : {1, 150, 400, 650, 900, 1150, 1400, 1650, 1900, 2100, 2300, 2450,
                        6000}) {
    TempDir d;
    setUp(d);
    // The child runs with KillAfter armed and leaves normally if it finishes before the kill
    // point.
    EXPECT_EXIT(
        {
          LogCapture quiet(2);
          FaultyFileSystem fs;
          fs.KillAfter(killAt);
          unpack(d, fs);
          std::exit(0);
        },
        [](int status) {
          // The child either ended by SIGKILL or exited normally with status 0.
          return (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                 (WIFEXITED(status) && WEXITSTATUS(status) == 0);
        },
        "")
        << killAt;
    std::map<std::string, int> after = found(d);
    // No message may be lost at any kill point, though duplicates are allowed.
    for (const std::string& s : all) EXPECT_LE(1, after[s]) << killAt << " " << s;

    // A killed run leaves its busy flag; the mailer clears stale ones.
    for (const char* flag : {"out/01c20001.bsy", "out.003/02b2000c.pnt/00000004.bsy"})
      platform::RemoveFile(d.File(flag).c_str());
    {
      LogCapture quiet(2);
      FaultyFileSystem fs;
      // With the stale flags gone, a second run must succeed and empty both outbound directories.
      ASSERT_TRUE(unpack(d, fs));
    }
    // d.Names gives the names as one string, so an empty string means the directory holds nothing.
    EXPECT_EQ("", d.Names("out")) << killAt;
    EXPECT_EQ("", d.Names("out.003/02b2000c.pnt")) << killAt;
    after = found(d);
    for (const std::string& s : all) EXPECT_LE(1, after[s]) << killAt << " " << s;
  }
}

}  // namespace
