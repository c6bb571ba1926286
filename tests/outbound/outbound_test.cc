// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/memory_file_system.h"
#include "support/log_capture.h"
#include "support/pkt_fixture.h"

namespace {

TEST(OutboundTest, NamesInCapitalsAreFoundAsTheDirectoryWasFirstSeen) {
  platform::MemoryFileSystem fs;
  fs.AddFile("out/01C20001.OUT", "x");
  fs.AddFile("out/01c20002.FLO", "x");
  fs.AddFile("out/01c20003.out", "x");
  OutboundOptions opts;
  opts.fs = &fs;
  Outbound out(&opts);
  EXPECT_EQ("out/01C20001.OUT", out.Spelling("out/01c20001.out"));
  EXPECT_EQ("out/01c20002.FLO", out.Spelling("out/01c20002.flo"));
  EXPECT_EQ("out/01c20003.out", out.Spelling("out/01c20003.out"));
  EXPECT_EQ("out/01c20004.out", out.Spelling("out/01c20004.out"));
  EXPECT_EQ("out.003/02b2000c.out", out.Spelling("out.003/02b2000c.out"));
  // Looked at once a run: a name that turns up in capitals later is not
  // seen, and the lower-case one is used beside it.
  fs.AddFile("out/01C20004.OUT", "x");
  EXPECT_EQ("out/01c20004.out", out.Spelling("out/01c20004.out"));
  Outbound next(&opts);
  EXPECT_EQ("out/01C20004.OUT", next.Spelling("out/01c20004.out"));
}

TEST(OutboundTest, LeftoversOfAKilledRunGoWhenTheDirectoryIsFirstSeen) {
  platform::MemoryFileSystem fs;
  fs.AddFile("out/.molvex-tmp-1234", "half a packet");
  fs.AddFile("out/01c20001.out", "x");
  OutboundOptions opts;
  opts.fs = &fs;
  Outbound out(&opts);
  EXPECT_EQ("out/01c20001.out", out.Spelling("out/01c20001.out"));
  EXPECT_EQ(std::vector<std::string>{"01c20001.out"}, fs.Names("out"));
}

// A route run killed in the middle of an append leaves the message's bytes
// behind the packet's closing word; the next run cuts them from every
// packet whose link is free, not only from those it adds to.
TEST(OutboundTest, FirstLookCutsWhatAKilledRunLeftBehindPacketEnds) {
  platform::MemoryFileSystem fs;
  const std::string sound = TestPacket(2);
  const std::string left = sound + std::string("\x01\x00\x02\x00half", 8);
  fs.AddFile("out/01c20002.cut", left);
  fs.AddFile("out/01C20003.OUT", left);
  fs.AddFile("out/01c20004.hut", left);
  fs.AddFile("out/01c20004.bsy", std::to_string(getpid()) + "\n");  // at work on it
  fs.AddFile("out/01c20005.out", sound.substr(0, sound.size() - 3));  // damaged: not ours
  fs.AddFile("out/01c20006.flo", left);  // no packet
  OutboundOptions opts;
  opts.fs = &fs;
  Outbound out(&opts);
  LogCapture capture(5);
  out.SeeDirectoryOf("out/01c20001");
  EXPECT_EQ(sound, fs.Content("out/01c20002.cut"));
  EXPECT_EQ(sound, fs.Content("out/01C20003.OUT"));
  EXPECT_EQ(left, fs.Content("out/01c20004.hut"));
  EXPECT_EQ(sound.substr(0, sound.size() - 3), fs.Content("out/01c20005.out"));
  EXPECT_EQ(left, fs.Content("out/01c20006.flo"));
  EXPECT_EQ("Packet 'out/01C20003.OUT': 8 bytes after its end cut off.\n"
            "Packet 'out/01c20002.cut': 8 bytes after its end cut off.\n",
            capture.Text());
  // No flag is left behind, and the first look is the only one.
  EXPECT_EQ((std::vector<std::string>{"01C20003.OUT", "01c20002.cut", "01c20004.bsy",
                                      "01c20004.hut", "01c20005.out", "01c20006.flo"}),
            fs.Names("out"));
  fs.AddFile("out/01c20002.cut", left);
  EXPECT_EQ("out/01c20002.cut", out.Spelling("out/01c20002.cut"));
  EXPECT_EQ(left, fs.Content("out/01c20002.cut"));
}

TEST(OutboundTest, PacketsThisRunLeftAreKnownUntilTheyChange) {
  OutboundOptions opts;
  Outbound out(&opts);
  platform::FileStat st;
  st.dev = 1;
  st.ino = 7;
  st.size = 300;
  EXPECT_FALSE(out.LeftAsIs("out/01c20001.out", st));
  out.NoteLeft("out/01c20001.out", st);
  EXPECT_TRUE(out.LeftAsIs("out/01c20001.out", st));
  platform::FileStat grown = st;
  grown.size = 420;  // another program added to it
  EXPECT_FALSE(out.LeftAsIs("out/01c20001.out", grown));
  platform::FileStat other = st;
  other.ino = 8;  // sent, and a new one made under the name
  EXPECT_FALSE(out.LeftAsIs("out/01c20001.out", other));
  out.Forget("out/01c20001.out");
  EXPECT_FALSE(out.LeftAsIs("out/01c20001.out", st));
}

}  // namespace
