// Molvex: netmail tracker and router for FidoNet-technology networks.
// Nodelists as a sysop meets them: the program run on a node directory
// compiles its nodelists once, reads the index on later runs, recompiles
// when a newer nodelist arrives, and stops on a broken one.
#include <gtest/gtest.h>

#include <string>

#include "nodelist/nodelist_fixture.h"
#include "support/temp_dir.h"

namespace {

const char kStarted[] = "--- Molvex 3.1.1-qz7/W32 started.\n";
const char kStopped[] = "--- Molvex 3.1.1-qz7/W32 stopped.\n";

std::string LogText(const std::string& log) {
  std::string out;
  size_t p = 0;
  while (p < log.size()) {
    size_t end = log.find('\n', p);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(p, end - p);
    out += (line.size() >= 20 ? line.substr(20) : line) + "\n";
    p = end + 1;
  }
  return out;
}

// The log lines of one run: its own part of the appended log file.
class NodelistEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    d_.Write("molvex.cfg",
             "LogFile: \"molvex.log\"\n"
             "Address: 2:5020/9999\n"
             "NodelistPath: \"nodelist\"\n"
             "Nodelist: \"NODELIST.*\"\n"
             "Nodelist: \"POINTS24.*\" 2\n"
             "IndexFile: \"molvex.ndl\"\n"
             "CheckPoints: Hard\n");
    d_.Write("nodelist/NODELIST.065", nodelist_test::SampleNodelist());
    d_.Write("nodelist/POINTS24.065", nodelist_test::SamplePointlist());
  }
  std::string Run(int* status) {
    RunResult r = RunIn(d_.path(), MOLVEX_BIN, "");
    *status = r.status;
    std::string log = LogText(d_.Read("molvex.log"));
    std::string fresh = log.substr(seen_);
    seen_ = log.size();
    return fresh;
  }

  TempDir d_;
  size_t seen_ = 0;
};

TEST_F(NodelistEndToEnd, CompiledOnceThenRecompiledWhenANewerListArrives) {
  int status = -1;
  EXPECT_EQ(std::string(kStarted) +
                "Index file not found. Create new index file.\n"
                "Compile nodelist 'nodelist/NODELIST.065'...\n"
                "Done\n"
                "Compile nodelist 'nodelist/POINTS24.065'...\n"
                "Done\n" +
                kStopped,
            Run(&status));
  EXPECT_EQ(0, status);
  ASSERT_TRUE(d_.Exists("molvex.ndl"));
  EXPECT_EQ(std::string("\x33\x30\xDA\xFE\x02\x00\x00\x00", 8),
            d_.Read("molvex.ndl").substr(0, 8));

  EXPECT_EQ(std::string(kStarted) + kStopped, Run(&status));
  EXPECT_EQ(0, status);

  d_.Write("nodelist/NODELIST.072", nodelist_test::SampleNodelist());
  EXPECT_EQ(std::string(kStarted) +
                "Some nodelists is changed. Recompile need.\n"
                "Compile nodelist 'nodelist/NODELIST.072'...\n"
                "Done\n"
                "Compile nodelist 'nodelist/POINTS24.065'...\n"
                "Done\n" +
                kStopped,
            Run(&status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(std::string(kStarted) + kStopped, Run(&status));

  // A damaged newer list stops the run before any work.
  d_.Write("nodelist/NODELIST.079",
           nodelist_test::Dos({";A list", "Zone,2,Z,A,B,-Unpublished-,300",
                               "Hub,100,H,A,B,-Unpublished-,300",
                               "Garbage,1,X,A,B,-Unpublished-,300"}));
  EXPECT_EQ(std::string(kStarted) +
                "Some nodelists is changed. Recompile need.\n"
                "Compile nodelist 'nodelist/NODELIST.079'...\n"
                "Error in line 4, Incorrect nodelist format.\n"
                "Unknown format!\n" +
                kStopped,
            Run(&status));
  EXPECT_EQ(255, status);
}

TEST_F(NodelistEndToEnd, StatementErrorsStopTheConfiguration) {
  d_.Write("molvex.cfg",
           "Address: 2:5020/9999\n"
           "NodelistPath: \"nodelist\"\n"
           "Nodelist: \"NODEDIFF.*\"\n");
  RunResult r = RunIn(d_.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.out.find("\nError in 'molvex.cfg' Line: 3\n"
                                          "Nodelist: \"NODEDIFF.*\"\n"));
  EXPECT_NE(std::string::npos, r.out.find("^ Nodelist not found.\n"));

  d_.Write("molvex.cfg",
           "Address: 2:5020/9999\n"
           "Nodelist: \"nodelist/NODELIST.065\" 0\n");
  r = RunIn(d_.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos,
            r.out.find("^ Zone number must be between 1 and 65535\n"));
}

}  // namespace
