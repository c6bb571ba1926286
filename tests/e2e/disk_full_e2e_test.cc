// Molvex: netmail tracker and router for FidoNet-technology networks.
// A disk that fills during the run, made with the shell's file-size limit
// (writes beyond it fail with EFBIG, as they would with ENOSPC): the
// failing write is told with its reason, the message stays where it was,
// and the run ends in error so that cron reports it.
#include <gtest/gtest.h>

#include <string>

#include "bases/msg_format.h"
#include "message/message.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Stored(const std::string& body) {
  Message m;
  m.fromAddr = FtnAddress::FromText("2:450/7");
  m.toAddr = FtnAddress::FromText("2:450/1");
  m.SetFromName("Ivan");
  m.SetToName("Sysop");
  m.SetSubject("big");
  m.SetBody(body.data(), body.size());
  m.date = 1700000000;
  std::string bytes;
  EncodeMsgFile(m, MessageOptions(), &bytes);
  return bytes;
}

// Files may grow to `blocks` 512-byte blocks; the signal that would kill
// the program at the limit is ignored, so writes fail instead.
std::string Limit(int blocks) {
  return "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + ";";
}

TEST(DiskFullEndToEnd, FailedMoveNamesTheReasonAndFailsTheRun) {
  TempDir d;
  platform::MakeDirectory(d.File("out").c_str());
  const std::string big = Stored(std::string(20000, 'x') + "\r");
  d.Write("net/2.msg", big);
  d.Write("net/3.msg", Stored("small\r"));
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nLogLevel: 2\nAddress: 2:450/1\n"
          "ScanDir: \"net\"\nMask: * * * * * *\nAction: Move \"out\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "", Limit(16));
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_EQ(255, r.status) << log;
  EXPECT_TRUE(Has(log, "Error writing message net/2.msg to out/: File too large\n")) << log;
  EXPECT_TRUE(Has(log, "Writes failed with a system error: 1.\n")) << log;
  // Cron discards standard output; the failure reaches its mail all the
  // same, and nothing else does.
  EXPECT_EQ(
      "Error writing message net/2.msg to out/: File too large\n"
      "Writes failed with a system error: 1.\n",
      r.err);
  EXPECT_FALSE(Has(r.out, "File too large"));
  // The failed action stops the run; nothing of the message is lost or
  // half-written anywhere.
  EXPECT_EQ(big, d.Read("net/2.msg"));
  EXPECT_EQ("", d.Names("out"));
  EXPECT_EQ("2.msg 3.msg", d.Names("net"));
}

TEST(DiskFullEndToEnd, LogThatCannotBeWrittenIsToldOnceOnStandardError) {
  TempDir d;
  for (int n = 2; n < 12; ++n) d.Write("net/" + std::to_string(n) + ".msg", Stored("hi\r"));
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nLogLevel: 5\nAddress: 2:450/1\n"
          "ScanDir: \"net\"\nMask: * * * * * *\nAction: Ignore\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "", Limit(2));
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("Unable to write log file 'molvex.log': File too large\n", r.err);
  EXPECT_TRUE(Has(d.Read("molvex.log"), "started."));
}

}  // namespace
