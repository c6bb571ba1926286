// Molvex: netmail tracker and router for FidoNet-technology networks.
// What a sysop meets running Molvex from cron or systemd: a run stopped by
// a signal ends as a run ends, a semaphore of a dead run is taken over at
// once, `--check` changes nothing, and the run's summary line counts what
// became of each message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "bases/msg_dir_base.h"
#include "bases/msg_format.h"
#include "message/message.h"
#include "nodelist/nodelist_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

std::string Stored(const char* to, const std::string& subject) {
  Message m;
  m.fromAddr = FtnAddress::FromText("2:5020/9999");
  m.toAddr = FtnAddress::FromText(to);
  m.SetFromName("Demo Sysop");
  m.SetToName("Node One");
  m.SetSubject(subject.c_str());
  m.date = 1700000000;
  m.SetBody("Text.\r", 6);
  std::string bytes;
  EncodeMsgFile(m, MessageOptions(), &bytes);
  return bytes;
}

// The subjects of the messages in a *.MSG directory.
std::multiset<std::string> Subjects(const std::string& dir) {
  std::multiset<std::string> out;
  MsgDirBase base;
  if (!base.Set(dir.c_str(), BaseUse::kScan) || !base.Rewind()) return out;
  Message m;
  do {
    if (base.ReadMsg(&m)) out.insert(m.subject);
  } while (base.Next());
  return out;
}

