// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "nodelist/nodelists.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/coding.h"
#include "nodelist/nodelist_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memory_file_system.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

using nodelist::NodelistCompiler;
using nodelist_test::Dos;

// The tests match these log texts character for character, wording included.
const char kCompiled[] = "Index file not found. Create new index file.";
const char kChanged[] = "Some nodelists is changed. Recompile need.";
const char kMemcmp[] =
    "NodeLists::CompileNeed. memcmp failed. Nodelist changed.";

class NodelistsTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(); }

  // What a new run starts with: no Nodelist: statements read yet.
  void Restart() {
    // A fresh NodeLists forgets every Add of the previous run. The index file in the temp
    // directory survives, and that is what a later run finds or rebuilds.
    lists_ = std::make_unique<NodeLists>(platform::HostFileSystem());
    lists_->SetIndexFile(dir_.File("molvex.ndl").c_str());
  }

  // The log shown since the last call, one text per line.
  std::vector<std::string> TakeLog() {
    std::string all = log_.Text();
    // logSeen_ is the length already handed out, so each call returns only the text logged since
    // the previous call.
    std::string fresh = all.substr(logSeen_);
    logSeen_ = all.size();
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < fresh.size()) {
      size_t nl = fresh.find('\n', p);
      lines.push_back(fresh.substr(p, nl - p));
      // A last line with no newline still becomes a line, because npos moves p to the end and
      // stops the loop.
      p = nl == std::string::npos ? fresh.size() : nl + 1;
    }
    return lines;
  }
  static int CountOf(const std::vector<std::string>& log,
                     const std::string& text) {
    int n = 0;
    // The comparison adds 1 for each line equal to text and 0 otherwise.
    for (const std::string& l : log) n += l == text;
    return n;
  }
  static bool Compiled(const std::vector<std::string>& log) {
    for (const std::string& l : log)
      if (l.rfind("Compile nodelist '", 0) == 0) return true;
    return false;
  }

  // -3 is what the tests pass for a statement with no zone. The index then shows such a list as
  // "Zone  : 0".
  std::string Add(const std::string& name, int zone = -3) {
    return lists_->Add(name.c_str(), zone, nodelistPath_).message();
  }
  // One run's nodelist part: statements, then start-up. The log of the
  // statements is dropped, so TakeLog shows the start-up alone.
  bool Run(const std::vector<std::pair<std::string, int>>& lists) {
    Restart();
    for (const auto& [name, zone] : lists)
      EXPECT_EQ("", Add(name, zone)) << name;
    TakeLog();
    return lists_->Prepare();
  }
  void SetMtime(const std::string& name, int64_t t) {
    // ASSERT inside a void helper leaves only the helper; the calling test keeps running but is
    // marked failed.
    ASSERT_EQ(0, platform::SetFileTimes(dir_.File(name).c_str(), t, t));
  }

  TempDir dir_;
  LogCapture log_{5};
  size_t logSeen_ = 0;
  std::unique_ptr<NodeLists> lists_;
  /// `NodelistPath:`.
  std::string nodelistPath_;
};

TEST_F(NodelistsTest, NodelistStatement) {
  dir_.Write("nl/NODELIST.116", "");
  dir_.Write("nl/sub/dummy", "");
  struct Row {
    std::string name;
    int zone;
    const char* error;
  } rows[] = {
      {"", -3, "Missed parameter: nodelist name or mask."},
      {dir_.File("nl/NODELIST.116"), 0,
       "Zone number must be between 1 and 65535"},
      {dir_.File("nl/NODELIST.116"), 65536,
       "Zone number must be between 1 and 65535"},
      {dir_.File("nl/NODELIST.117"), -3, "Unable to open Nodelist."},
      {dir_.File("nl/sub"), -3, "Unable to open Nodelist."},
      {dir_.File("nl/sub/"), -3, "Unable to open Nodelist."},
      {dir_.File("nl/POINTS.*"), -3, "Nodelist not found."},
      {dir_.File("nowhere/NODELIST.*"), -3, "Nodelist not found."},
      // A wildcard needs a directory: its own or NodelistPath:.
      {"NODELIST.*", -3, "Nodelist not found."},
      {dir_.File("nl/NODELIST.116"), 65535, ""},
      {dir_.File("nl/NODELIST.116"), -3, ""},
  };
  // Rows check zone bounds first: 0 and 65536 fail and 65535 passes. A directory, with or without
  // a trailing slash, cannot be opened, and a mask that matches nothing, or whose directory is
  // missing, is "not found".
  for (const Row& r : rows) EXPECT_EQ(r.error, Add(r.name, r.zone)) << r.name;
  // Only the last two rows succeed. They name the same file with different zones, and both still
  // count.
  EXPECT_EQ(2, lists_->Count());
}

