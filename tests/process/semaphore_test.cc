// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "config/settings.h"
#include "platform/files.h"
#include "support/config_fixture.h"
#include "support/temp_dir.h"

namespace {

class SemaphoreTest : public ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    path = d.File("molvex.sem");
    SemaphoreFileName = path;
  }
  void TearDown() override {
    ReleaseSemaphore();
    ConfigFixture::TearDown();
  }
  TempDir d;
  std::string path;
};

TEST_F(SemaphoreTest, TakenAndReleased) {
  LogCapture log(1);
  ASSERT_TRUE(TakeSemaphore());
  EXPECT_TRUE(d.Exists("molvex.sem"));
  ReleaseSemaphore();
  EXPECT_FALSE(d.Exists("molvex.sem"));
  EXPECT_EQ("", log.Text());

  SemaphoreFileName.clear();
  EXPECT_TRUE(TakeSemaphore());
}

TEST_F(SemaphoreTest, AnotherInstancesFileIsNeverRemoved) {
  // A run that did not take the semaphore (its start-up failed before, or
  // it could not) leaves the holder's file alone on the way out.
  d.Write("molvex.sem", "");
  ReleaseSemaphore();
  EXPECT_TRUE(d.Exists("molvex.sem"));

  SemaphoreFileName = d.File("no/such/dir/molvex.sem");
  LogCapture log;
  EXPECT_FALSE(TakeSemaphore());
  EXPECT_EQ("Unable to create semaphore file '" + SemaphoreFileName + "'.\n", log.Text());
}

TEST_F(SemaphoreTest, StaleFileIsTakenOverAfterTheTimeout) {
  d.Write("molvex.sem", "left by a crashed run");
  SemaphoreTimeout = 1;
  LogCapture log(1);
  ASSERT_TRUE(TakeSemaphore());
  EXPECT_EQ("Detected semaphore file '" + path + "'.\nSemaphore file '" + path +
                "' now ignored by time.\n",
            log.Text());
  EXPECT_EQ("", d.Read("molvex.sem"));
  EXPECT_EQ("molvex.sem", platform::FindCaseBlind(d.path().c_str(), "MOLVEX.SEM"));
  std::vector<std::string> names;
  platform::ListDirectory(d.path().c_str(), &names);
  EXPECT_EQ(1u, names.size());  // nothing set aside is left
}

TEST_F(SemaphoreTest, ReleasedWhileWaiting) {
  d.Write("molvex.sem", "");
  SemaphoreTimeout = 10;
  std::thread holder([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::RemoveFile(path.c_str());
  });
  LogCapture log(1);
  EXPECT_TRUE(TakeSemaphore());
  holder.join();
  EXPECT_EQ("Detected semaphore file '" + path + "'.\nSemaphore file '" + path +
                "' now released.\n",
            log.Text());
}

TEST_F(SemaphoreTest, ANewHolderGetsTheWholeTimeout) {
  // Holders come and go faster than the timeout: each new file is a new
  // holder, so the file is only taken over once it stayed for the timeout.
  d.Write("molvex.sem", "0");
  SemaphoreTimeout = 2;
  std::atomic<int> replaced{0};
  std::thread others([&] {
    for (int i = 1; i <= 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(i == 1 ? 400 : 700));
      std::string tmp = path + ".new";
      platform::CreateExclusive(tmp.c_str(), std::to_string(i));
      platform::RenamePath(tmp.c_str(), path.c_str());
      replaced = i;
    }
  });
  LogCapture log(1);
  EXPECT_TRUE(TakeSemaphore());
  EXPECT_EQ(3, replaced.load());
  others.join();
  EXPECT_EQ("", d.Read("molvex.sem"));
}

}  // namespace
