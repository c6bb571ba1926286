// Molvex: netmail tracker and router for FidoNet-technology networks.
// The files that run Molvex on a Unix node: the systemd service and timer
// pass systemd's own check, and the cron line runs the program the service
// runs, with the same configuration, in the same directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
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

}  // namespace
