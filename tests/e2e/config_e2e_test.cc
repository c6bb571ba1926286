// Molvex: netmail tracker and router for FidoNet-technology networks.
// The configuration as a sysop meets it: the program run on a node
// directory, its console, exit status, log and timestamp file.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Drops everything up to and including the first blank line of the console output. If there is no
// blank line, the output is returned whole.
std::string AfterBanner(const std::string& out) {
  size_t p = out.find("\n\n");
  return p == std::string::npos ? out : out.substr(p + 2);
}

// Every run prints these lines on the console and writes them to the log, so the tests compare
// against them exactly.
const char kStarted[] = "--- Molvex 3.1.1-qz7/W32 started.\n";
const char kStopped[] = "--- Molvex 3.1.1-qz7/W32 stopped.\n";
// This summary is printed only when a run got as far as scanning, so it is absent from the failing
// tests.
const char kNothingDone[] = "Scanned 0, routed 0, moved 0, deleted 0, kept 0, bad 0\n";

TEST(ConfigEndToEnd, ErrorPrintsTheReportAndFails) {
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "Address: 2:5020/9999\n"
          "MaxAge: 0  \\ no such age\n");
  const std::string report =
      "\nError in 'molvex.cfg' Line: 3\n"
      "MaxAge: 0  \\ no such age\n"
      "                        ^ Parameter must be a number between 1 and 65535.\n";
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  // A configuration error makes the program exit with status 255.
  EXPECT_EQ(255, r.status);
  // The report reaches cron through standard error, whose output is
  // discarded; the log file holds it in its place among the other lines.
  EXPECT_EQ(report, r.err);
  EXPECT_EQ(std::string(kStarted) + kStopped, AfterBanner(r.out));
  EXPECT_EQ(kStarted + report + kStopped, LogText(d.Read("molvex.log")));
}

TEST(ConfigEndToEnd, ErrorsInIncludedFilesNameThatFile) {
  TempDir d;
  // The Include path is written with a backslash and is resolved against the node directory. The
  // report then names the file exactly as it was written on the Include line.
  d.Write("node.cfg", "Address: 2:5020/9999\nInclude: \"sub\\links.cfg\"\n");
  d.Write("sub/links.cfg", "Aka: 2:5020/9999.1 2:*/*.*\nAka: 2:5020/9999.2 2:*/70000\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "-c node.cfg");
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "\nError in 'sub\\links.cfg' Line: 2\n"
      "Aka: 2:5020/9999.2 2:*/70000\n"
      "                            ^ Syntax error. Please, refer to documentation.\n",
      r.err);
}

TEST(ConfigEndToEnd, ValidConfigurationReachesTheEndOfStartUp) {
  TempDir d;
  d.Write("molvex.cfg",
          "\\ A small node.\n"
          "LogFile: \"%MOLVEX_E2E_LOGDIR%/molvex.log\"\n"
          "TimeStampFile: \"molvex.tsf\"\n"
          "Address: 2:5020/9999 (main)\n"
          "Aka: 2:5020/9999.1 2:5020/*.*\n"
          "SysopName: \"Sysop\"\n"
          "Origin: \"Molvex test node\"\n"
          "UTC: +3\n"
          "ScanDir: @BeforeRoute\n"
          "MaxAge: 30\n");
  ASSERT_EQ(0, platform::MakeDirectory(d.File("logs").c_str()));
  ASSERT_EQ(0, platform::CreateExclusive(d.File("molvex.tsf").c_str(), ""));
  // An mtime of 1000000000 lies well before the run, so an updated mtime cannot be mistaken for
  // the old one.
  ASSERT_EQ(0, platform::SetFileTimes(d.File("molvex.tsf").c_str(), 1000000000, 1000000000));
  // The time taken before and after the run brackets the moment the program records as its start.
  int64_t before = platform::Now();
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "", "MOLVEX_E2E_LOGDIR=logs");
  int64_t after = platform::Now();
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(std::string(kStarted) + kNothingDone + kStopped, AfterBanner(r.out));
  EXPECT_EQ(std::string(kStarted) + kNothingDone + kStopped, LogText(d.Read("logs/molvex.log")));
  EXPECT_EQ("", r.err);
  // The timestamp file now records when this run started.
  platform::FileStat st;
  ASSERT_EQ(0, platform::StatPath(d.File("molvex.tsf").c_str(), &st));
  EXPECT_GE(st.mtime, before);
  EXPECT_LE(st.mtime, after);
}

TEST(ConfigEndToEnd, OwnAddressIsRequired) {
  TempDir d;
  d.Write("molvex.cfg", "SysopName: \"Sysop\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Error. Own Address is not defined.\n", r.err);
}

TEST(ConfigEndToEnd, TempMailThatCannotBeOpenedEndsTheRead) {
  TempDir d;
  d.Write("molvex.cfg", "Address: 2:5020/9999\nTempMail: \"netmail\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "\nError in 'molvex.cfg' Line: 2\n"
      "TempMail: \"netmail\"\n"
      "                   ^ Unable to open TempMail base.\n",
      r.err);
}

TEST(ConfigEndToEnd, OverlongStringsOfOneLineEndTheProgram) {
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "Origin: \"%MOLVEX_E2E_BIG%\" \"%MOLVEX_E2E_BIG%\"\n");
  // printf pads x to 3000 characters. The two strings together then hold 6000, more than the 4095
  // a line allows.
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "",
                      "MOLVEX_E2E_BIG=$(printf '%3000s' x)");
  EXPECT_EQ(255, r.status);
  const std::string report =
      "\nError in 'molvex.cfg' Line: 2\n"
      "Origin: \"%MOLVEX_E2E_BIG%\" \"%MOLVEX_E2E_BIG%\"\n" + std::string(45, ' ') +
      "^ String too long: the strings of one line hold at most 4095 characters.\n";
  EXPECT_EQ(report, r.err);
  EXPECT_EQ(std::string(kStarted) + kStopped, AfterBanner(r.out));
  EXPECT_EQ(kStarted + report + kStopped, LogText(d.Read("molvex.log")));
}

}  // namespace