TEST_F(NodelistsTest, WildcardPicksTheLargestNumber) {
  for (const char* n : {"NODELIST.116", "NODELIST.123", "nodelist.0099",
                        "NODELIST.Z23", "NODELIST.", "NODELIST", "OTHER.999"})
    dir_.Write(std::string("nl/") + n, "");
  // The lowercase mask matches uppercase names. Of the numeric extensions, 123 is the largest;
  // 0099 counts as 99. Z23, the empty extension, the bare name and OTHER.999 are not picked.
  EXPECT_EQ("", Add(dir_.File("nl/nodelist.*")));
  dir_.Write("nl/NODELIST.365", "");
  dir_.Write("nl/NODELIST.001", "");
  // After NODELIST.365 appears, the same mask picks it. "?01" then has only NODELIST.001 to match.
  EXPECT_EQ("", Add(dir_.File("nl/NODELIST.*")));
  EXPECT_EQ("", Add(dir_.File("nl/NODELIST.?01")));
  EXPECT_EQ("NODELIST.123, NODELIST.365, NODELIST.001", lists_->NamesList());
}

TEST_F(NodelistsTest, NodelistPathAndCaseBlindNames) {
  dir_.Write("nl/NODELIST.065", "");
  dir_.Write("nl/seg/NET450.065", "");
  dir_.Write("other/points.txt", "");
  nodelistPath_ = dir_.File("nl") + "/";
  EXPECT_EQ("", Add("NODELIST.*"));
  // A relative name is joined to NodelistPath:, and the backslash works as a separator in the
  // mask.
  EXPECT_EQ("", Add("seg\\NET450.*"));
  EXPECT_EQ("", Add(dir_.File("other/POINTS.TXT")));
  // Case blindness applies within one directory: the relative name is looked up under
  // NodelistPath:, where no such file exists.
  EXPECT_EQ("Unable to open Nodelist.", Add("POINTS.TXT"));
  EXPECT_EQ("NODELIST.065, NET450.065, points.txt", lists_->NamesList());
  ASSERT_EQ("", Add("NODELIST.065", 2));
  // The resolved path is what the index remembers.
  ASSERT_TRUE(lists_->Prepare());
  std::string index = dir_.Read("molvex.ndl");
  std::string want = dir_.File("nl") + "/seg\\NET450.065";
  // The index is an 8-byte header followed by 520-byte records, one per Add. The second record
  // starts with the path exactly as resolved: the NodelistPath: prefix plus the statement's text
  // with its backslash kept.
  EXPECT_EQ(want, index.substr(8 + 520, want.size()));
}

TEST_F(NodelistsTest, MaxNodelistAgeStatement) {
  EXPECT_EQ("Parameter must be a number great than 0.",
            lists_->SetMaxAge(0).message());
  // -5 cast to uint32_t is a very large number, and it is refused just as 0 is.
  EXPECT_EQ("Parameter must be a number great than 0.",
            lists_->SetMaxAge(static_cast<uint32_t>(-5)).message());
  EXPECT_EQ("", lists_->SetMaxAge(3).message());
  EXPECT_EQ("Max nodelists age already set.", lists_->SetMaxAge(5).message());
  // The "already set" check comes before the range check, so even 0 gets that message once a value
  // is set.
  EXPECT_EQ("Max nodelists age already set.", lists_->SetMaxAge(0).message());
}

