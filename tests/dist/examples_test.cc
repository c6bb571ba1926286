// Molvex: netmail tracker and router for FidoNet-technology networks.
// The files that run Molvex on a Unix node: the systemd service and timer
// pass systemd's own check, and the cron line runs the program the service
// runs, with the same configuration, in the same directory. The package's
// sample configuration does nothing until edited, and works once it is;
// `make demo` ends with what the outbound holds, the file the README names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/netmail_fixture.h"
#include "support/pkt_fixture.h"
#include "support/temp_dir.h"

namespace {

const std::string kExamples = std::string(MOLVEX_SOURCE_DIR) + "/examples/";

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool HaveTool(const std::string& name) {
  return platform::RunShell(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The lines that are not comments or empty.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// The value of the first "Key=value" line of a unit file.
std::string UnitValue(const std::string& unit, const std::string& key) {
  for (const std::string& line : Lines(unit))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

TEST(ExampleUnits, SystemdAcceptsServiceAndTimer) {
  if (!HaveTool("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const std::string units = "/lib/systemd/system";
  if (platform::RunShell(("test -d " + units).c_str()) != 0)
    GTEST_SKIP() << "no systemd units on this machine";
  // A root of its own, so that the program the service starts is there:
  // the system's units, the built program as /usr/bin/molvex, and the two
  // example units as an administrator installs them.
  TempDir d;
  for (const char* dir : {"usr/bin", "usr/lib/systemd", "etc/systemd/system"})
    ASSERT_EQ(0, platform::RunShell(("mkdir -p '" + d.File(dir) + "'").c_str()));
  const std::string copy = "cp -a " + units + " '" + d.File("usr/lib/systemd/") + "' && cp '" +
                           MOLVEX_BIN + "' '" + d.File("usr/bin/molvex") + "' && cp '" +
                           kExamples + "systemd/molvex.service' '" + kExamples +
                           "systemd/molvex.timer' '" + d.File("etc/systemd/system/") + "'";
  ASSERT_EQ(0, platform::RunShell(copy.c_str()));

  RunResult r = RunIn(d.path(), "systemd-analyze",
                      "verify --man=no --root='" + d.path() +
                          "' /etc/systemd/system/molvex.service /etc/systemd/system/molvex.timer");
  EXPECT_EQ(0, r.status);
  // Unknown keys are only warned about: any word is a fault.
  EXPECT_EQ("", r.out + r.err);
}

TEST(ExampleUnits, TimerRunsTheServiceAgainAfterEachRun) {
  const std::string timer = ReadFile(kExamples + "systemd/molvex.timer");
  EXPECT_EQ("molvex.service", UnitValue(timer, "Unit"));
  EXPECT_NE("", UnitValue(timer, "OnUnitInactiveSec"));
  EXPECT_EQ("timers.target", UnitValue(timer, "WantedBy"));
  EXPECT_EQ("oneshot", UnitValue(ReadFile(kExamples + "systemd/molvex.service"), "Type"));
}

TEST(ExampleCron, RunsWhatTheServiceRuns) {
  const std::string service = ReadFile(kExamples + "systemd/molvex.service");
  std::vector<std::string> lines = Lines(ReadFile(kExamples + "cron/molvex"));
  ASSERT_EQ(1u, lines.size());
  std::istringstream in(lines[0]);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  // Five time fields, the user, then the command.
  ASSERT_GE(words.size(), 7u) << lines[0];
  EXPECT_EQ(UnitValue(service, "User"), words[5]);
  const std::string command = lines[0].substr(lines[0].find(" cd ") + 1);
  const std::string expected = "cd " + UnitValue(service, "WorkingDirectory") + " && " +
                               UnitValue(service, "ExecStart") + " >/dev/null";
  EXPECT_EQ(expected, command);
}

// The quoted file a statement of a configuration names, or "".
std::string StatementFile(const std::string& config, const std::string& statement) {
  std::istringstream in(config);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(statement + " \"", 0) != 0) continue;
    const size_t start = statement.size() + 2;
    return line.substr(start, line.find('"', start) - start);
  }
  return "";
}

TEST(ExampleLogrotate, RotatesTheLogsOfEveryExampleNode) {
  const std::string snippet = ReadFile(kExamples + "logrotate/molvex");
  // The files of the snippet: the words before its opening brace.
  std::istringstream in(snippet.substr(0, snippet.find('{')));
  std::vector<std::string> rotated;
  for (const std::string& line : Lines(in.str())) {
    std::istringstream words(line);
    for (std::string w; words >> w;) rotated.push_back(w);
  }
  for (const char* node : {"point", "node", "hub"}) {
    const std::string config = ReadFile(kExamples + node + "/molvex.cfg");
    for (const char* statement : {"LogFile:", "TrafficLog:"}) {
      const std::string file = StatementFile(config, statement);
      if (file.empty()) {
        EXPECT_NE(std::string("LogFile:"), statement) << node << " keeps no log";
        continue;
      }
      EXPECT_NE(rotated.end(), std::find(rotated.begin(), rotated.end(), file))
          << node << " " << statement << " " << file << " is not rotated";
    }
  }
}

// The sample configuration with its statements uncommented: the lines
// "\Keyword ..." lose their backslash, the prose keeps it.
std::string Uncommented(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 1 && line[0] == '\\' && line[1] != ' ') line.erase(0, 1);
    out += line + "\n";
  }
  return out;
}

TEST(SampleConfiguration, DoesNothingUntilEditedAndRoutesOnceItIs) {
  const std::string sample = ReadFile(std::string(MOLVEX_SOURCE_DIR) + "/packaging/molvex.cfg");
  ASSERT_NE("", sample);
  TempDir d;
  // As installed: refused before anything is written.
  d.Write("etc/molvex.cfg", sample);
  RunResult r = RunIn(d.path(), MOLVEX_BIN, "-c etc/molvex.cfg");
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, (r.out + r.err).find("Own Address is not defined")) << r.out;
  EXPECT_EQ("etc", d.Names(""));

  // Edited: its /var paths in the scratch root, with the directories a
  // sysop has (the netmail directory, binkd's outbound, the package's log
  // directory), one message for us and one for elsewhere.
  std::string edited = Uncommented(sample);
  for (size_t p = edited.find("\"/var/"); p != std::string::npos; p = edited.find("\"/var/", p + 1))
    edited.insert(p + 1, d.path());
  d.Write("etc/molvex.cfg", edited);
  for (const char* dir : {"var/spool/ftn/netmail", "var/spool/ftn/outb", "var/log/molvex"})
    ASSERT_EQ(0, platform::RunShell(("mkdir -p '" + d.File(dir) + "'").c_str()));
  StoreEditorNetmail(d.File("var/spool/ftn/netmail"), "2:5020/9999", "Sysop", "for us", 0, "Hi.\r");
  StoreEditorNetmail(d.File("var/spool/ftn/netmail"), "2:463/68", "Far Away", "for elsewhere", 0,
                     "Hi.\r");
  r = RunIn(d.path(), MOLVEX_BIN, "-c etc/molvex.cfg");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("2.msg", d.Names("var/spool/ftn/netmail"));
  EXPECT_EQ("139c0001.cut", d.Names("var/spool/ftn/outb"));
  ReadResult packet = ReadAll(d.Read("var/spool/ftn/outb/139c0001.cut"));
  ASSERT_EQ(1u, packet.messages.size());
  EXPECT_EQ("for elsewhere", packet.messages[0].subject);
  EXPECT_NE(std::string::npos, d.Read("var/log/molvex/molvex.log").find("Mail for us from"));
  // The comment names the packet the run writes.
  EXPECT_NE(std::string::npos, sample.find("/var/spool/ftn/outb/139c0001.cut"));
}

TEST(Demo, EndsWithWhatTheOutboundHoldsAsTheReadmeSays) {
  TempDir d;
  RunResult r = RunIn(d.path(), "/bin/sh",
                      "'" + std::string(MOLVEX_SOURCE_DIR) + "/scripts/demo.sh' '" + MOLVEX_BIN + "'",
                      "MOLVEX_DEMO_DIR='" + d.File("run") + "'");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_NE(std::string::npos, r.out.find("== exit status: 0\n")) << r.out;
  const size_t at = r.out.find("== what the outbound holds\n");
  ASSERT_NE(std::string::npos, at) << r.out;
  const std::string summary = r.out.substr(at);
  EXPECT_EQ("== what the outbound holds\n"
            "   outbound/139c0001.cut: crash mail packet for 2:5020/1, 1 message\n",
            summary)
      << r.out;
  // The README's first configuration routes to the same uplink, and names
  // the same file.
  const std::string readme = ReadFile(std::string(MOLVEX_SOURCE_DIR) + "/README.md");
  EXPECT_NE(std::string::npos, readme.find("outb/139c0001.cut"));
}

}  // namespace
