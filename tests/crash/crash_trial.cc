// Molvex: netmail tracker and router for FidoNet-technology networks.
// Crash trial: the real program works through a thousand stored messages
// with Move, Copy and Rewrite actions and is killed outright (SIGKILL) at
// moments spread over its run, one fresh node directory per kill. After
// each kill every message must still exist, whole, in the netmail or a
// target directory, in its old form or its finished one; a second run to
// the end must leave no temporary file of ours, every message whole and
// none unprocessed. A kill can land anywhere, inside a file write too,
// so a message half moved or half rewritten shows up here.
//
// A second trial routes a thousand netmails to two hundred links into an
// outbound and is killed the same way: every message must be in the
// netmail or in a packet that parses, whole, and after a second run in a
// packet; what a kill costs is the duplicates it leaves (messages that
// reached their packet and were sent again from the netmail).
//
// Not part of the unit tests: it takes a few minutes. Run by
// `make crashtest`, or as molvex_crash_trial [KILLS] [MESSAGES] [PROGRAM]
// (the program built beside it by default).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "bases/msg_format.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "core/ftn_address.h"
#include "message/message.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "support/host_files.h"
#include "support/temp_dir.h"

namespace {

const char* g_program = MOLVEX_BIN;
const char* const kBases[] = {"netmail", "moved", "copies"};
const char kTempPrefix[] = ".molvex-tmp-";

// What happens to a message, told by its recipient's name, and the forms
// it may rightly be found in: as written, and as the actions leave it.
struct Kind {
  const char* toName;     // as written; the mask picks the message by it
  const char* doneName;   // after a Rewrite; null when none changes it
  bool newSubject;        // the Rewrite puts "[R] " before the subject
  int actions;            // log lines the message's actions write
};
const Kind kKinds[] = {
    {"Mover", nullptr, false, 1},   // Move "moved"
    {"Copier", "Copied", false, 2}, // Copy "copies", then Rewrite the name
    {"Rewriter", "Done", true, 1},  // Rewrite name and subject in place
    {"Both", "Done", true, 2},      // Rewrite, then Move "moved"
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

const char kConfig[] =
    "LogFile: \"molvex.log\"\n"
    "LogLevel: 2\n"
    "Address: 2:5020/9999\n"
    "CreateMissingBase\n"
    "ScanDir: \"netmail\"\n"
    "Mask: * * \"Mover\" * * *\n"
    "Action: Move \"moved\"\n"
    "Mask: * * \"Copier\" * * *\n"
    "Action: Copy \"copies\"\n"
    "Action: Rewrite * * \"Copied\" * * *\n"
    "Mask: * * \"Rewriter\" * * *\n"
    "Action: Rewrite * * \"Done\" * \"[R] @Subject\" *\n"
    "Mask: * * \"Both\" * * *\n"
    "Action: Rewrite * * \"Done\" * \"[R] @Subject\" *\n"
    "Action: Move \"moved\"\n";

// One original message: what was written, as the reader sees it.
struct Original {
  int kind;
  std::string subject;
  std::string body;
};

std::string SenderName(int i) { return "Sender " + std::to_string(i); }

// Bodies of different lengths, up to a few kilobytes, so a kill finds
// writes of every size under way.
std::string BodyOf(int i) {
  std::string body = "Body of message " + std::to_string(i) + "\r";
  const int lines = 1 + (i * 37) % 90;
  for (int l = 0; l < lines; ++l)
    body += "line " + std::to_string(l) + " of message " + std::to_string(i) +
            ", with some text to give it weight\r";
  return body;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(2);
  }
}

bool ReadFile(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  fclose(f);
  return true;
}

// Writes the node: configuration and `count` messages as 2.msg on (1.msg
// is the tosser's). Returns what each message holds, read back through the
// same decoder, so the comparison later is with the stored form.
std::vector<Original> MakeNode(const TempDir& d, int count) {
  d.Write("molvex.cfg", kConfig);
  if (mkdir(d.File("netmail").c_str(), 0755) != 0) {
    perror("mkdir");
    exit(2);
  }
  std::vector<Original> originals;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const int kind = i % kKindCount;
    Message m;
    m.fromAddr = FtnAddress(2, 5020, 100 + i % 50, 0);
    m.toAddr = FtnAddress(2, 5020, 9999, 0);
    m.SetFromName(SenderName(i));
    m.SetToName(kKinds[kind].toName);
    m.SetSubject("Subject of message " + std::to_string(i));
    m.date = 1078466822 + i;
    const std::string body = BodyOf(i);
    m.SetBody(body.data(), body.size());
    EncodeMsgFile(m, MessageOptions(), &bytes);
    WriteFile(d.File("netmail/" + std::to_string(i + 2) + ".msg"), bytes);
    Message back;
    if (!DecodeMsgFile(bytes, MessageOptions(), &back)) {
      fprintf(stderr, "message %d does not read back\n", i);
      exit(2);
    }
    originals.push_back(Original{kind, back.subject, back.body});
  }
  return originals;
}