TEST_F(NodelistsTest, CompilesOnceThenLoadsTheIndex) {
  dir_.Write("NODELIST.065", nodelist_test::SampleNodelist());
  dir_.Write("POINTS24.065", nodelist_test::SamplePointlist());
  std::vector<std::pair<std::string, int>> lists = {
      {dir_.File("NODELIST.*"), -3}, {dir_.File("POINTS24.065"), -3}};
  ASSERT_TRUE(Run(lists));
  std::vector<std::string> log = TakeLog();
  // There is no index yet, so this run builds one, compiling each of the two files once and
  // logging "Done" after each.
  EXPECT_EQ(1, CountOf(log, kCompiled));
  EXPECT_EQ(1, CountOf(log, "Compile nodelist '" + dir_.File("NODELIST.065") +
                                "'..."));
  EXPECT_EQ(1, CountOf(log, "Compile nodelist '" + dir_.File("POINTS24.065") +
                                "'..."));
  EXPECT_EQ(2, CountOf(log, "Done"));
  // The Hold line under hub 100 gives node 3 the HOLD kind with number 3.
  EXPECT_EQ(nodelist::MakeValue(nodelist::HOLD, 3),
            lists_->Find(FtnAddress::FromText("2:450/3")));

  std::string index = dir_.Read("molvex.ndl");
  ASSERT_GT(index.size(), 8u + 2 * 520);
  EXPECT_EQ(std::string("\x33\x30\xDA\xFE\x02\x00\x00\x00", 8),
            index.substr(0, 8));
  // Each record begins with the resolved path and its terminating NUL.
  EXPECT_EQ(dir_.File("NODELIST.065") + '\0',
            index.substr(8, dir_.File("NODELIST.065").size() + 1));
  platform::FileStat st;
  platform::StatPath(dir_.File("POINTS24.065").c_str(), &st);
  // At offset 512 within a record sits the file's mtime as a 32-bit value, and at 516 the zone,
  // which is 0 here because none was given.
  EXPECT_EQ(static_cast<uint32_t>(st.mtime),
            DecodeFixed32(reinterpret_cast<const uint8_t*>(index.data()) + 8 +
                          520 + 512));
  EXPECT_EQ(0u, DecodeFixed32(reinterpret_cast<const uint8_t*>(index.data()) +
                              8 + 520 + 516));

  // The next run with nothing changed reads the index only.
  ASSERT_TRUE(Run(lists));
  log = TakeLog();
  EXPECT_FALSE(Compiled(log));
  EXPECT_EQ(0, CountOf(log, kChanged));
  // A load leaves the index file byte for byte as it was.
  EXPECT_EQ(index, dir_.Read("molvex.ndl"));
  lists_->SetLookup(false, 1);
  // Point 2 of 2:450/1 comes from the pointlist. Point 3 of the same boss is not listed, so it
  // gives NONODE.
  EXPECT_EQ(nodelist::MakeValue(nodelist::ORDINARY, 1),
            lists_->Find(FtnAddress::FromText("2:450/1.2")));
  EXPECT_EQ(nodelist::NONODE,
            lists_->Find(FtnAddress::FromText("2:450/1.3")));
  // Node 1 sits under hub 100 in net 450, so a point of node 1 matches the hub.
  EXPECT_TRUE(lists_->Match(FtnAddress::FromText("2:450/1.2"),
                               FtnAddress::FromText("2:450/100")));
  EXPECT_EQ(nodelist::MakeValue(nodelist::PVT, 2),
            lists_->Status(FtnAddress::FromText("2:450/2")));
}

