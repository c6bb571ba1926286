// Molvex: netmail tracker and router for FidoNet-technology networks.
// Nodelists as a sysop meets them: the program run on a node directory
// compiles its nodelists once, reads the index on later runs, recompiles
// when a newer nodelist arrives, and stops on a broken one.
#include <gtest/gtest.h>

#include <string>

#include "bases/msg_dir_base.h"
#include "message/message.h"
#include "nodelist/nodelist_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

const char kStarted[] = "--- Molvex 3.1.1-qz7/W32 started.\n";
// A run without scan blocks ends with an empty summary and the stop line.
const char kStopped[] =
    "Scanned 0, routed 0, moved 0, deleted 0, kept 0, bad 0\n"
    "--- Molvex 3.1.1-qz7/W32 stopped.\n";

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

  // A damaged newer list is reported at every run, which goes on with the
  // index of the last good compile.
  const std::string good = d_.Read("molvex.ndl");
  d_.Write("nodelist/NODELIST.079",
           nodelist_test::Dos({";A list", "Zone,2,Z,A,B,-Unpublished-,300",
                               "Hub,100,H,A,B,-Unpublished-,300",
                               ",70000,X,A,B,-Unpublished-,300"}));
  EXPECT_EQ(std::string(kStarted) +
                "Some nodelists is changed. Recompile need.\n"
                "Compile nodelist 'nodelist/NODELIST.079'...\n"
                "Error in line 4, Incorrect nodelist format.\n"
                "Unknown format!\n"
                "Nodelists not compiled. Working with the previous index file.\n" +
                kStopped,
            Run(&status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(good, d_.Read("molvex.ndl"));
  EXPECT_EQ(std::string::npos, d_.Names("").find(".molvex-tmp-")) << d_.Names("");
}

TEST_F(NodelistEndToEnd, StatementErrorsStopTheConfiguration) {
  d_.Write("molvex.cfg",
           "Address: 2:5020/9999\n"
           "NodelistPath: \"nodelist\"\n"
           "Nodelist: \"NODEDIFF.*\"\n");
  RunResult r = RunIn(d_.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.err.find("\nError in 'molvex.cfg' Line: 3\n"
                                          "Nodelist: \"NODEDIFF.*\"\n"));
  EXPECT_NE(std::string::npos, r.err.find("^ Nodelist not found.\n"));

  d_.Write("molvex.cfg",
           "Address: 2:5020/9999\n"
           "Nodelist: \"nodelist/NODELIST.065\" 0\n");
  r = RunIn(d_.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos,
            r.err.find("^ Zone number must be between 1 and 65535\n"));
}

}  // namespace

namespace {

// Masks that ask the nodelist select messages by the recipient's entry:
// Hold 3, Pvt 2, Down 4, Hub 100 (whose run holds 1 to 4), 201 under hub 200,
// 77 not listed at all.
TEST_F(NodelistEndToEnd, MasksSelectByNodelistEntries) {
  d_.Write("molvex.cfg", d_.Read("molvex.cfg") +
                             "CreateMissingBase\n"
                             "ScanDir: \"netmail\"\n"
                             "*Mask: * * * H * *\n"
                             "Action: Copy \"out/hold\"\n"
                             "*Mask: * * * P * *\n"
                             "Action: Copy \"out/pvt\"\n"
                             "*Mask: * * * D * *\n"
                             "Action: Copy \"out/down\"\n"
                             "*Mask: * * * U * *\n"
                             "Action: Copy \"out/hub\"\n"
                             "*Mask: * * * 2:450/100.& * *\n"
                             "Action: Copy \"out/below100\"\n"
                             "*Mask: * * * # * *\n"
                             "Action: Copy \"out/listed\"\n");
  const char* recipients[] = {"2:450/3", "2:450/2",   "2:450/4",
                              "2:450/100", "2:450/201", "2:450/77"};
  d_.Write("netmail/readme.txt", "");
  {
    MsgDirBase base;
    ASSERT_TRUE(base.Set(d_.File("netmail").c_str(), BaseUse::kStore));
    base.Rewind();
    for (const char* to : recipients) {
      Message m;
      m.fromAddr = FtnAddress::FromText("2:5020/1");
      m.toAddr = FtnAddress::FromText(to);
      m.SetFromName("Sender");
      m.SetToName("Sysop");
      m.SetSubject(to);
      m.date = 1078466822;
      m.SetBody("text\r", 5);
      ASSERT_TRUE(base.WriteNewMsg(&m));
    }
  }
  int status = -1;
  EXPECT_NE(std::string::npos, Run(&status).find("Compile nodelist"));
  EXPECT_EQ(0, status);

  auto subjects = [&](const char* dir) {
    std::string out;
    MsgDirBase base;
    if (!base.Set(d_.File(dir).c_str(), BaseUse::kScan) || !base.Rewind()) return out;
    Message m;
    do {
      if (base.ReadMsg(&m)) out += std::string(m.subject) + " ";
    } while (base.Next());
    return out;
  };
  EXPECT_EQ("2:450/3 ", subjects("out/hold"));
  EXPECT_EQ("2:450/2 ", subjects("out/pvt"));
  EXPECT_EQ("2:450/4 ", subjects("out/down"));
  EXPECT_EQ("2:450/100 ", subjects("out/hub"));
  EXPECT_EQ("2:450/3 2:450/2 2:450/4 2:450/100 ", subjects("out/below100"));
  EXPECT_EQ("2:450/3 2:450/2 2:450/4 2:450/100 2:450/201 ", subjects("out/listed"));

  // A second run finds the index up to date and does not compile again.
  std::string second = Run(&status);
  EXPECT_EQ(std::string::npos, second.find("Compile nodelist")) << second;
}

}  // namespace