// Starts the program in the directory with its output in files there.
pid_t Start(const std::string& dir) {
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(2);
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int out = open(".stdout", O_WRONLY | O_CREAT | O_APPEND, 0644);
    int err = open(".stderr", O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execl(g_program, g_program, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit status, or 128+N for a program killed by signal N.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// The same for a run to the end, killed when it is still going after ten
// minutes, so a hang fails the trial instead of stopping it.
int WaitForEnd(pid_t pid) {
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > 600) {
      kill(pid, SIGKILL);
      Wait(pid);
      return -1;
    }
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Counts the actions the program logs (it flushes the log after every
// piece), reading only what was added since the last look.
class LogWatch {
 public:
  explicit LogWatch(std::string path) : path_(std::move(path)) {}
  int actions() const { return actions_; }
  void Update() {
    FILE* f = fopen(path_.c_str(), "rb");
    if (!f) return;
    if (fseek(f, offset_, SEEK_SET) == 0) {
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        offset_ += static_cast<long>(n);
        for (size_t i = 0; i < n; ++i) {
          if (buf[i] != '\n') {
            line_ += buf[i];
            continue;
          }
          for (const char* what : {"Move msg ", "Copy msg ", "Rewrite msg ", "Route message "})
            if (line_.find(what) != std::string::npos) ++actions_;
          line_.clear();
        }
      }
    }
    fclose(f);
  }

 private:
  std::string path_;
  long offset_ = 0;
  std::string line_;
  int actions_ = 0;
};

void Nap() {
  struct timespec ts = {0, 200 * 1000};
  nanosleep(&ts, nullptr);
}

// Runs the program and kills it once `target` actions are in the log and
// `lag` naps more have passed: a line is logged as its action begins, and
// the lag moves the kill from the start of a write to its end, the rename
// and the removal of a moved message. Returns how many actions were logged
// when it was killed; -1 when the run ended on its own first.
int RunAndKill(const TempDir& d, int target, int lag) {
  pid_t pid = Start(d.path());
  LogWatch log(d.File("molvex.log"));
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;
    log.Update();
    if (log.actions() >= target) break;
    Nap();
  }
  for (int i = 0; i < lag; ++i) Nap();
  kill(pid, SIGKILL);
  if (Wait(pid) != 128 + SIGKILL) return -1;
  return log.actions();
}

// What the base directories hold, judged against the originals.
struct Survey {
  std::vector<int> copies;          // whole copies found of each message
  std::vector<int> pending;         // left in the netmail as written
  std::vector<std::string> faults;  // damaged, torn or strange files
  std::vector<std::string> temps;   // our temporary files
};

bool IsMsgName(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  for (size_t i = 0; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return strcasecmp(name.c_str() + dot, ".msg") == 0;
}

// Whether the message is whole, in a form its actions may leave it in:
// the body as written, and the recipient's name and the subject either both
// as written or both as rewritten.
bool Whole(const Message& m, const Original& o) {
  if (m.body != o.body) return false;
  const Kind& k = kKinds[o.kind];
  if (strcmp(m.toName, k.toName) == 0) return m.subject == o.subject;
  if (k.doneName && strcmp(m.toName, k.doneName) == 0)
    return m.subject == (k.newSubject ? "[R] " + o.subject : o.subject);
  return false;
}

Survey Look(const TempDir& d, const std::vector<Original>& originals) {
  Survey s;
  s.copies.assign(originals.size(), 0);
  s.pending.assign(originals.size(), 0);
  std::map<std::string, int> bySender;
  for (size_t i = 0; i < originals.size(); ++i) bySender[SenderName(static_cast<int>(i))] = static_cast<int>(i);
  std::string bytes;
  for (const char* base : kBases) {
    std::vector<std::string> names;
    platform::ListDirectory(d.File(base).c_str(), &names);
    for (const std::string& name : names) {
      const std::string where = std::string(base) + "/" + name;
      if (name.compare(0, sizeof kTempPrefix - 1, kTempPrefix) == 0) {
        s.temps.push_back(where);
        continue;
      }
      if (!IsMsgName(name)) {
        s.faults.push_back(where + ": not a message file");
        continue;
      }
      Message m;
      if (!ReadFile(d.File(where), &bytes) || !DecodeMsgFile(bytes, MessageOptions(), &m)) {
        s.faults.push_back(where + ": unreadable");
        continue;
      }
      auto it = bySender.find(m.fromName);
      if (it == bySender.end()) {
        s.faults.push_back(where + ": unknown sender '" + m.fromName + "'");
        continue;
      }
      const Original& o = originals[it->second];
      if (!Whole(m, o)) {
        s.faults.push_back(where + ": damaged copy of message " + std::to_string(it->second));
        continue;
      }
      ++s.copies[it->second];
      if (strcmp(base, "netmail") == 0 && strcmp(m.toName, kKinds[o.kind].toName) == 0)
        ++s.pending[it->second];
    }
  }
  return s;
}

// Prints the faults of a survey; the number of problems found.
int Report(const char* when, const Survey& s, bool tempsAllowed, bool allDone) {
  int problems = 0;
  auto say = [&](const std::string& what) {
    if (problems < 10) printf("    %s: %s\n", when, what.c_str());
    ++problems;
  };
  for (size_t i = 0; i < s.copies.size(); ++i)
    if (s.copies[i] == 0) say("message " + std::to_string(i) + " lost");
  for (const std::string& f : s.faults) say(f);
  if (!tempsAllowed)
    for (const std::string& t : s.temps) say("temporary file left: " + t);
  if (allDone)
    for (size_t i = 0; i < s.pending.size(); ++i)
      if (s.pending[i])
        say("message " + std::to_string(i) + " never processed");
  if (problems > 10) printf("    %s: ... %d problems in all\n", when, problems);
  return problems;
}


// The routing trial: `count` netmails from senders "Sender i" to 200
// links, routed by one block.
constexpr int kLinks = 200;
const char kRouteConfig[] =
    "LogFile: \"molvex.log\"\n"
    "LogLevel: 2\n"
    "Address: 2:5020/9999\n"
    "Outbound: \"out\"\n"
    "ScanDir: \"netmail\"\n"
    "Mask: * * * * * *\n"
    "Action: Route Normal %\n";

std::vector<Original> MakeRouteNode(const TempDir& d, int count) {
  d.Write("molvex.cfg", kRouteConfig);
  if (mkdir(d.File("netmail").c_str(), 0755) != 0 || mkdir(d.File("out").c_str(), 0755) != 0) {
    perror("mkdir");
    exit(2);
  }
  std::vector<Original> originals;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    Message m;
    m.fromAddr = FtnAddress(2, 5020, 9999, 0);
    m.toAddr = FtnAddress(2, 450, static_cast<uint16_t>(1 + i % kLinks), 0);
    m.SetFromName(SenderName(i));
    m.SetToName("Link");
    m.SetSubject("Subject of message " + std::to_string(i));
    m.date = 1078466822 + i;
    const std::string body = BodyOf(i);
    m.SetBody(body.data(), body.size());
    EncodeMsgFile(m, MessageOptions(), &bytes);
    WriteFile(d.File("netmail/" + std::to_string(i + 2) + ".msg"), bytes);
    Message back;
    if (!DecodeMsgFile(bytes, MessageOptions(), &back)) {
      fprintf(stderr, "message %d does not read back\n", i);
      exit(2);
    }
    originals.push_back(Original{0, back.subject, back.body});
  }
  return originals;
}

// The netmail and the outbound: copies of each message (pending: still in
// the netmail), packets that do not parse, temporary files, flags.
Survey LookRouted(const TempDir& d, const std::vector<Original>& originals, int* flags) {
  Survey s;
  s.copies.assign(originals.size(), 0);
  s.pending.assign(originals.size(), 0);
  *flags = 0;
  std::map<std::string, int> bySender;
  for (size_t i = 0; i < originals.size(); ++i)
    bySender[SenderName(static_cast<int>(i))] = static_cast<int>(i);
  std::string bytes;
  std::vector<std::string> names;
  platform::ListDirectory(d.File("netmail").c_str(), &names);
  for (const std::string& name : names) {
    const std::string where = "netmail/" + name;
    if (name.compare(0, sizeof kTempPrefix - 1, kTempPrefix) == 0) {
      s.temps.push_back(where);
      continue;
    }
    Message m;
    if (!IsMsgName(name) || !ReadFile(d.File(where), &bytes) ||
        !DecodeMsgFile(bytes, MessageOptions(), &m)) {
      s.faults.push_back(where + ": unreadable");
      continue;
    }
    auto it = bySender.find(m.fromName);
    if (it == bySender.end() || m.body != originals[it->second].body) {
      s.faults.push_back(where + ": damaged");
      continue;
    }
    ++s.copies[it->second];
    ++s.pending[it->second];
  }
  names.clear();
  platform::ListDirectory(d.File("out").c_str(), &names);
  platform::FileSystem& host = platform::HostFileSystem();
  for (const std::string& name : names) {
    const std::string where = "out/" + name;
    if (name.compare(0, sizeof kTempPrefix - 1, kTempPrefix) == 0) {
      s.temps.push_back(where);
      continue;
    }
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bsy") == 0) {
      ++*flags;
      continue;
    }
    std::unique_ptr<platform::File> f;
    if (host.Open(d.File(where), platform::OpenMode::kRead, &f) != 0) {
      s.faults.push_back(where + ": unreadable");
      continue;
    }
    PacketReader reader(*f);
    PacketHeader header;
    if (!reader.ReadHeader(&header)) {
      s.faults.push_back(where + ": no packet header");
      continue;
    }
    PackedMessage m;
    while (reader.Read(&m)) {
      auto it = bySender.find(m.fromName);
      if (it == bySender.end() || m.text.find(originals[it->second].body) == std::string::npos ||
          m.subject != originals[it->second].subject) {
        s.faults.push_back(where + ": damaged message from '" + m.fromName + "'");
        continue;
      }
      ++s.copies[it->second];
    }
    if (reader.stop() != PktStop::kEnd) s.faults.push_back(where + ": does not parse");
  }
  return s;
}

double Seconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs the program and kills it `after` seconds; false when it ended first.
bool RunAndKillAfter(const TempDir& d, double after) {
  const pid_t pid = Start(d.path());
  const double start = Seconds();
  while (Seconds() - start < after) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    Nap();
  }
  kill(pid, SIGKILL);
  return Wait(pid) == 128 + SIGKILL;
}