TEST_F(NodelistsTest, WhatMakesTheNextRunRecompile) {
  const std::string nl = "NODELIST.065", pts = "POINTS24.065";
  // One hour back, so t0 + 60 in the touched row is still earlier than now.
  int64_t t0 = platform::Now() - 3600;
  struct Row {
    const char* name;
    std::function<void()> change;
    std::vector<std::pair<std::string, int>> lists;
    std::vector<std::string> lines;  // expected among the log lines
  } rows[] = {
      {"nothing changed", [] {}, {{nl, -3}, {pts, -3}}, {}},
      {"a nodelist touched",
       [&] { SetMtime(nl, t0 + 60); },
       {{nl, -3}, {pts, -3}},
       {kMemcmp, "--Information should be:", "--Information in index file:",
        "NTime : " + std::to_string(t0 + 60), "NTime : " + std::to_string(t0),
        kChanged}},
      {"a default zone given",
       [] {},
       {{nl, 2}, {pts, -3}},
       {kMemcmp, "Zone  : 2", "Zone  : 0", kChanged}},
      {"a nodelist added", [] {}, {{nl, -3}, {pts, -3}, {pts, -3}}, {kChanged}},
      {"the order changed", [] {}, {{pts, -3}, {nl, -3}}, {kMemcmp, kChanged}},
      {"a newer nodelist appeared",
       [&] { dir_.Write("NODELIST.072", nodelist_test::SampleNodelist()); },
       {{"NODELIST.*", -3}, {pts, -3}},
       {kMemcmp, kChanged}},
      {"another signature",
       [&] {
         // Changing one header byte makes the index read as another version's file.
         std::string s = dir_.Read("molvex.ndl");
         s[3] = 0;
         dir_.Write("molvex.ndl", s);
       },
       {{nl, -3}, {pts, -3}},
       {"Index file from old version of Molvex. Recompile need."}},
      {"the header cut short",
       [&] { dir_.Write("molvex.ndl", dir_.Read("molvex.ndl").substr(0, 6)); },
       {{nl, -3}, {pts, -3}},
       {"Error reading index file."}},
      {"a record cut short",
       [&] {
         // The cut falls inside the second 520-byte record.
         dir_.Write("molvex.ndl",
                    dir_.Read("molvex.ndl").substr(0, 8 + 520 + 100));
       },
       {{nl, -3}, {pts, -3}},
       {"Error reading index file."}},
      {"the index removed",
       [&] { platform::RemoveFile(dir_.File("molvex.ndl").c_str()); },
       {{nl, -3}, {pts, -3}},
       {kCompiled}},
      {"the tree cut short",
       [&] {
         std::string s = dir_.Read("molvex.ndl");
         dir_.Write("molvex.ndl", s.substr(0, s.size() - 4));
       },
       {{nl, -3}, {pts, -3}},
       {"Index file is damaged. Recompile need."}},
      {"a count that does not fit the file",
       [&] {
         std::string s = dir_.Read("molvex.ndl");
         // The fourth of the bytes right after the records is raised, inflating the count stored
         // there far beyond what the file holds.
         s[8 + 2 * 520 + 3] = '\x7f';
         dir_.Write("molvex.ndl", s);
       },
       {{nl, -3}, {pts, -3}},
       {"Index file is damaged. Recompile need."}},
  };
  for (const Row& r : rows) {
    // Every row starts from the same content and mtimes, so the first Run gives an index that
    // matches the baseline lists.
    dir_.Write(nl, nodelist_test::SampleNodelist());
    dir_.Write(pts, nodelist_test::SamplePointlist());
    // Removing NODELIST.072 keeps the newer list one row writes from reaching the rows after it.
    platform::RemoveFile(dir_.File("NODELIST.072").c_str());
    SetMtime(nl, t0);
    SetMtime(pts, t0);
    // Rows name the lists relative to this path, so NodelistPath: must be set before the baseline
    // run.
    nodelistPath_ = dir_.path() + "/";
    ASSERT_TRUE(Run({{nl, -3}, {pts, -3}})) << r.name;
    r.change();
    EXPECT_TRUE(Run(r.lists)) << r.name;
    std::vector<std::string> log = TakeLog();
    // A row expects a compile exactly when it lists log lines. "Nothing changed" is the one row
    // that must only load.
    EXPECT_EQ(!r.lines.empty(), Compiled(log)) << r.name;
    for (const std::string& line : r.lines)
      EXPECT_EQ(1, CountOf(log, line)) << r.name << ": " << line;
    // Whether the run rebuilt or loaded, lookups give the sample's data.
    EXPECT_EQ(nodelist::MakeValue(nodelist::HOLD, 3),
              lists_->Find(FtnAddress::FromText("2:450/3")))
        << r.name;
    // Whatever was wrong, the run after the rebuild is quiet again.
    EXPECT_TRUE(Run(r.lists)) << r.name;
    EXPECT_FALSE(Compiled(TakeLog())) << r.name;
  }
}

