// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "nodelist/nodelist_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nodelist/nodelist_fixture.h"

namespace {

using nodelist_test::Dos;
using nodelist_test::Dump;
using nodelist_test::TreeOf;
using nodelist::CompileError;
using nodelist::NodelistCompiler;

// The Dump of the sample nodelist alone. R marks a region, U a hub, and P, H and D private, hold
// and down nodes. The zone's own nodes sit in a net numbered like the zone.
const char kSampleTree[] =
    "2{2{1} R24{100} 450{5 U100 1 P2 H3 D4 U200 201} 451{1} R25 460{1}} "
    "3{3 3000{1}}";

TEST(NodelistCompilerTest, RealNodelistAndPointlist) {
  EXPECT_EQ(kSampleTree, Dump(TreeOf({{nodelist_test::SampleNodelist(), 0}})));
  // With the point list after it, node 450/1 gains points 1 and 2, and node 451/1 gains point 7.
  EXPECT_EQ(
      "2{2{1} R24{100} 450{5 U100 1{1 2} P2 H3 D4 U200 201} 451{1{7}} R25 "
      "460{1}} 3{3 3000{1}}",
      Dump(TreeOf({{nodelist_test::SampleNodelist(), 0},
                   {nodelist_test::SamplePointlist(), 0}})));
  // The same point list before the nodelist finds no boss: its points go.
  EXPECT_EQ(kSampleTree, Dump(TreeOf({{nodelist_test::SamplePointlist(), 0},
                                      {nodelist_test::SampleNodelist(), 0}})));
}

TEST(NodelistCompilerTest, RejectedLines) {
  // e.line counts from 1, including comment and blank lines. In this table, plain is set only for
  // the missing-zone message.
  const char kNoZone[] =
      "Error: You must define default Zone for Regional and Network verisons "
      "of nodelist.";
  struct Row {
    const char* text;
    int line;
    const char* message;
    bool plain;
  } rows[] = {
      {"Zone,2\nBoss,2:450\n", 2, "Bad BOSS record", false},
      {"Zone,2\nBoss,2:450/1.5\n", 2, "Bad BOSS record", false},
      {"Zone,2\nBoss,2:450/x,extra\n", 2, "Bad BOSS record", false},
      {"Zone,2\nBoss\n", 2, "Bad BOSS record", false},
      {"Boss,2:450/1\nHub,5\n", 2, "HUB record in pointlist!", false},
      {"Hub,5\n", 1, "HUB record without Zone record!", false},
      {"Boss,2:450/1\nHold,5\n", 2, "Node or point with HOLD flag!", false},
      {"Hold,5\n", 1, "HOLD record without Zone record!", false},
      {"Boss,2:450/1\nDown,5\n", 2, "DOWN record in pointlist!", false},
      {"Boss,2:450/1\nPvt,5\n", 2, "PVT record in pointlist!", false},
      {"Zone,2\nPoint,1\n", 2, "POINT record not in pointlist!", false},
      {";c\n\nHost,450\n", 3, kNoZone, true},
      {"Region,24\n", 1, kNoZone, true},
      {",1,Node\n", 1, "Node record without HOST!", false},
      {"Down,1\n", 1, "Node record without HOST!", false},
      {"Pvt,1\n", 1, "Node record without HOST!", false},
      {"Zone,2\nHub\n", 2, "Unknown format!", false},
      {"Zone,2\n,,Name\n", 2, "Unknown format!", false},
      {"Zone,2\n,70000,Big\n", 2, "Unknown format!", false},
      {"Zone,2\n,-1,Negative\n", 2, "Unknown format!", false},
      {"Zone,2\n,12ab,Junk\n", 2, "Unknown format!", false},
  };
  // BeginFile(0) gives no default zone, so a Host or Region line before any Zone line fails.
  for (const Row& r : rows) {
    NodelistCompiler c;
    c.BeginFile(0);
    CompileError e;
    std::string text = r.text;
    EXPECT_FALSE(c.CompileText(text.data(), text.size(), &e)) << r.text;
    EXPECT_EQ(r.line, e.line) << r.text;
    EXPECT_EQ(r.message, e.message) << r.text;
    EXPECT_EQ(r.plain, e.plain) << r.text;
  }
}

TEST(NodelistCompilerTest, RegionalListNeedsItsZone) {
  std::string regional = Dos(
      {"Region,24,R24,A,B,-Unpublished-,300", ",100,N,A,B,-Unpublished-,300",
       "Host,450,N450,A,B,-Unpublished-,300", ",1,N1,A,B,-Unpublished-,300"});
  NodelistCompiler c;
  c.BeginFile(0);
  CompileError e;
  // Compiled with zone 0, the regional list fails with a plain error. Given zone 2 through TreeOf,
  // it builds a tree whose zone holds the region and the net.
  EXPECT_FALSE(c.CompileText(regional.data(), regional.size(), &e));
  EXPECT_TRUE(e.plain);
  EXPECT_EQ("2{2 R24{100} 450{1}}", Dump(TreeOf({{regional, 2}})));
}

TEST(NodelistCompilerTest, RepeatedNodesAndHubRuns) {
  // Rows with several files compile them in order into one tree, each file with its own default
  // zone. A repeated hub's run gets the later list's nodes first, with the earlier ones after
  // them. A new hub goes at the end of the net.
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, unsigned>> files;
    const char* tree;
  } rows[] = {
      {"a repeated node: only the later line counts",
       {{"Host,450\n,1\n,2\nHold,1\n", 2}},
       "2{2 450{2 H1}}"},
      {"an earlier hub stays, the hub first",
       {{"Host,450\nHub,1\n,7\n,1\n", 2}},
       "2{2 450{U1 7 1}}"},
      {"a repeated hub line adds nothing",
       {{"Host,450\nHub,1\nHub,1\n", 2}},
       "2{2 450{U1}}"},
      {"a node listed again as hub is replaced by the hub",
       {{"Host,450\n,1\n,2\nHub,1\n", 2}},
       "2{2 450{2 U1}}"},
      {"a later list extends the run of a repeated hub",
       {{"Host,450\nHub,100\n,1\n,2\nHub,200\n,3\n", 2},
        {"Host,450\nHub,100\n,8\n,9\n,1\n", 2}},
       "2{2 450{U100 8 9 1 2 U200 3}}"},
      {"a new hub after a repeated one starts its own run",
       {{"Host,450\nHub,100\n,1\nHub,200\n,2\n", 2},
        {"Host,450\nHub,100\n,5\nHub,300\n,6\n", 2}},
       "2{2 450{U100 5 1 U200 2 U300 6}}"},
      {"a net or region listed again is reused",
       {{"Region,24\n,1\nHost,450\n,1\n", 2},
        {"Zone,2\nRegion,24\n,2\nHost,450\n,2\n", 0}},
       "2{2 R24{1 2} 450{1 2}}"},
      {"a Zone line ends point-list mode",
       {{"Host,450\n,1\nBoss,2:450/1\n,1\nZone,2\n,7\n", 2}},
       "2{2{7} 450{1{1}}}"},
      {"a Host line ends point-list mode",
       {{"Host,450\n,1\nBoss,2:450/1\n,1\nHost,451\n,7\n", 2}},
       "2{2 450{1{1}} 451{7}}"},
      {"Poss form: Point lines after a Boss; points are not deduplicated",
       {{"Host,450\n,1\nBoss,2:450/1\nPoint,3\npoint,3\n", 2}},
       "2{2 450{1{3 3}}}"},
      {"a boss in another zone than the current one",
       {{"Zone,1\nHost,100\n,5\nZone,2\nHost,450\n,1\nBoss,1:100/5\n,4\n", 0}},
       "1{1 100{5{4}}} 2{2 450{1}}"},
      {"the points of a replaced node go with it",
       {{"Host,450\n,1\nBoss,2:450/1\n,1\nHost,450\n,1\n", 2}},
       "2{2 450{1}}"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.tree, Dump(TreeOf(r.files))) << r.name;
}

TEST(NodelistCompilerTest, UnknownKeywordsAndByteOrderMarkArePassedOver) {
  // A private list's own keyword, a line of junk and a keyword that merely
  // starts like a known one; the nodes around them stay.
  std::string text =
      "\xEF\xBB\xBFZone,2\r\n,1\r\nHello,5\r\n,2\r\nHubby,7\r\n\x01\x02junk\r\n"
      "Hub,3\r\n,4\r\n";
  NodelistCompiler c;
  c.BeginFile(0);
  CompileError e;
  // The byte-order mark at the very start is passed over, and CRLF line ends are accepted.
  ASSERT_TRUE(c.CompileText(text.data(), text.size(), &e)) << e.message;
  EXPECT_EQ((std::vector<int>{3, 5, 6}), c.SkippedLines());
  EXPECT_EQ(3, c.SkippedCount());
  // Hubby is not taken for Hub, so 7 is no node. Hub,3 after the junk still starts a hub.
  EXPECT_EQ("2{2{1 2 U3 4}}", Dump(TreeOf({{text, 0}})));

  // Only the first lines are kept for the log; all are counted. The next
  // file starts afresh.
  std::string many = "Zone,2\n";
  for (int i = 0; i < 30; ++i) many += "Private,1\n";
  c.BeginFile(0);
  ASSERT_TRUE(c.CompileText(many.data(), many.size(), &e));
  // Of the 30 unknown lines, only kSkippedKept numbers are kept, but SkippedCount reports all 30.
  EXPECT_EQ(NodelistCompiler::kSkippedKept, c.SkippedLines().size());
  EXPECT_EQ(30, c.SkippedCount());
  c.BeginFile(0);
  EXPECT_EQ(0, c.SkippedCount());

  // A mark anywhere but the start is no mark: that line is skipped.
  std::string late = "Zone,2\n\xEF\xBB\xBF,1\n,2\n";
  // The marked line is skipped, so only node 2 is left.
  EXPECT_EQ("2{2{2}}", Dump(TreeOf({{late, 0}})));
}

TEST(NodelistCompilerTest, TextConventions) {
  struct Row {
    const char* name;
    std::string text;
    const char* tree;
  } rows[] = {
      {"LF only, no EOF mark", "Zone,2\n,1\n", "2{2{1}}"},
      {"nothing after the EOF mark counts", "Zone,2\r\n,1\x1A\r\nGarbage\r\n",
       "2{2{1}}"},
      {"XMODEM padding", "Zone,2\r\n,1\r\n\x1A\x1A\x1A\x1A", "2{2{1}}"},
      {"keywords in any case", "ZONE,2\nHUB,1\npvt,2\nhold,3\nDOWN,4\n",
       "2{2{U1 P2 H3 D4}}"},
      {"blanks: blank lines, indented lines, blanks around numbers",
       "Zone,2\n   \n\t,1,X\n  Hub, 7 ,Y\n", "2{2{1 U7}}"},
      {"a NUL ends the line", std::string("Zone,2\n,1\0garbage\n,2\n", 21),
       "2{2{1 2}}"},
      {"a line too long for a fixed buffer is one line",
       "Zone,2\n,1,Name,Place,Sysop,-Unpublished-,300" +
           std::string(3000, 'X') + ",IBN\n,2\n",
       "2{2{1 2}}"},
  };
  // Each text is compiled as one file with zone 0. The \x1A byte is the EOF mark, and nothing
  // after it is read.
  for (const Row& r : rows)
    EXPECT_EQ(r.tree, Dump(TreeOf({{r.text, 0}}))) << r.name;

  // Line numbers count every line, comments and blank ones included.
  std::string bad =
      ";c\r\n\r\nZone,2\r\n,1," + std::string(2000, 'F') + "\r\n,70000\r\n";
  NodelistCompiler c;
  c.BeginFile(0);
  CompileError e;
  EXPECT_FALSE(c.CompileText(bad.data(), bad.size(), &e));
  EXPECT_EQ(5, e.line);
}

}  // namespace