// The program started in the directory without waiting for it; its
// standard output and error go to ".out" and ".err" there.
pid_t Start(const TempDir& d) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(d.path().c_str()) != 0) _exit(126);
    const int out = open(".out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    execl(MOLVEX_BIN, "molvex", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits (at most a minute) until `ready` answers true; false when the
// program ended first or the minute passed.
template <class Ready>
bool WaitFor(pid_t pid, Ready ready) {
  for (int i = 0; i < 6000; ++i) {
    if (ready()) return true;
    int status;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SysopEndToEnd, SigtermEndsTheRunAfterTheMessageInHand) {
  // The mail of a busy hub: every message is moved, and a program is run
  // for each (which keeps the run long enough to be stopped in the middle).
  constexpr int kMessages = 1000;
  TempDir d;
  for (int n = 2; n < 2 + kMessages; ++n)
    d.Write("net/" + std::to_string(n) + ".msg", Stored("2:450/1", "Mail " + std::to_string(n)));
  fs::create_directory(d.File("moved"));
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:5020/9999\n"
          "Semaphore: 600 \"molvex.sem\"\nTimeStampFile: \"molvex.tsf\"\n"
          "ScanDir: \"net\"\nMask: * * * * * *\n"
          "Action: Call \"true\"\nAction: Move \"moved\"\n");
  const pid_t pid = Start(d);
  ASSERT_TRUE(WaitFor(pid, [&] { return Count(d.Read("molvex.log"), "Move msg") >= 50; }))
      << d.Read("molvex.log");
  kill(pid, SIGTERM);
  EXPECT_EQ(128 + SIGTERM, Wait(pid));

  const std::string log = LogText(d.Read("molvex.log"));
  const auto net = Subjects(d.File("net"));
  const auto moved = Subjects(d.File("moved"));
  // It stopped in the middle, and every message is in one place: the
  // originals of the copies made were deleted before the end.
  EXPECT_LT(moved.size(), static_cast<size_t>(kMessages)) << log;
  EXPECT_EQ(static_cast<size_t>(kMessages), net.size() + moved.size());
  std::set<std::string> all(net.begin(), net.end());
  all.insert(moved.begin(), moved.end());
  EXPECT_EQ(static_cast<size_t>(kMessages), all.size());
  // The run ended as a run ends: summary, why, stop line; semaphore gone.
  const std::string summary = "Scanned " + std::to_string(moved.size()) +
                              ", routed 0, moved " + std::to_string(moved.size()) +
                              ", deleted 0, kept 0, bad 0; actions: Call " +
                              std::to_string(moved.size()) + ", Move " +
                              std::to_string(moved.size()) + "\n";
  EXPECT_TRUE(Has(log, summary + "Stopped by SIGTERM; what is left waits for the next run.\n"
                                 "--- Molvex 3.1.1-qz7/W32 stopped.\n"))
      << log.substr(log.size() > 600 ? log.size() - 600 : 0);
  EXPECT_FALSE(d.Exists("molvex.sem"));
  EXPECT_EQ("", d.Read(".err"));
}

TEST(SysopEndToEnd, AStopSignalReachesTheProgramACallRuns) {
  TempDir d;
  d.Write("net/2.msg", Stored("2:450/1", "One"));
  d.Write("net/3.msg", Stored("2:450/1", "Two"));
  // The program says when it is ready for the signal, and what it got;
  // its sleep is ended by the signal whenever it comes.
  d.Write("molvex.cfg",
          "Address: 2:5020/9999\nScanDir: \"net\"\nMask: * * * * * *\n"
          "Action: Call \"sleep 60 & trap 'kill $!; echo got >signal.txt' TERM; touch ready; "
          "wait\"\n");
  const pid_t pid = Start(d);
  ASSERT_TRUE(WaitFor(pid, [&] { return d.Exists("ready"); }));
  kill(pid, SIGTERM);
  EXPECT_EQ(128 + SIGTERM, Wait(pid));
  EXPECT_EQ("got\n", d.Read("signal.txt"));
  // Only the first message was in hand.
  EXPECT_TRUE(Has(d.Read(".out"), "Scanned 1, routed 0, moved 0, deleted 0, kept 1, bad 0"))
      << d.Read(".out");
}

TEST(SysopEndToEnd, SemaphoreOfADeadRunIsTakenOverAtOnce) {
  // A process id that is no longer alive: a child that has ended.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_EQ(0, Wait(dead));
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:5020/9999\n"
          "Semaphore: 600 \"molvex.sem\"\n");
  d.Write("molvex.sem", std::to_string(dead) + "\n");
  // Were it waited for, the run would outlast the test's two minutes.
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.out << r.err;
  const std::string log = LogText(d.Read("molvex.log"));
  EXPECT_TRUE(Has(log, "Semaphore file 'molvex.sem' belongs to process " +
                           std::to_string(dead) + ", which is not running: taken over.\n"))
      << log;
  EXPECT_FALSE(Has(log, "Detected semaphore file"));
  EXPECT_FALSE(d.Exists("molvex.sem"));
}

// Every entry below the directory with its kind, size and modification
// time, one per line: two listings differ when anything was created,
// removed, written or renamed.
std::string Tree(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const auto stamp = e.last_write_time().time_since_epoch().count();
    entries[fs::relative(e.path(), dir).string()] =
        (e.is_directory() ? "dir " : std::to_string(e.file_size()) + " ") +
        std::to_string(stamp);
  }
  std::string out;
  for (const auto& [name, what] : entries) out += name + " " + what + "\n";
  return out;
}

