// Molvex: netmail tracker and router for FidoNet-technology networks.
// The program as a sysop runs it: options, exit statuses, crash report.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace {

const char kBanner[] = "Molvex 3.1.1-qz7/W32  ";
const char kUsage[] =
    "Syntax: molvex -c \"ConfigFile\"   - To select configuration file\n"
    "               -u                - Unpack outbound\n"
    "               -t                - Do ScanDir: with expired date of execution\n"
    "               -h | -?           - To get this text again\n"
    "               -V | --version    - Print the version and exit\n"
    "               --check           - Check the configuration, change nothing\n"
    "\n";

// Returns what follows the first blank line, which ends the banner; with no blank line it returns
// the whole output, so a banner without its blank line still fails the comparisons with "".
std::string AfterBanner(const std::string& out) {
  size_t p = out.find("\n\n");
  return p == std::string::npos ? out : out.substr(p + 2);
}

TEST(MolvexCliTest, UsageAndOptionErrors) {
  TempDir d;
  d.Write("molvex.cfg", "Adress: 2:5020/9999\n");  // never read
  struct Row {
    const char* args;
    int status;
    const char* err;  // the complaint; the usage follows it on a wrong line
  } rows[] = {
      {"-h", 0, nullptr},
      {"'-?'", 0, nullptr},
      {"--help", 0, nullptr},
      {"-x", 2, "molvex: illegal option -- x\n"},
      {"-", 2, ""},
      {"-c", 2, "molvex: option requires an argument -- c\n"},
      {"-x --version", 2, "molvex: illegal option -- x\n"},
      {"--bogus", 2, "molvex: unrecognized option '--bogus'\n"},
  };
  for (const Row& r : rows) {
    RunResult res = RunIn(d.path(), MOLVEX_BIN, r.args);
    EXPECT_EQ(r.status, res.status) << r.args;
    // Every run, whether it succeeds or fails, starts its standard output with the banner.
    EXPECT_EQ(0u, res.out.find(kBanner)) << r.args;
    // The program name is argument 0 as given; ours is a full path.
    std::string err = std::regex_replace(res.err, std::regex("^.*/molvex:"), "molvex:");
    // Help prints the usage on standard output and nothing on standard error. A bad command line
    // exits with status 2 and puts the complaint, followed by the usage, on standard error.
    if (r.status == 0) {
      EXPECT_EQ(kUsage, AfterBanner(res.out)) << r.args;
      EXPECT_EQ("", err) << r.args;
    } else {
      // A wrong command line in a cron job must reach its mail.
      EXPECT_EQ("", AfterBanner(res.out)) << r.args;
      // For "-" the expected complaint is empty, so standard error must hold the usage alone.
      EXPECT_EQ(r.err + std::string(kUsage), err) << r.args;
    }
  }
  // "-uV" shows that -V inside a cluster, even after -u, still prints only the banner and exits 0.
  for (const char* version : {"-V", "--version", "-uV"}) {
    RunResult res = RunIn(d.path(), MOLVEX_BIN, version);
    EXPECT_EQ(0, res.status) << version;
    EXPECT_EQ(0u, res.out.find(kBanner)) << version;
    EXPECT_EQ("", AfterBanner(res.out)) << version;
    EXPECT_EQ("", res.err) << version;
  }
}

// Each row names the file the program looked for. -c works attached or separate, the last -c wins,
// and options after a plain argument are not read, so "file -c ignored.cfg" still wants the
// default. Each row exits with 255.
TEST(MolvexCliTest, MissingConfiguration) {
  TempDir d;
  struct Row {
    const char* args;
    const char* name;
  } rows[] = {
      {"", "molvex.cfg"},
      {"-cother.cfg", "other.cfg"},
      {"-c other.cfg", "other.cfg"},
      {"-c a.cfg -c b.cfg", "b.cfg"},
      {"-ut", "molvex.cfg"},
      {"file -c ignored.cfg", "molvex.cfg"},
  };
  for (const Row& r : rows) {
    RunResult res = RunIn(d.path(), MOLVEX_BIN, r.args);
    EXPECT_EQ(255, res.status) << r.args;
    EXPECT_EQ(std::string("Configuration file '") + r.name + "' not found.\n", res.err)
        << r.args;
    EXPECT_EQ("", AfterBanner(res.out)) << r.args;
  }
}

