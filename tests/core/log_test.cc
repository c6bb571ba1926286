// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// The fixture captures the console in a temporary file, sets filter level 2, and opens the log
// file in a fresh directory.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = tmpfile();
    log_.SetConsole(console_);
    log_.SetLevel(2);
    log_.Open(dir_.File("molvex.log").c_str());
  }
  void TearDown() override { fclose(console_); }
  std::string Console() {
    fflush(console_);
    rewind(console_);
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, console_)) > 0) s.append(buf, n);
    return s;
  }
  std::string File() { return dir_.Read("molvex.log"); }

  TempDir dir_;
  FILE* console_ = nullptr;
  Log log_;
};

// This pattern matches the date and time prefix that begins each line of the log file.
const char kStamp[] = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d )";

// A message level is a hundreds band plus a detail value, and it passes when the detail is at most
// the filter. Band 0 goes to the file only, band 1 to both, band 2 to the console only. For
// example, with filter 2, level 102 passes and 203 does not.
TEST_F(LogTest, LevelsAndBands) {
  struct Row {
    unsigned filter, level;
    bool console, file;
  } rows[] = {
      {2, 105, false, false}, {2, 102, true, true},  {2, 100, true, true},
      {0, 101, false, false}, {0, 100, true, true},  {5, 105, true, true},
      {2, 2, false, true},    {2, 3, false, false},  {2, 202, true, false},
      {2, 203, false, false},
  };
  for (const Row& r : rows) {
    TempDir d;
    FILE* con = tmpfile();
    Log log;
    log.SetConsole(con);
    log.SetLevel(r.filter);
    log.Open(d.File("l.log").c_str());
    log.SetMsgLevel(r.level) << "text\n";
    log.Close();
    // After Close the console file's position equals the bytes written to it, so a nonzero ftell
    // means the message reached the console.
    EXPECT_EQ(r.console, ftell(con) > 0) << r.filter << "/" << r.level;
    EXPECT_EQ(r.file, !d.Read("l.log").empty()) << r.filter << "/" << r.level;
    fclose(con);
  }
}

TEST_F(LogTest, PiecesShareOneStampAndLinesGetTheirOwn) {
  // Pieces written before a newline share one stamped line. A newline inside a piece starts a new
  // stamped line, and empty pieces and numbers simply join the current line.
  log_.SetMsgLevel(102) << "a" << "b" << '\n';
  log_.SetMsgLevel(102) << "x\ny\n";
  log_.SetMsgLevel(102) << "" << "rest" << 42 << '\n';
  std::string re = std::string("^") + kStamp + "ab\n" + kStamp + "x\n" + kStamp +
                   "y\n" + kStamp + "rest42\n$";
  EXPECT_TRUE(std::regex_match(File(), std::regex(re))) << File();
  EXPECT_EQ("ab\nx\ny\nrest42\n", Console());  // no stamps on the console
}

TEST_F(LogTest, LongWriteIsNotCut) {
  std::string big(50000, 'z');
  // A single formatted write far longer than an ordinary line must reach the file uncut.
  log_.SetMsgLevel(102).Write("%s\n", big.c_str());
  EXPECT_NE(std::string::npos, File().find(big + "\n"));
}

TEST_F(LogTest, ClosedLogStillReachesConsole) {
  log_.Close();
  // After Close the file is gone, but level-100 messages still reach the console. Closing again
  // also returns 0.
  log_.SetMsgLevel(100) << "error\n";
  EXPECT_EQ("error\n", Console());
  EXPECT_EQ(0, log_.Close());
}

std::string Contents(FILE* f) {
  fflush(f);
  rewind(f);
  std::string s;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

TEST(LogConsoleTest, ErrorsGoToStandardErrorTheRestToStandardOutput) {
  TempDir d;
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  {
    Log log;
    // With two console streams, level-100 messages go to the second and everything else to the
    // first, while the file receives all of it in order.
    log.SetConsole(out, err);
    log.SetLevel(2);
    log.Open(d.File("l.log").c_str());
    log.SetMsgLevel(102) << "work\n";
    log.SetMsgLevel(100) << "error " << 42 << "\n";
    log.Announce() << "--- started.\n";  // always shown, but no error
    log.SetMsgLevel(101) << "notice\n";
    // "half " is written to the first stream without its newline. The error that ends the line
    // goes to the second stream, yet the file joins both into "half bad".
    log.SetMsgLevel(102) << "half ";
    log.SetMsgLevel(100) << "bad\n";
  }
  EXPECT_EQ("work\n--- started.\nnotice\nhalf ", Contents(out));
  EXPECT_EQ("error 42\nbad\n", Contents(err));
  EXPECT_EQ("work\nerror 42\n--- started.\nnotice\nhalf bad\n", LogText(d.Read("l.log")));
  fclose(out);
  fclose(err);
}

// Two forked children each append 400 lines to one file, each line built from 21 pieces. Every
// line must arrive whole: 1 + 20×37 = 741 identical marks, 800 lines in all.
TEST(LogSharedTest, TwoProcessesNeverMixTheirLines) {
  TempDir dir;
  const std::string path = dir.File("shared.log");
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      Log log;
      log.Open(path.c_str());
      log.SetLevel(5);
      const char mark = c == 0 ? 'a' : 'b';
      // Each line in pieces, the way log lines are built.
      for (int i = 0; i < 400; ++i) {
        log.SetMsgLevel(2) << std::string(1, mark);
        for (int k = 0; k < 20; ++k) log << std::string(37, mark);
        log << "\n";
      }
      log.Close();
      // _exit keeps the child from running exit handlers or flushing stdio buffers copied from the
      // parent.
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::regex line(std::string(kStamp) + "(a{741}|b{741})");
  std::string text = dir.Read("shared.log");
  int lines = 0;
  for (size_t p = 0; p < text.size();) {
    size_t nl = text.find('\n', p);
    // Every line must end in a newline, so a cut-off tail fails here.
    ASSERT_NE(std::string::npos, nl);
    EXPECT_TRUE(std::regex_match(text.substr(p, nl - p), line)) << lines;
    ++lines;
    p = nl + 1;
  }
  EXPECT_EQ(800, lines);
}

// Open reports both an empty path and an unopenable path on standard error, and the log stays
// closed.
TEST(LogOpenTest, EmptyPathAndFailureGoToStandardError) {
  Log log;
  testing::internal::CaptureStderr();
  log.Open("");
  log.Open("/nonexistent-dir/x/y.log");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(
      "Log file is not specified\n"
      "Unable to open log file '/nonexistent-dir/x/y.log'\n",
      err);
  EXPECT_FALSE(log.IsOpen());
}

}  // namespace
