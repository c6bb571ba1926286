// Molvex: netmail tracker and router for FidoNet-technology networks.
// What `make install` and `make deb` put on a machine: the program, its two
// manual pages gzipped, the README, the copyright file and the examples
// under share/doc/molvex; the Debian package depends on the C and C++
// runtime only.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_dir.h"

namespace {

const std::string kSource = MOLVEX_SOURCE_DIR;
const std::string kBuild = MOLVEX_BINARY_DIR;

// Paths below the prefix that an installation holds.
const char* const kInstalled[] = {
    "bin/molvex",
    "share/man/man1/molvex.1.gz",
    "share/man/man5/molvex.cfg.5.gz",
    "share/doc/molvex/README.md",
    "share/doc/molvex/copyright",
    "share/doc/molvex/examples/demo/molvex.cfg",
    "share/doc/molvex/examples/point/molvex.cfg",
    "share/doc/molvex/examples/node/binkd.conf",
    "share/doc/molvex/examples/hub/crashmail.prefs",
    "share/doc/molvex/examples/systemd/molvex.service",
    "share/doc/molvex/examples/systemd/molvex.timer",
    "share/doc/molvex/examples/cron/molvex",
    "share/doc/molvex/examples/logrotate/molvex",
};

// The manual pages as installed, with the sources they must hold.
struct ManPage {
  const char* installed;
  const char* source;
};
const ManPage kManPages[] = {
    {"share/man/man1/molvex.1.gz", "doc/molvex.1"},
    {"share/man/man5/molvex.cfg.5.gz", "doc/molvex.cfg.5"},
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool HaveTool(const std::string& name) {
  return platform::RunShell(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// An installed tree below `root` (the prefix included): every file is
// there, the pages unpack to their sources, and the program runs.
void CheckTree(const TempDir& d, const std::string& root) {
  for (const char* path : kInstalled)
    EXPECT_TRUE(d.Exists(root + "/" + path)) << root << "/" << path;
  for (const ManPage& m : kManPages) {
    RunResult r = RunIn(d.path(), "gzip", "-dc " + Quoted(d.File(root + "/" + m.installed)));
    EXPECT_EQ(0, r.status) << m.installed << ": " << r.err;
    EXPECT_EQ(ReadFile(kSource + "/" + m.source), r.out) << m.installed << " is not " << m.source;
  }
  RunResult r = RunIn(d.path(), d.File(root + "/bin/molvex"), "-h");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.out.find("Syntax: molvex")) << r.out;
}

TEST(Install, PutsProgramPagesAndDocumentsUnderThePrefix) {
  TempDir d;
  RunResult r = RunIn(d.path(), "cmake", "--install " + Quoted(kBuild) + " --prefix /opt/fido",
                      "DESTDIR=" + Quoted(d.File("stage")));
  ASSERT_EQ(0, r.status) << r.out << r.err;
  CheckTree(d, "stage/opt/fido");
  // Nothing lands outside the prefix.
  EXPECT_EQ("opt", d.Names("stage"));
}

// "Name: value" lines of a control file.
std::string Field(const std::string& control, const std::string& name) {
  std::istringstream in(control);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

// The package names of a Depends field, versions left out.
std::vector<std::string> DependencyNames(const std::string& depends) {
  std::vector<std::string> names;
  std::istringstream in(depends);
  for (std::string item; std::getline(in, item, ',');) {
    size_t start = item.find_first_not_of(' ');
    size_t end = item.find_first_of(" (", start);
    names.push_back(item.substr(start, end - start));
  }
  return names;
}

TEST(DebianPackageFields, DependencyNamesLeaveVersionsOut) {
  std::vector<std::string> want = {"libc6", "libgcc-s1", "libstdc++6"};
  EXPECT_EQ(want, DependencyNames("libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11)"));
  EXPECT_EQ(std::vector<std::string>{"libc6"}, DependencyNames("libc6"));
  EXPECT_EQ("molvex", Field("Package: molvex\nVersion: 3.1.1\n", "Package"));
  EXPECT_EQ("", Field("Package: molvex\n", "Depends"));
}

TEST(DebianPackage, HoldsTheInstallationAndNeedsOnlyTheRuntime) {
  if (!HaveTool("cpack") || !HaveTool("dpkg-deb") || !HaveTool("dpkg"))
    GTEST_SKIP() << "cpack or dpkg-deb is not installed";
  TempDir d;
  RunResult r = RunIn(d.path(), "cpack",
                      "--config " + Quoted(kBuild + "/CPackConfig.cmake") + " -G DEB -B " +
                          Quoted(d.File("pkg")));
  ASSERT_EQ(0, r.status) << r.out << r.err;
  RunResult arch = RunIn(d.path(), "dpkg", "--print-architecture");
  ASSERT_EQ(0, arch.status);
  const std::string name = std::string("pkg/molvex_") + MOLVEX_PACKAGE_VERSION + "_" +
                           arch.out.substr(0, arch.out.find('\n')) + ".deb";
  ASSERT_TRUE(d.Exists(name)) << d.Names("pkg");
  const std::string deb = d.File(name);

  RunResult info = RunIn(d.path(), "dpkg-deb", "-f " + Quoted(deb));
  ASSERT_EQ(0, info.status) << info.err;
  EXPECT_EQ("molvex", Field(info.out, "Package"));
  EXPECT_EQ(MOLVEX_PACKAGE_VERSION, Field(info.out, "Version"));
  // The C and C++ runtime (libgcc-s1 comes with libstdc++6); a sanitizer
  // build links its runtime too.
  std::set<std::string> allowed = {"libc6", "libstdc++6", "libgcc-s1"};
  if (MOLVEX_SANITIZED) allowed.insert({"libasan8", "libubsan1"});
  std::set<std::string> named;
  for (const std::string& n : DependencyNames(Field(info.out, "Depends"))) {
    named.insert(n);
    EXPECT_EQ(1u, allowed.count(n)) << "depends on " << n << ": " << Field(info.out, "Depends");
  }
  EXPECT_EQ(1u, named.count("libc6")) << info.out;
  EXPECT_EQ(1u, named.count("libstdc++6")) << info.out;

  RunResult list = RunIn(d.path(), "dpkg-deb", "-c " + Quoted(deb));
  ASSERT_EQ(0, list.status) << list.err;
  std::istringstream in(list.out);
  for (std::string line; std::getline(in, line);) {
    // "-rwxr-xr-x root/root 123 2026-12-16 21:58 ./usr/bin/molvex"
    const size_t at = line.find(" ./");
    ASSERT_NE(std::string::npos, at) << line;
    const std::string path = line.substr(at + 1);
    EXPECT_TRUE(path == "./" || path.rfind("./usr/", 0) == 0) << line;
    EXPECT_EQ(std::string::npos, path.find("/usr/local")) << line;
    EXPECT_NE(std::string::npos, line.find(" root/root ")) << line;
    if (path == "./usr/bin/molvex") {
      EXPECT_EQ(0u, line.rfind("-rwxr-xr-x", 0)) << line;
    }
  }

  RunResult unpack = RunIn(d.path(), "dpkg-deb", "-x " + Quoted(deb) + " " + Quoted(d.File("root")));
  ASSERT_EQ(0, unpack.status) << unpack.err;
  CheckTree(d, "root/usr");
}

}  // namespace