TEST_F(NodelistsTest, BadNodelistFailsStartUp) {
  struct Row {
    std::string text;
    int zone;
    std::vector<std::string> lines;
  } rows[] = {
      {Dos({";A list", "Zone,2,Z2,A,B,-Unpublished-,300", ",70000,N,A,B,-,300",
            ",1,N,A,B,-,300"}),
       -3,
       {"Error in line 3, Incorrect nodelist format.", "Unknown format!"}},
      {Dos({"Boss,2:450/1", "Down,5,N,A,B,-,300"}),
       -3,
       {"Error in line 2, Incorrect nodelist format.",
        "DOWN record in pointlist!"}},
      {Dos({"Region,24,R,A,B,-,300"}),
       -3,
       {"Error: You must define default Zone for Regional and Network verisons "
        "of nodelist."}},
  };
  for (const Row& r : rows) {
    dir_.Write("NODELIST.001", r.text);
    // A list that fails to compile makes Prepare return false. With no earlier index, nothing is
    // loaded, and the lookup below returns NONODE.
    EXPECT_FALSE(Run({{dir_.File("NODELIST.001"), r.zone}})) << r.text;
    std::vector<std::string> log = TakeLog();
    for (const std::string& line : r.lines)
      EXPECT_EQ(1, CountOf(log, line)) << line;
    EXPECT_EQ(0, CountOf(log, "Done"));
    int lineReports = 0;
    for (const std::string& l : log)
      lineReports += l.rfind("Error in line ", 0) == 0;
    // Only rows with two expected lines carry a per-line error. The region row fails as a whole,
    // with no line number.
    EXPECT_EQ(r.lines.size() == 2 ? 1 : 0, lineReports);
    EXPECT_EQ(nodelist::NONODE,
              lists_->Find(FtnAddress::FromText("2:450/1")));
  }
  // A failed compile leaves no index behind, not even a partial one.
  EXPECT_EQ("NODELIST.001", dir_.Names(""));
}

