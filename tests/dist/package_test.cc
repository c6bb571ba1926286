// Molvex: netmail tracker and router for FidoNet-technology networks.
// What `make install` and `make deb` put on a machine: the program, its two
// manual pages gzipped, the README, the copyright file, the changelog and
// the examples under share/doc/molvex, the sample configuration in
// etc/molvex and the log directory var/log/molvex (/etc and /var for the
// package); the Debian package depends on the C and C++ runtime only,
// starts no service and passes lintian.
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
    "share/doc/molvex/changelog.gz",
    "share/doc/molvex/examples/demo/molvex.cfg",
    "share/doc/molvex/examples/point/molvex.cfg",
    "share/doc/molvex/examples/node/binkd.cfg",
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
    {"share/doc/molvex/changelog.gz", "doc/changelog"},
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
// there, the pages unpack to their sources, and the program runs. `etc`
// and `var` are where the sample configuration and the log directory go.
void CheckTree(const TempDir& d, const std::string& root, const std::string& etc,
               const std::string& var) {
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
  EXPECT_EQ(ReadFile(kSource + "/packaging/molvex.cfg"), d.Read(etc + "/molvex/molvex.cfg"));
  EXPECT_EQ("", d.Names(var + "/log/molvex"));
  EXPECT_TRUE(d.Exists(var + "/log/molvex"));
}

RunResult InstallInto(const TempDir& d, const std::string& prefix) {
  return RunIn(d.path(), "cmake", "--install " + Quoted(kBuild) + " --prefix " + prefix,
               "DESTDIR=" + Quoted(d.File("stage")));
}

TEST(Install, PutsProgramPagesAndDocumentsUnderThePrefix) {
  TempDir d;
  RunResult r = InstallInto(d, "/opt/fido");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  CheckTree(d, "stage/opt/fido", "stage/opt/fido/etc", "stage/opt/fido/var");
  // Nothing lands outside the prefix.
  EXPECT_EQ("opt", d.Names("stage"));
}

TEST(Install, UnderUsrUsesEtcAndVarAndKeepsTheSysopsConfiguration) {
  TempDir d;
  d.Write("stage/etc/molvex/molvex.cfg", "Address: 2:5020/9999\n");
  RunResult r = InstallInto(d, "/usr");
  ASSERT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ("etc usr var", d.Names("stage"));
  EXPECT_EQ("Address: 2:5020/9999\n", d.Read("stage/etc/molvex/molvex.cfg"));
  EXPECT_TRUE(d.Exists("stage/usr/bin/molvex"));
  EXPECT_TRUE(d.Exists("stage/var/log/molvex"));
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

// Builds the package from the build directory into d/pkg; its path, or ""
// after a failure.
std::string BuildPackage(const TempDir& d) {
  RunResult r = RunIn(d.path(), "cpack",
                      "--config " + Quoted(kBuild + "/CPackConfig.cmake") + " -G DEB -B " +
                          Quoted(d.File("pkg")));
  EXPECT_EQ(0, r.status) << r.out << r.err;
  RunResult arch = RunIn(d.path(), "dpkg", "--print-architecture");
  EXPECT_EQ(0, arch.status);
  const std::string name = std::string("pkg/molvex_") + MOLVEX_PACKAGE_VERSION + "_" +
                           arch.out.substr(0, arch.out.find('\n')) + ".deb";
  EXPECT_TRUE(d.Exists(name)) << d.Names("pkg");
  return r.status == 0 && d.Exists(name) ? d.File(name) : "";
}

TEST(DebianPackage, HoldsTheInstallationAndNeedsOnlyTheRuntime) {
  if (!HaveTool("cpack") || !HaveTool("dpkg-deb") || !HaveTool("dpkg"))
    GTEST_SKIP() << "cpack or dpkg-deb is not installed";
  TempDir d;
  const std::string deb = BuildPackage(d);
  ASSERT_NE("", deb);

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
    EXPECT_TRUE(path == "./" || path.rfind("./usr/", 0) == 0 || path == "./etc/" ||
                path.rfind("./etc/molvex/", 0) == 0 || path == "./var/" || path == "./var/log/" ||
                path == "./var/log/molvex/")
        << line;
    EXPECT_EQ(std::string::npos, path.find("/usr/local")) << line;
    EXPECT_NE(std::string::npos, line.find(" root/root ")) << line;
    if (path == "./usr/bin/molvex") {
      EXPECT_EQ(0u, line.rfind("-rwxr-xr-x", 0)) << line;
    }
  }

  RunResult unpack = RunIn(d.path(), "dpkg-deb", "-x " + Quoted(deb) + " " + Quoted(d.File("root")));
  ASSERT_EQ(0, unpack.status) << unpack.err;
  CheckTree(d, "root/usr", "root/etc", "root/var");

  // The sample configuration is a conffile; the maintainer scripts only
  // hand the log directory over and remove it on purge: no service is
  // started, enabled or restarted, no user made.
  RunResult control = RunIn(d.path(), "dpkg-deb", "-e " + Quoted(deb) + " " + Quoted(d.File("control")));
  ASSERT_EQ(0, control.status) << control.err;
  EXPECT_EQ("/etc/molvex/molvex.cfg\n", d.Read("control/conffiles"));
  EXPECT_EQ("conffiles control md5sums postinst postrm", d.Names("control"));
  for (const char* script : {"postinst", "postrm"}) {
    const std::string text = d.Read(std::string("control/") + script);
    for (const char* word : {"systemctl", "deb-systemd", "invoke-rc.d", "update-rc.d", "adduser",
                             "useradd"})
      EXPECT_EQ(std::string::npos, text.find(word)) << script << " uses " << word;
  }
}

