// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/outbound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_file_system.h"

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