TEST_F(NodelistsTest, FailedCompileRunsOnThePreviousIndex) {
  dir_.Write("NODELIST.001", nodelist_test::SampleNodelist());
  ASSERT_TRUE(Run({{dir_.File("NODELIST.001"), -3}}));
  const std::string good = dir_.Read("molvex.ndl");
  const char kKept[] = "Nodelists not compiled. Working with the previous index file.";

  // A newer list that does not compile, then a list gone between the
  // statement and the compile: the good index stays and is used.
  dir_.Write("NODELIST.002", Dos({"Zone,2,Z2,A,B,-,300", ",70000,N,A,B,-,300"}));
  // Prepare still succeeds because an earlier good index exists. The broken list is dropped, and
  // lookups use the old tree.
  EXPECT_TRUE(Run({{dir_.File("NODELIST.001"), -3}, {dir_.File("NODELIST.002"), -3}}));
  std::vector<std::string> log = TakeLog();
  EXPECT_EQ(1, CountOf(log, "Unknown format!"));
  EXPECT_EQ(1, CountOf(log, kKept));
  EXPECT_EQ(good, dir_.Read("molvex.ndl"));
  EXPECT_NE(nodelist::NONODE, lists_->Find(FtnAddress::FromText("2:450/1")));

  Restart();
  dir_.Write("NODELIST.003", nodelist_test::SampleNodelist());
  ASSERT_EQ("", Add(dir_.File("NODELIST.003"), 2));
  TakeLog();
  // The file goes away after Add has accepted it, so the failure shows up only when Prepare opens
  // it.
  platform::RemoveFile(dir_.File("NODELIST.003").c_str());
  EXPECT_TRUE(lists_->Prepare());
  log = TakeLog();
  EXPECT_EQ(1, CountOf(log, "Unable to open nodelist '" + dir_.File("NODELIST.003") + "'"));
  EXPECT_EQ(1, CountOf(log, kKept));
  EXPECT_EQ(good, dir_.Read("molvex.ndl"));
  // Once the list compiles, the index follows it.
  dir_.Write("NODELIST.002", nodelist_test::SampleNodelist());
  EXPECT_TRUE(Run({{dir_.File("NODELIST.002"), -3}}));
  // The working list now differs from the one the good index records, so a new index replaces it.
  EXPECT_NE(good, dir_.Read("molvex.ndl"));
}

// The Elems go out a piece at a time: a disk that fills in the middle of
// them fails the compile, and the index of the last good one stays.
TEST(NodelistsWriteTest, ADiskFullWhileTheElemsGoOutKeepsThePreviousIndex) {
  platform::MemoryFileSystem fs;
  std::vector<std::string> lines = {"Zone,2,Z2,A,B,-,300", "Host,450,N,A,B,-,300"};
  // 30000 nodes make the Elems large enough to need many pieces.
  for (int n = 1; n <= 30000; ++n) lines.push_back("," + std::to_string(n) + ",N,A,B,-,300");
  fs.AddFile("nl/NODELIST.001", Dos(lines), platform::Now());
  const std::string old = "index of an earlier run";
  fs.AddFile("nl/molvex.ndl", old);
  LogCapture log(5);
  NodeLists lists(fs);
  lists.SetIndexFile("nl/molvex.ndl");
  ASSERT_TRUE(lists.Add("nl/NODELIST.001", -3, "").ok());
  // Header and the first pieces fit; the Elems (some 240 KB) do not.
  fs.FailWritesAfter(nodelist::ElemsOffset(1) + 2 * NodelistCompiler::kElemsPiece + 100,
                     ENOSPC);
  EXPECT_FALSE(lists.Compile());
  EXPECT_NE(std::string::npos, log.Text().find("Unable to write Elems\n")) << log.Text();
  EXPECT_EQ(old, fs.Content("nl/molvex.ndl"));
  // The failed write leaves no temporary file beside the old index.
  EXPECT_EQ((std::vector<std::string>{"NODELIST.001", "molvex.ndl"}), fs.Names("nl"));
  // With room again the whole tree goes out and loads.
  fs.FailWritesAfter(0, 0);
  ASSERT_TRUE(lists.Compile());
  // Compile only writes the index; Load reads it back, and only then can Find see the tree.
  ASSERT_TRUE(lists.Load());
  EXPECT_NE(nodelist::NONODE, lists.Find(FtnAddress::FromText("2:450/30000")));
}

