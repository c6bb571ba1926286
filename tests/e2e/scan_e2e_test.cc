// Molvex: netmail tracker and router for FidoNet-technology networks.
// Scanning as a sysop meets it: the program run on a node directory with a
// netmail directory, its log, its files, the semaphore and time windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A node whose netmail directory holds two messages tossed by crashmail
// (numbered 2 and 3), one written in capitals by DOS software, and a file
// that is no message.
void Node(const TempDir& d, const std::string& config) {
  const std::string fixtures = std::string(MOLVEX_SOURCE_DIR) + "/tests/fixtures/crashmail/";
  d.Write("netmail/README", "not a message");
  for (const char* name : {"2.msg", "3.msg"})
    std::filesystem::copy_file(fixtures + name, d.File(std::string("netmail/") + name));
  std::filesystem::copy_file(fixtures + "2.msg", d.File("netmail/7.MSG"));
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\n"
          "Address: 2:450/1\n" + config);
}

TEST(ScanEndToEnd, ListsScansAndRenumbersTheNetmailDirectory) {
  TempDir d;
  Node(d, "LogLevel: 5\nScanDir: \"netmail\" Renumber Flag \"#go\"\n");
  d.Write("go", "");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "ScanDir.Print()\nBase: 'netmail/'\nRenumber: YES\n")) << log;
  EXPECT_TRUE(Has(log, "FlagFile: '#go'\n"));
  EXPECT_TRUE(Has(log, "Scanning message base netmail/\n")) << log;
  EXPECT_TRUE(Has(log, "Max message number is: 7\nFirst message number is: 2\n"));
  EXPECT_TRUE(Has(log, "No masks in scandir.\n"));
  EXPECT_TRUE(Has(log, "Renumber message base netmail/\n"));
  EXPECT_TRUE(Has(log, "Rename 'netmail/7.MSG' to 'netmail/4.msg'\n")) << log;
  EXPECT_EQ("2.msg 3.msg 4.msg README", d.Names("netmail"));
  EXPECT_FALSE(d.Exists("go"));  // a "#" flag is used up by the scan
  EXPECT_TRUE(Has(r.out, "Scanning message base netmail/\n"));
}

TEST(ScanEndToEnd, TimedBlockWaitsForItsMomentOrForMinusT) {
  TempDir d;
  // Midnight today has passed before the timestamp file is first made, so
  // only -t lets the block run today.
  Node(d, "TimeStampFile: \"molvex.tsf\"\nScanDir: \"netmail\" Daily 00:00 Renumber\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(Has(r.out, "Skip base 'netmail/' by Time.\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "Scanning message base"));
  EXPECT_EQ("2.msg 3.msg 7.MSG README", d.Names("netmail"));

  r = RunIn(d.path(), MOLVEX_BIN, "-t");
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_TRUE(Has(r.out, "Scanning message base netmail/\n")) << r.out;
  EXPECT_EQ("2.msg 3.msg 4.msg README", d.Names("netmail"));
}

TEST(ScanEndToEnd, StaleSemaphoreIsTakenOverAndReleased) {
  TempDir d;
  Node(d, "LogLevel: 2\nSemaphore: 1 \"molvex.sem\"\nScanDir: \"netmail\"\n");
  d.Write("molvex.sem", "");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "Detected semaphore file 'molvex.sem'.\n"
                       "Semaphore file 'molvex.sem' now ignored by time.\n")) << log;
  EXPECT_TRUE(Has(log, "Scanning message base netmail/\n"));
  EXPECT_FALSE(d.Exists("molvex.sem"));
}

TEST(ScanEndToEnd, FailedRunLeavesTheHoldersSemaphore) {
  TempDir d;
  // Another instance holds the semaphore; this run stops at its
  // configuration and must not take the holder's file away on its way out.
  Node(d, "Semaphore: 1 \"molvex.sem\"\nScanDir: \"nowhere\"\n");
  d.Write("molvex.sem", "held");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_TRUE(Has(r.err, "Unable to open message base.\n")) << r.err;
  EXPECT_EQ("held", d.Read("molvex.sem"));

  // One that cannot make its semaphore fails its start-up.
  TempDir other;
  Node(other, "Semaphore: 1 \"no/such/dir/molvex.sem\"\n");
  r = RunIn(other.path(), MOLVEX_BIN, "");
  EXPECT_EQ(255, r.status);
  EXPECT_TRUE(Has(r.err, "Unable to create semaphore file 'no/such/dir/molvex.sem'.\n"))
      << r.err;
}

}  // namespace