namespace {

// The list fed in pieces of `piece` bytes after a first of `first` (0: the
// same size).
std::string ElemsOf(const std::string& text, size_t piece, int* errorLine,
                    size_t first = 0) {
  NodelistCompiler c;
  c.BeginFile(0);
  CompileError e;
  bool ok = true;
  // The first piece is first bytes long, or piece bytes when first is 0. The last piece is cut to
  // what is left, and feeding stops at the first failure.
  for (size_t at = 0, n = first ? first : piece; ok && at < text.size(); at += n, n = piece)
    ok = c.Feed(text.data() + at, std::min(n, text.size() - at), &e);
  // Finish runs after the last piece, and only when every Feed succeeded, so a last line without a
  // line feed is still handled.
  ok = ok && c.Finish(&e);
  *errorLine = ok ? 0 : e.line;
  std::string elems;
  // The elems are written even after a failure. The callers below ignore them in that case.
  c.WriteElems(&elems);
  return elems;
}

TEST(NodelistCompilerTest, PiecesOfAnySizeCompileAlike) {
  // The lists without their EOF marks, a line longer than is kept, and a
  // last line without a line feed.
  std::string nodes = nodelist_test::SampleNodelist();
  std::string points = nodelist_test::SamplePointlist();
  // Each list loses its last character, the EOF mark, so the point list continues the nodelist in
  // one text. The text ends with a Zone,5 line and a ,1 without a line feed.
  std::string text = nodes.substr(0, nodes.size() - 1) + ",7,Long," +
                     std::string(10000, 'L') + "\r\n" +
                     points.substr(0, points.size() - 1) + "Zone,5\n,1";
  std::string bad = text.substr(0, text.size() - 1) + "\n,70000\n";
  int line = -1;
  std::string whole = ElemsOf(text, text.size(), &line);
  EXPECT_EQ(0, line);
  int badLine = -1;
  ElemsOf(bad, bad.size(), &badLine);
  EXPECT_GT(badLine, 0);
  // A byte-order mark is recognised in a first piece of three bytes or
  // more (a file's first read), whatever pieces follow: the zone on the
  // marked first line counts.
  const std::string zone = "Zone,9\r\n,1\r\n" + text;
  const std::string marked = "\xEF\xBB\xBF" + zone;
  const std::string wholeZone = ElemsOf(zone, zone.size(), &line);
  // The leading Zone,9 changes the elems, so the marked runs below show whether the first line was
  // read despite the mark.
  EXPECT_NE(whole, wholeZone);
  // Pieces run from single bytes upward, so line ends, CRLF pairs and the mark fall across piece
  // boundaries. Each size must give the same elems and the same error line as the whole text.
  for (size_t piece : {1, 2, 3, 5, 7, 64, 4095, 4096, 4097}) {
    EXPECT_EQ(whole, ElemsOf(text, piece, &line)) << piece;
    EXPECT_EQ(0, line) << piece;
    ElemsOf(bad, piece, &line);
    EXPECT_EQ(badLine, line) << piece;
    // The first piece is at least three bytes, so the mark arrives whole in it.
    EXPECT_EQ(wholeZone, ElemsOf(marked, piece, &line, std::max<size_t>(piece, 3))) << piece;
    EXPECT_EQ(0, line) << piece;
  }
}

}  // namespace
