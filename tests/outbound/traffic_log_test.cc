// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "outbound/traffic_log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "message/message.h"
#include "platform/clock.h"
#include "platform/memory_file_system.h"
#include "support/log_capture.h"

namespace {

// Converts a local calendar time to seconds through the platform clock. tm_isdst of -1 lets the
// conversion decide daylight saving itself, so the entry later prints the same wall-clock time in
// any zone.
int64_t Local(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return platform::MakeLocalTime(&t);
}

// Clear also drops any body, so a second call yields a message with no text.
void Sample(Message* m) {
  m->Clear();
  m->fromAddr = FtnAddress(2, 5020, 9999, 0);
  m->toAddr = FtnAddress(2, 450, 1, 3);
  m->SetFromName("Demo Sysop");
  m->SetToName("Point Three");
  m->SetSubject("Report");
  // Local time is used so the entry's Date line shows exactly these fields.
  m->date = Local(2004, 3, 5, 9, 7, 2);
}

// The third argument of TrafficLogEntry is the packing time in the header line. The Via line shows
// the address passed in, 2:450/1, while To keeps the recipient's point.
TEST(TrafficLogTest, FixedEntry) {
  Message m;
  Sample(&m);
  m.SetBody("Twelve bytes", 12);
  EXPECT_EQ(
      "-------------------- Packed on Jan 02 2025 03:04:05 --------------------\n"
      "From : Demo Sysop, 2:5020/9999\n"
      "To   : Point Three, 2:450/1.3\n"
      "Subj : Report\n"
      "Date : 05 Mar 04  09:07:02\n"
      "Size : 12\n"
      "Via  : 2:450/1\n"
      "------------------------------------------------------------------------\n",
      TrafficLogEntry(m, FtnAddress(2, 450, 1, 0), Local(2025, 1, 2, 3, 4, 5)));
  // A message without text counts 0 bytes.
  Sample(&m);
  // Sample cleared the body, so the size is 0, whatever the packing time.
  EXPECT_NE(std::string::npos,
            TrafficLogEntry(m, FtnAddress(2, 450, 1, 0), 0).find("\nSize : 0\n"));
}

TEST(TrafficLogTest, AppendsByTemplateOrNotAtAll) {
  platform::MemoryFileSystem fs;
  OutboundOptions opts;
  opts.fs = &fs;
  RunContext ctx;
  ctx.fs = &fs;
  Message m;
  Sample(&m);
  // Without TrafficLog: nothing.
  WriteTrafficLog(m, FtnAddress(2, 450, 1, 0), opts, ctx);
  EXPECT_TRUE(fs.Names("").empty());

  opts.trafficLog = "traffic.log";
  fs.AddFile("traffic.log", "before\n");
  WriteTrafficLog(m, FtnAddress(2, 450, 1, 0), opts, ctx);
  const std::string plain = fs.Content("traffic.log");
  // The 38 bytes are "before\n" (7) plus the 31 of "-------------------- Packed on ". The old
  // content is kept and the entry is appended.
  EXPECT_EQ("before\n-------------------- Packed on ", plain.substr(0, 38));

  opts.trafficLogTemplate = "t.tpl";
  fs.AddFile("t.tpl", "@FromName to @ToAddr\n");
  // With a template set, its expansion replaces the fixed entry entirely.
  WriteTrafficLog(m, FtnAddress(2, 450, 1, 0), opts, ctx);
  EXPECT_EQ(plain + "Demo Sysop to 2:450/1.3\n", fs.Content("traffic.log"));

  LogCapture log(5);
  fs.Remove("t.tpl");
  // A template that cannot be opened is logged and nothing is appended. There is no fallback to
  // the fixed entry.
  WriteTrafficLog(m, FtnAddress(2, 450, 1, 0), opts, ctx);
  opts.trafficLogTemplate.clear();
  opts.trafficLog = "no/such/dir/traffic.log";
  // A log in a missing directory is reported the same way and changes no other file.
  WriteTrafficLog(m, FtnAddress(2, 450, 1, 0), opts, ctx);
  EXPECT_EQ("Unable to open trafficlog template file 't.tpl'.\n"
            "Unable to open file 'no/such/dir/traffic.log'\n",
            log.Text());
  EXPECT_EQ(plain + "Demo Sysop to 2:450/1.3\n", fs.Content("traffic.log"));
}

}  // namespace