TEST(SysopEndToEnd, CheckChangesNothing) {
  TempDir d;
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nTimeStampFile: \"molvex.tsf\"\n"
          "Semaphore: 600 \"molvex.sem\"\nAddress: 2:5020/9999\nCreateMissingBase\n"
          "NodelistPath: \"nodelist\"\nNodelist: \"NODELIST.*\"\nIndexFile: \"molvex.ndl\"\n"
          "TempMail: \"temp\"\nBadMessages: Move \"bad\"\n"
          "ScanDir: \"net\" Daily 10:00\nMask: * * * * * *\nAction: Move \"$areas/mail\"\n"
          "ScanDir: \"@areas/jam\"\nMask: * * * * * *\nAction: Route Crash 2:450/1\n"
          "Outbound: \"out\"\n");
  d.Write("nodelist/NODELIST.065", nodelist_test::SampleNodelist());
  const std::string here = fs::canonical(d.path()).string();

  std::string before = Tree(d.path());
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "--check");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(before, Tree(d.path()));
  // What a run would create is named; the blocks are listed.
  for (const char* base : {"temp", "bad", "net", "$areas/mail", "@areas/jam"}) {
    const std::string path = std::string(base[0] == '$' || base[0] == '@' ? base + 1 : base);
    EXPECT_TRUE(Has(r.out, std::string("Message base '") + base +
                               "' does not exist: a run creates it as '" + here + "/" +
                               path + "'.\n"))
        << base << "\n" << r.out;
  }
  EXPECT_EQ(2, Count(r.out, "ScanDir.Print()\n"));
  EXPECT_TRUE(Has(r.out, "Base: '@areas/jam'\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Compile nodelist 'nodelist/NODELIST.065'...\nDone\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "Configuration 'molvex.cfg' checked: no errors.\n")) << r.out;

  // A run makes the bases and says where.
  r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(Has(d.Read("molvex.log"),
                  "Message base 'net' did not exist: created '" + here + "/net'.\n"));
  EXPECT_TRUE(d.Exists("areas/jam.jhr"));

  // A check of what now exists (areas it may open for writing, a leftover
  // temporary file a run would remove, the index) leaves it alone too.
  d.Write("net/2.msg", Stored("2:450/1", "Waiting"));
  d.Write("net/.molvex-tmp-Ab12Cd", "half a copy");
  before = Tree(d.path());
  r = RunIn(d.path(), MOLVEX_BIN, "--check -u");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(before, Tree(d.path()));
  EXPECT_FALSE(Has(r.out, "does not exist"));

  // An error is reported as a run reports it, and changes nothing either.
  d.Write("molvex.cfg", "LogFile: \"other.log\"\nAdress: 2:5020/9999\n");
  before = Tree(d.path());
  r = RunIn(d.path(), MOLVEX_BIN, "--check");
  EXPECT_EQ(255, r.status);
  EXPECT_TRUE(Has(r.err, "Line: 2\nAdress: 2:5020/9999\n")) << r.err;
  EXPECT_EQ(before, Tree(d.path()));
}

TEST(SysopEndToEnd, SummaryCountsWhatBecameOfEachMessage) {
  TempDir d;
  d.Write("net/2.msg", Stored("2:450/1", "move"));
  d.Write("net/3.msg", Stored("2:450/1", "delete"));
  d.Write("net/4.msg", Stored("2:450/1", "copy"));
  d.Write("net/5.msg", Stored("2:450/1", "keep"));
  d.Write("net/6.msg", Stored("2:450/1", "route"));
  d.Write("net/7.msg", "too short for a header");
  fs::create_directory(d.File("other"));
  d.Write("molvex.cfg",
          "LogFile: \"molvex.log\"\nAddress: 2:5020/9999\nOutbound: \"out\"\n"
          "BadMessages: Skip\nScanDir: \"net\"\n"
          "Mask: * * * * \"move\" *\nAction: Move \"other\"\n"
          "Mask: * * * * \"delete\" *\nAction: Delete\n"
          "Mask: * * * * \"copy\" *\nAction: Copy \"other\"\n"
          "Mask: * * * * \"route\" *\nAction: Route Crash 2:450/1\n");
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(Has(LogText(d.Read("molvex.log")),
                  "Scanned 6, routed 1, moved 1, deleted 1, kept 2, bad 1; "
                  "actions: Move 1, Delete 1, Copy 1, Route 1\n"
                  "--- Molvex 3.1.1-qz7/W32 stopped.\n"))
      << d.Read("molvex.log");
  // A bad message skipped is an error line, for cron's mail.
  EXPECT_TRUE(Has(r.err, "Skip bad message net/7.msg\n")) << r.err;
}

}  // namespace
