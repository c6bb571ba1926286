// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "app/getopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Scans the arguments; returns the options seen as "c=arg u t ?", a
// failure marked "?!", the long option --check as "C".
std::string Scan(std::vector<const char*> args, std::string* err = nullptr) {
  // The table ends with a null name, and "help" maps to 'h', so --help and -h give the same letter
  // in the scan string.
  static constexpr LongOption kLong[] = {{"help", 'h'}, {"check", 'C'}, {nullptr, 0}};
  args.insert(args.begin(), "molvex");
  // Diagnostics go to a temporary file instead of stderr, so the tests can compare the exact
  // message text.
  FILE* e = tmpfile();
  GetOptState st;
  st.err = e;
  std::string seen;
  for (int c; (c = GetOpt(static_cast<int>(args.size()),
                          const_cast<char* const*>(args.data()), "c:uh?t",
                          &st, kLong)) != -1;) {
    if (!seen.empty()) seen += ' ';
    seen += static_cast<char>(c);
    if (st.arg) seen += "=" + std::string(st.arg);
    if (st.failed) seen += "!";
    // Stopping after '?' keeps the failure last, so "u ?!" shows both the option before it and the
    // failure.
    if (c == '?') break;
  }
  if (err) {
    rewind(e);
    char buf[256] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, e);
    *err = std::string(buf, n);
  }
  fclose(e);
  return seen;
}

TEST(GetOptTest, Table) {
  EXPECT_EQ("", Scan({}));
  EXPECT_EQ("u t", Scan({"-ut"}));
  EXPECT_EQ("c=file", Scan({"-cfile"}));
  EXPECT_EQ("c=file", Scan({"-c", "file"}));
  EXPECT_EQ("c=a c=b", Scan({"-c", "a", "-cb"}));
  // Scanning stops at the first argument that is not an option, so the "-u" after "file" is never
  // seen.
  EXPECT_EQ("", Scan({"file", "-u"}));
  EXPECT_EQ("u", Scan({"-u", "--", "-t"}));
  EXPECT_EQ("h", Scan({"-h"}));
  EXPECT_EQ("?", Scan({"-?"}));
  // Long and short options mix freely; the scan stops at "x", so the second --check is never
  // returned.
  EXPECT_EQ("C u c=f h", Scan({"--check", "-u", "-c", "f", "--help", "x", "--check"}));
  std::string err;
  // A lone "-" is a failure that prints no message, unlike an unknown letter or a missing
  // argument.
  EXPECT_EQ("?!", Scan({"-"}, &err));
  EXPECT_EQ("", err);
  EXPECT_EQ("?!", Scan({"-x"}, &err));
  EXPECT_EQ("molvex: illegal option -- x\n", err);
  EXPECT_EQ("?!", Scan({"-c"}, &err));
  EXPECT_EQ("molvex: option requires an argument -- c\n", err);
  EXPECT_EQ("u ?!", Scan({"-u", "--checks"}, &err));
  EXPECT_EQ("molvex: unrecognized option '--checks'\n", err);
}

}  // namespace
