// Molvex: netmail tracker and router for FidoNet-technology networks.
// Files a sysop never meant to be there: FIFOs, devices, directories and
// links under the names of messages and configurations, and configurations
// of absurd size. Each must be refused or passed over, never hang the run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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

// Builds the bytes of a stored message from Ivan at 2:450/7 to Sysop at 2:450/1, with body "Hi\r";
// only the subject varies, so tests can tell which file ended up where.
std::string Stored(const char* subject) {
  Message m;
  m.fromAddr = FtnAddress::FromText("2:450/7");
  m.toAddr = FtnAddress::FromText("2:450/1");
  m.SetFromName("Ivan");
  m.SetToName("Sysop");
  m.SetSubject(subject);
  m.SetBody("Hi\r", 3);
  m.date = 1700000000;
  std::string bytes;
  EncodeMsgFile(m, MessageOptions(), &bytes);
  return bytes;
}

// A FIFO, a symlink, a directory and one regular file all carry message names; a run that opened
// the FIFO for reading would block, so passing over these entries is also what keeps the run from
// hanging.
TEST(HostileFilesEndToEnd, OnlyRegularFilesAreMessages) {
  TempDir d;
  platform::MakeDirectory(d.File("net").c_str());
  ASSERT_EQ(0, mkfifo(d.File("net/2.msg").c_str(), 0600));
  const std::string secret = Stored("not for the net");
  d.Write("secret", secret);
  // The link's target is a valid message, so following it would move it; the check on "secret" at
  // the end proves it was neither moved nor changed.
  ASSERT_EQ(0, symlink(d.File("secret").c_str(), d.File("net/3.msg").c_str()));
  platform::MakeDirectory(d.File("net/4.msg").c_str());
  d.Write("net/5.msg", Stored("real"));
  // CreateMissingBase lets the Move create "out"; the real 5.msg arrives there as 2.msg, a new
  // number in that base rather than its old name.
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nLogLevel: 2\nAddress: 2:450/1\n"
          "CreateMissingBase\n"
          "ScanDir: \"net\"\nMask: * * * * * *\nAction: Move \"out\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_EQ(0, r.status) << r.out;
  for (const char* line :
       {"Message file 'net/2.msg' is not a regular file and is passed over.\n",
        "Message file 'net/3.msg' is a symbolic link and is passed over.\n",
        "Message file 'net/4.msg' is not a regular file and is passed over.\n"})
    EXPECT_TRUE(Has(log, line)) << line << log;
  // Only the real message moved; the others are where they were.
  EXPECT_EQ("2.msg", d.Names("out"));
  EXPECT_TRUE(Has(d.Read("out/2.msg"), "real"));
  // The three refused entries stay in place; only 5.msg has left.
  EXPECT_EQ("2.msg 3.msg 4.msg", d.Names("net"));
  EXPECT_EQ(secret, d.Read("secret"));
}

// Files named ".molvex-tmp-" plus a suffix, in both the scanned directory and the Copy target, are
// removed and logged; Copy keeps the source, so 2.msg ends up in both directories.
TEST(HostileFilesEndToEnd, LeftoversOfAKilledRunAreRemoved) {
  TempDir d;
  d.Write("net/2.msg", Stored("real"));
  d.Write("net/.molvex-tmp-Ab12Cd", Stored("half a copy"));
  d.Write("out/.molvex-tmp-Zz99Yy", "");
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nLogLevel: 2\nAddress: 2:450/1\n"
          "ScanDir: \"net\"\nMask: * * * * * *\nAction: Copy \"out\"\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "Temporary file 'net/.molvex-tmp-Ab12Cd' left by an interrupted "
                       "run removed.\n")) << log;
  EXPECT_TRUE(Has(log, "Temporary file 'out/.molvex-tmp-Zz99Yy' left by an interrupted "
                       "run removed.\n")) << log;
  EXPECT_EQ("2.msg", d.Names("net"));
  EXPECT_EQ("2.msg", d.Names("out"));
}

// Each row is a separate run that must stop with status 255 and print its reason on stderr; lines
// starting with "^" point at the statement that named the bad file.
TEST(HostileFilesEndToEnd, ConfigurationsMustBeRegularFilesOfSaneSize) {
  TempDir d;
  ASSERT_EQ(0, mkfifo(d.File("fifo").c_str(), 0600));
  // Reaches the FIFO through an Include statement rather than through -c.
  d.Write("includes.cfg", "Address: 2:450/1\nInclude: \"fifo\"\n");
  // Reaches the FIFO as the template of a WriteFile action.
  d.Write("template.cfg",
          "Address: 2:450/1\nScanDir: \"net\"\nMask: * * * * * *\n"
          "Action: WriteFile \"fifo\" \"out.txt\"\n");
  platform::MakeDirectory(d.File("net").c_str());
  // Sparse: 17 MiB of nothing on disk.
  d.Write("huge.cfg", "");
  // 17 << 20 is 17 MiB, one MiB over the limit the refusal names; truncate grows the file without
  // writing data.
  ASSERT_EQ(0, truncate(d.File("huge.cfg").c_str(), 17 << 20));
  const struct {
    const char* args;
    const char* shown;
  } rows[] = {
      {"-c fifo", "Configuration file 'fifo' is not a regular file.\n"},
      {"-c /dev/zero", "Configuration file '/dev/zero' is not a regular file.\n"},
      {"-c .", "Configuration file '.' is not a regular file.\n"},
      {"-c huge.cfg", "Configuration file 'huge.cfg' is larger than 16 MiB.\n"},
      {"-c includes.cfg", "^ Include file 'fifo' is not a regular file.\n"},
      {"-c template.cfg", "^ Template file is not accesible.\n"},
  };
  for (const auto& row : rows) {
    RunResult r = RunIn(d.path(), MOLVEX_BIN, row.args);
    EXPECT_EQ(255, r.status) << row.args << r.err;
    EXPECT_TRUE(Has(r.err, row.shown)) << row.args << "\n" << r.err;
  }
}

}  // namespace