TEST_F(NodelistsTest, UnknownKeywordIsSkippedWithAWarning) {
  // The list starts with a UTF-8 byte order mark, and line numbers still count from the first list
  // line.
  dir_.Write("NODELIST.001",
             "\xEF\xBB\xBF" + Dos({";A list", "Zone,2,Z2,A,B,-Unpublished-,300",
                                   "Host,450,H,A,B,-,300", ",1,N,A,B,-,300",
                                   "Private,9,X,A,B,-,300", ",2,N,A,B,-,300"}));
  ASSERT_TRUE(Run({{dir_.File("NODELIST.001"), -3}}));
  std::vector<std::string> log = TakeLog();
  EXPECT_EQ(1, CountOf(log, "Unknown keyword in line 5 of nodelist '" +
                                dir_.File("NODELIST.001") + "'. Line skipped."));
  EXPECT_EQ(1, CountOf(log, "Done"));
  // The skipped line does not end net 450, so node 2 after it still lands there. The host itself
  // answers as node 0.
  for (const char* found : {"2:450/1", "2:450/2", "2:450/0"})
    EXPECT_NE(nodelist::NONODE, lists_->Find(FtnAddress::FromText(found))) << found;
  // Node 9 came only from the skipped line, so it is not in the tree.
  EXPECT_EQ(nodelist::NONODE, lists_->Find(FtnAddress::FromText("2:450/9")));
}

TEST_F(NodelistsTest, TooOldNodelistTurnsCheckingOff) {
  dir_.Write("NODELIST.065", nodelist_test::SampleNodelist());
  int64_t old = platform::Now() - 3 * 86400;
  SetMtime("NODELIST.065", old);
  for (int run = 0; run < 2; ++run) {
    Restart();
    ASSERT_EQ("", lists_->SetMaxAge(2).message());
    ASSERT_EQ("", Add(dir_.File("NODELIST.065")));
    TakeLog();
    ASSERT_TRUE(lists_->Prepare());
    std::vector<std::string> log = TakeLog();
    EXPECT_EQ(run == 0, Compiled(log));
    EXPECT_EQ(1, CountOf(log, "Nodelist '" + dir_.File("NODELIST.065") +
                                  "' too old."));
    EXPECT_EQ(1, CountOf(log, "Checking existance in nodelists turned off."));
    // The maximum age is logged in seconds: 2 days is 2 × 86400 = 172800.
    EXPECT_EQ(1, CountOf(log, "MaxAge: 172800"));
    // The pass in the compile leaves out the clock and the file time.
    EXPECT_EQ(run == 0 ? 0 : 1, CountOf(log, "NTime : " + std::to_string(old)));
    EXPECT_TRUE(lists_->CheckingOff());
    // With checking off, Find gives HOST_VALUE for any address, even one in no list, while Status
    // gives 0.
    EXPECT_EQ(nodelist::HOST_VALUE,
              lists_->Find(FtnAddress::FromText("9:9/9")));
    EXPECT_EQ(0u, lists_->Status(FtnAddress::FromText("2:450/3")));
  }
  // Young enough: checking stays on.
  Restart();
  // Four days is more than the file's three-day age, so checking stays on and unlisted addresses
  // give NONODE.
  ASSERT_EQ("", lists_->SetMaxAge(4).message());
  ASSERT_EQ("", Add(dir_.File("NODELIST.065")));
  ASSERT_TRUE(lists_->Prepare());
  EXPECT_FALSE(lists_->CheckingOff());
  EXPECT_EQ(nodelist::NONODE, lists_->Find(FtnAddress::FromText("9:9/9")));
}

TEST_F(NodelistsTest, NoNodelistConfigured) {
  // With no Nodelist: statements, Prepare succeeds without writing an index or logging anything.
  ASSERT_TRUE(lists_->Prepare());
  EXPECT_FALSE(dir_.Exists("molvex.ndl"));
  EXPECT_TRUE(TakeLog().empty());
  FtnAddress a = FtnAddress::FromText("2:450/1");
  EXPECT_EQ(nodelist::NONODE, lists_->Find(a));
  EXPECT_EQ(nodelist::NONODE, lists_->Status(a));
  lists_->SetLookup(true, 0);
  // After SetLookup(true, 0), Find gives HOST_VALUE for an address no list holds, while Status
  // still gives NONODE.
  EXPECT_EQ(nodelist::HOST_VALUE, lists_->Find(a));
  EXPECT_EQ(nodelist::NONODE, lists_->Status(a));
  EXPECT_EQ("", lists_->NamesList());
  EXPECT_EQ(0, lists_->Count());
}

}  // namespace