// The program is built as Debian builds its packages (dpkg-buildflags with
// hardening=+all): a position-independent executable whose relocations
// are read-only and bound at start, with stack protection and fortified
// libc calls.
TEST(Hardening, ProgramIsBuiltWithDebiansHardeningFlags) {
  if (MOLVEX_SANITIZED) GTEST_SKIP() << "a sanitizer build brings its own instrumentation";
  if (!HaveTool("readelf") || !HaveTool("nm")) GTEST_SKIP() << "binutils is not installed";
  TempDir d;
  const std::string bin = Quoted(MOLVEX_BIN);
  RunResult header = RunIn(d.path(), "readelf", "-h " + bin);
  EXPECT_NE(std::string::npos, header.out.find("DYN (Position-Independent Executable")) << header.out;
  RunResult dynamic = RunIn(d.path(), "readelf", "-d " + bin);
  EXPECT_NE(std::string::npos, dynamic.out.find("BIND_NOW")) << dynamic.out;
  RunResult segments = RunIn(d.path(), "readelf", "-lW " + bin);
  EXPECT_NE(std::string::npos, segments.out.find("GNU_RELRO")) << segments.out;
  RunResult symbols = RunIn(d.path(), "nm", "-D " + bin);
  EXPECT_NE(std::string::npos, symbols.out.find("__stack_chk_fail")) << symbols.out;
  // A fortified call ("__snprintf_chk@GLIBC_2.3.4"; not __stack_chk_fail).
  EXPECT_NE(std::string::npos, symbols.out.find("_chk@")) << symbols.out;
}

// Debian's own check of a package, at its most particular: not one error
// or warning (informational and pedantic notes are shown when it fails).
TEST(DebianPackage, LintianFindsNoErrorOrWarning) {
  if (MOLVEX_SANITIZED) GTEST_SKIP() << "a sanitizer build is not a package to ship";
  if (!HaveTool("cpack") || !HaveTool("dpkg") || !HaveTool("lintian"))
    GTEST_SKIP() << "lintian is not installed (scripts/deps.sh test installs it)";
  TempDir d;
  const std::string deb = BuildPackage(d);
  ASSERT_NE("", deb);
  RunResult r = RunIn(d.path(), "lintian", "--pedantic --display-info --tag-display-limit 0 " + Quoted(deb));
  std::istringstream in(r.out + r.err);
  std::string faults;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) faults += line + "\n";
  EXPECT_EQ("", faults) << r.out << r.err;
  EXPECT_EQ(0, r.status) << r.out << r.err;
}

}  // namespace