// The routing trial; the number of kills that failed. The messages are
// routed as they are read and written into the outbound at the end of the
// block, so the kills are spread over the time of a whole run rather than
// over its log lines: some land in the writing.
int RouteTrial(int kills, int count) {
  double whole = 0;
  {
    TempDir d;
    MakeRouteNode(d, count);
    const double start = Seconds();
    WaitForEnd(Start(d.path()));
    whole = Seconds() - start;
  }
  printf("Route trial of %s: %d kills over %d messages to %d links (a whole run %.2f s)\n",
         g_program, kills, count, kLinks, whole);
  int failedKills = 0, missed = 0, duplicates = 0;
  for (int k = 1; k <= kills; ++k) {
    TempDir d;
    const std::vector<Original> originals = MakeRouteNode(d, count);
    const double after = whole * k / (kills + 1);
    const int at = RunAndKillAfter(d, after) ? static_cast<int>(after * 1000) : -1;
    if (at < 0) {
      ++missed;
      printf("  kill %2d: the run ended before %.3f s; not killed\n", k, after);
    }
    int flags = 0;
    const Survey killed = LookRouted(d, originals, &flags);
    int problems = Report("after kill", killed, true, false);
    const int status = WaitForEnd(Start(d.path()));
    if (status != 0) {
      printf("    rerun: exit status %d\n", status);
      ++problems;
    }
    int flagsLeft = 0;
    const Survey finished = LookRouted(d, originals, &flagsLeft);
    problems += Report("after rerun", finished, false, true);
    if (flagsLeft) {
      printf("    after rerun: %d busy flag(s) left\n", flagsLeft);
      ++problems;
    }
    int dups = 0;
    for (int c : finished.copies) dups += c > 1 ? c - 1 : 0;
    duplicates += dups;
    if (problems) ++failedKills;
    const size_t left = static_cast<size_t>(
        std::count_if(killed.pending.begin(), killed.pending.end(), [](int p) { return p > 0; }));
    printf("  kill %2d: at %5d ms, %4zu message(s) left in the netmail, %zu temporary file(s) "
           "and %d flag(s) after the kill, %d duplicate(s) after the rerun: %s\n",
           k, at < 0 ? static_cast<int>(whole * 1000) : at, left, killed.temps.size(), flags,
           dups, problems ? "FAILED" : "ok");
  }
  printf("Route trial: %d of %d kills failed, %d runs ended before their kill, %d duplicates "
         "in all (%.1f per kill)\n",
         failedKills, kills, missed, duplicates, double(duplicates) / kills);
  return failedKills;
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? atoi(argv[1]) : 20;
  const int count = argc > 2 ? atoi(argv[2]) : 1000;
  if (argc > 3) g_program = argv[3];
  if (kills < 1 || count < 1 || argc > 4) {
    fprintf(stderr, "usage: %s [KILLS] [MESSAGES] [PROGRAM]\n", argv[0]);
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  int total = 0;
  for (int i = 0; i < count; ++i) total += kKinds[i % kKindCount].actions;
  printf("Crash trial of %s: %d kills over %d messages (%d actions each run)\n", g_program,
         kills, count, total);

  int failedKills = 0, missed = 0, tempsAfterKill = 0, tempsLeft = 0;
  // CRASH_TRIAL=route: the routing trial alone.
  const char* only = getenv("CRASH_TRIAL");
  for (int k = 1; k <= kills && !(only && strcmp(only, "route") == 0); ++k) {
    TempDir d;
    const std::vector<Original> originals = MakeNode(d, count);
    const int target = static_cast<int>(static_cast<long long>(total) * k / (kills + 1));
    const int at = RunAndKill(d, target, k % 5 * 2);
    if (at < 0) {
      ++missed;
      printf("  kill %2d: the run ended before %d actions; not killed\n", k, target);
    }
    const Survey killed = Look(d, originals);
    tempsAfterKill += static_cast<int>(killed.temps.size());
    int problems = Report("after kill", killed, true, false);

    const int status = WaitForEnd(Start(d.path()));
    if (status < 0) {
      printf("    rerun: still going after ten minutes; killed\n");
      ++problems;
    } else if (status != 0) {
      printf("    rerun: exit status %d\n", status);
      ++problems;
    }
    const Survey finished = Look(d, originals);
    tempsLeft += static_cast<int>(finished.temps.size());
    problems += Report("after rerun", finished, false, true);
    if (problems) ++failedKills;
    printf("  kill %2d: at %4d of %d actions, %zu temporary file(s) after the kill, "
           "%zu after the rerun: %s\n",
           k, at < 0 ? total : at, total, killed.temps.size(), finished.temps.size(),
           problems ? "FAILED" : "ok");
  }
  printf("Crash trial: %d of %d kills failed, %d runs ended before their kill, "
         "%d temporary files after kills, %d left after reruns\n",
         failedKills, kills, missed, tempsAfterKill, tempsLeft);
  failedKills += RouteTrial(kills, count);
  return failedKills ? 1 : 0;
}
