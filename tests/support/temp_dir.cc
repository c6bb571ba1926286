// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "support/host_files.h"
#include "platform/process.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
  // NUL-terminated buffer.
  std::string tmpl = (fs::temp_directory_path() / "molvex-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // A test cannot go on without its scratch directory, so failure aborts the whole run.
  if (!mkdtemp(buf.data())) abort();
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The error_code form keeps remove_all from throwing in a destructor; anything left behind is
  // ignored.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const {
  return path_ + "/" + name;
}

void TempDir::Write(const std::string& name, const std::string& content) const {
  fs::path p = File(name);
  // Parent directories are made first, so a name such as "in/a.pkt" works without setup.
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << content;
}

std::string TempDir::Read(const std::string& name) const {
  // A missing file leaves the stream unopened, and the result is an empty string.
  std::ifstream f(File(name), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool TempDir::Exists(const std::string& name) const {
  return fs::exists(File(name));
}

std::string TempDir::Names(const std::string& sub) const {
  std::vector<std::string> names;
  platform::ListDirectory(File(sub).c_str(), &names);
  std::sort(names.begin(), names.end());
  std::string out;
  // Names are joined by single blanks with none in front: {"b", "a"} gives "a b".
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

RunResult RunIn(const std::string& dir, const std::string& binary,
                const std::string& args, const std::string& env) {
  RunResult r;
  // Output is captured in files inside dir and deleted after reading, so a Names call after the
  // run does not list them.
  std::string out = dir + "/.stdout", err = dir + "/.stderr";
  // A program that hangs fails its test instead of stopping the suite.
  std::string cmd = "cd '" + dir + "' && " + env + (env.empty() ? "" : " ") +
                    "timeout -k 5 120 '" + binary + "' " + args + " >'" + out + "' 2>'" + err +
                    "' </dev/null";
  // timeout sends a termination signal at 120 seconds and kills the program 5 seconds later if it
  // is still running; standard input from /dev/null keeps it from waiting on the terminal.
  r.status = platform::RunShell(cmd.c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  r.out = slurp(out);
  r.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}
