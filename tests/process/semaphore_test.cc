// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/semaphore.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "support/host_files.h"
#include "platform/process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

class SemaphoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = d.File("molvex.sem");
    file_ = path;
  }
  void TearDown() override { ReleaseSemaphore(); }
  /// What this process writes into its semaphore file.
  static std::string Mark() { return std::to_string(platform::ProcessId()) + "\n"; }
  /// `Semaphore:` as configured: the file and the timeout.
  bool Take() { return TakeSemaphore(platform::HostFileSystem(), file_, timeout_); }
  TempDir d;
  std::string path;
  std::string file_;
  uint32_t timeout_ = 0;
};

TEST_F(SemaphoreTest, TakenAndReleased) {
  LogCapture log(1);
  ASSERT_TRUE(Take());
  EXPECT_EQ(Mark(), d.Read("molvex.sem"));
  ReleaseSemaphore();
  EXPECT_FALSE(d.Exists("molvex.sem"));
  EXPECT_EQ("", log.Text());

  file_.clear();
  EXPECT_TRUE(Take());
}

TEST_F(SemaphoreTest, AnotherInstancesFileIsNeverRemoved) {
  // A run that did not take the semaphore (its start-up failed before, or
  // it could not) leaves the holder's file alone on the way out.
  d.Write("molvex.sem", "");
  ReleaseSemaphore();
  EXPECT_TRUE(d.Exists("molvex.sem"));

  file_ = d.File("no/such/dir/molvex.sem");
  LogCapture log;
  EXPECT_FALSE(Take());
  EXPECT_EQ("Unable to create semaphore file '" + file_ + "'.\n", log.Text());
}

TEST_F(SemaphoreTest, StaleFileIsTakenOverAfterTheTimeout) {
  d.Write("molvex.sem", "left by a crashed run");
  timeout_ = 1;
  LogCapture log(1);
  ASSERT_TRUE(Take());
  EXPECT_EQ("Detected semaphore file '" + path + "'.\nSemaphore file '" + path +
                "' now ignored by time.\n",
            log.Text());
  EXPECT_EQ(Mark(), d.Read("molvex.sem"));
  EXPECT_EQ("molvex.sem", platform::FindCaseBlind(d.path().c_str(), "MOLVEX.SEM"));
  std::vector<std::string> names;
  platform::ListDirectory(d.path().c_str(), &names);
  EXPECT_EQ(1u, names.size());  // nothing set aside is left
}

TEST_F(SemaphoreTest, ReleasedWhileWaiting) {
  d.Write("molvex.sem", "");
  timeout_ = 10;
  std::thread holder([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::RemoveFile(path.c_str());
  });
  LogCapture log(1);
  EXPECT_TRUE(Take());
  holder.join();
  EXPECT_EQ("Detected semaphore file '" + path + "'.\nSemaphore file '" + path +
                "' now released.\n",
            log.Text());
}

TEST_F(SemaphoreTest, ANewHolderGetsTheWholeTimeout) {
  // Holders come and go faster than the timeout: each new file is a new
  // holder, so the file is only taken over once it stayed for the timeout.
  d.Write("molvex.sem", "holder 0");
  timeout_ = 2;
  std::atomic<int> replaced{0};
  std::thread others([&] {
    for (int i = 1; i <= 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(i == 1 ? 400 : 700));
      std::string tmp = path + ".new";
      platform::CreateExclusive(tmp.c_str(), "holder " + std::to_string(i));
      platform::RenamePath(tmp.c_str(), path.c_str());
      replaced = i;
    }
  });
  LogCapture log(1);
  EXPECT_TRUE(Take());
  EXPECT_EQ(3, replaced.load());
  others.join();
  EXPECT_EQ(Mark(), d.Read("molvex.sem"));
}

TEST_F(SemaphoreTest, AHolderThatIsNotRunningIsTakenOverAtOnce) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  int status;
  ASSERT_EQ(dead, waitpid(dead, &status, 0));
  // A dead run's id, and our own id, which only a dead run can have left
  // (this run has not taken the semaphore yet).
  for (const std::string& holder : {std::to_string(dead) + "\n", Mark()}) {
    d.Write("molvex.sem", holder);
    timeout_ = 0;  // a live holder would be waited for without end
    LogCapture log(1);
    ASSERT_TRUE(Take());
    EXPECT_EQ("Semaphore file '" + path + "' belongs to process " +
                  holder.substr(0, holder.size() - 1) + ", which is not running: taken over.\n",
              log.Text());
    EXPECT_EQ(Mark(), d.Read("molvex.sem"));
    ReleaseSemaphore();
  }
  // A live holder is waited for as before.
  d.Write("molvex.sem", std::to_string(getppid()) + "\n");
  timeout_ = 1;
  LogCapture log(1);
  ASSERT_TRUE(Take());
  EXPECT_EQ("Detected semaphore file '" + path + "'.\nSemaphore file '" + path +
                "' now ignored by time.\n",
            log.Text());
}

TEST_F(SemaphoreTest, AStopEndsTheWait) {
  d.Write("molvex.sem", "held");
  int asked = 0;
  LogCapture log(1);
  EXPECT_FALSE(TakeSemaphore(platform::HostFileSystem(), path, 0, [&] { return ++asked == 2; }));
  EXPECT_EQ(2, asked);
  EXPECT_EQ("Detected semaphore file '" + path + "'.\nStopped while waiting for semaphore file '" +
                path + "'.\n",
            log.Text());
  EXPECT_EQ("held", d.Read("molvex.sem"));
}

TEST_F(SemaphoreTest, AFileTakenOverIsLeftToItsNewHolder) {
  ASSERT_TRUE(Take());
  // Another run waited out its timeout and put its own file in place.
  const std::string other = std::to_string(platform::ProcessId() + 1) + "\n";
  ASSERT_EQ(0, platform::WriteFileAtomic(path.c_str(), other.data(), other.size()));
  ReleaseSemaphore();
  EXPECT_EQ(other, d.Read("molvex.sem"));
}

}  // namespace