// The crash binary fails where MOLVEX_TEST_CRASH selects. The test expects the report on stderr
// and appended to Molvex.err in the working directory.
TEST(MolvexCliTest, CrashWritesReportAndRunsExitHandlers) {
  TempDir d;
  d.Write("stamp", "");
  // The report is matched as a regular expression: the date line accepts any timestamp, while the
  // check point and the signal must match exactly.
  const std::string report =
      "Internal Error!!! Please, read report.err in documentation.\n"
      "---------------------------------------\n"
      "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d Molvex 3\\.1\\.1-qz7/W32\n"
      "Check point: 99105\n"
      "Signal: 11\n"
      "---------------------------------------\n";
  // Two runs show that Molvex.err is appended to rather than replaced: after run n it must hold
  // exactly n copies of the report.
  for (int run = 1; run <= 2; ++run) {
    RunResult res = RunIn(d.path(), MOLVEX_CRASHTEST_BIN, "", "MOLVEX_TEST_CRASH=config");
    EXPECT_EQ(255, res.status);
    EXPECT_TRUE(std::regex_match(res.err, std::regex(report))) << res.err;
    std::string all = report;
    for (int i = 1; i < run; ++i) all += report;
    EXPECT_TRUE(std::regex_match(d.Read("Molvex.err"), std::regex(all)))
        << d.Read("Molvex.err");
  }
}

// Even a crash from stack overflow must produce the report, and the log must still get its
// "stopped." line from the exit handlers.
TEST(MolvexCliTest, StackOverflowStillWritesTheReport) {
  TempDir d;
  d.Write("molvex.cfg", "LogFile: \"molvex.log\"\nAddress: 2:5020/9999\n");
  RunResult res =
      RunIn(d.path(), MOLVEX_CRASHTEST_BIN, "", "MOLVEX_TEST_CRASH=run-overflow");
  EXPECT_EQ(255, res.status) << res.out << res.err;
  EXPECT_NE(std::string::npos, res.err.find("Signal: 11\n")) << res.err;
  EXPECT_NE(std::string::npos, d.Read("Molvex.err").find("Check point: 99003\n"));
  EXPECT_NE(std::string::npos, d.Read("molvex.log").find("stopped.\n"));
}

TEST(MolvexCliTest, CrashAfterTheConfigurationRunsTheExitHandlers) {
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "TimeStampFile: \"molvex.tsf\"\n"
          "Address: 2:5020/9999\n");
  // The stamp file is made first and dated to an old time, so a fresh stamp written by the run can
  // be told apart from it.
  ASSERT_EQ(0, platform::CreateExclusive(d.File("molvex.tsf").c_str(), ""));
  ASSERT_EQ(0, platform::SetFileTimes(d.File("molvex.tsf").c_str(), 1000000000, 1000000000));
  // before and after bracket the run; the stamp's mtime must fall between them, which shows the
  // shutdown handler wrote it.
  int64_t before = platform::Now();
  RunResult res = RunIn(d.path(), MOLVEX_CRASHTEST_BIN, "", "MOLVEX_TEST_CRASH=run");
  int64_t after = platform::Now();
  EXPECT_EQ(255, res.status);
  EXPECT_NE(std::string::npos, res.err.find("Check point: 99003\n")) << res.err;
  EXPECT_NE(std::string::npos, d.Read("Molvex.err").find("Check point: 99003\n"));
  // The shutdown handler wrote the stop line and stamped the run's start.
  std::regex log(
      "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d --- Molvex 3\\.1\\.1-qz7/W32 started\\.\\n"
      "\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d --- Molvex 3\\.1\\.1-qz7/W32 stopped\\.\\n");
  EXPECT_TRUE(std::regex_match(d.Read("molvex.log"), log)) << d.Read("molvex.log");
  platform::FileStat st;
  ASSERT_EQ(0, platform::StatPath(d.File("molvex.tsf").c_str(), &st));
  EXPECT_GE(st.mtime, before);
  EXPECT_LE(st.mtime, after);
}

}  // namespace
