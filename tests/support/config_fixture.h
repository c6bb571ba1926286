// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test fixture for configuration reads: a fresh run configuration and
// log state for each test, and the console output of the read.
#ifndef MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_
#define MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/log.h"
#include "support/log_capture.h"

/// The log as at program start: closed, filter level 0.
inline void ResetLog() {
  TheLog.Close();
  TheLog.SetLevel(0);
}

/// Reads `text` as the file "test.cfg" into `config`; an accepted read is
/// finished as start-up finishes it.
inline int ReadInto(RunConfig& config, const std::string& text,
                    ConfigLoader loader = nullptr) {
  ConfigReader reader(&config, std::move(loader));
  int r = reader.ReadText("test.cfg", text);
  if (r == 0) config.Finish();
  return r;
}

class ConfigFixture : public ::testing::Test {
 public:
  /// The error report for line `lineNo` of `text`.
  static std::string Report(const std::string& text, int lineNo, int column,
                            const std::string& message,
                            const std::string& file = "test.cfg") {
    size_t start = 0;
    for (int i = 1; i < lineNo; ++i) start = text.find('\n', start) + 1;
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    return ConfigReport(file, lineNo, line, column, message);
  }

  static constexpr const char* kSyntax =
      "Syntax error. Please, refer to documentation.";

 protected:
  ConfigFixture() { ResetLog(); }
  ~ConfigFixture() override { ResetLog(); }

  /// Reads the text as the file "test.cfg" into config(); the reader lives
  /// as long as the test, so the current block carries over from one read
  /// to the next, as across an include. An accepted read is finished as
  /// start-up finishes it.
  int Read(const std::string& text) {
    int r = reader_->ReadText("test.cfg", text);
    if (r == 0) config_->Finish();
    return r;
  }
  /// A fresh configuration and reader, and the log as at program start:
  /// for a test that reads several configurations in turn.
  void Fresh() {
    ResetLog();
    reader_.reset();
    config_ = std::make_unique<RunConfig>(platform::HostFileSystem());
    reader_ = std::make_unique<ConfigReader>(config_.get());
  }
  /// Files of `Include:` come from the loader from now on.
  void UseLoader(ConfigLoader loader) {
    reader_ = std::make_unique<ConfigReader>(config_.get(), std::move(loader));
  }
  RunConfig& config() { return *config_; }
  Settings& settings() { return config_->settings; }
  /// The block whose header was read last.
  ScanDir* CurrentBlock() const { return reader_->block(); }
  /// What the program showed on the console so far.
  std::string Shown() const { return capture_.Text(); }

 private:
  std::unique_ptr<RunConfig> config_ = std::make_unique<RunConfig>(platform::HostFileSystem());
  std::unique_ptr<ConfigReader> reader_ = std::make_unique<ConfigReader>(config_.get());
  LogCapture capture_;
};

/// One configuration text that must be refused, and the report it gets.
struct ErrorRow {
  const char* text;
  int line;
  int column;
  const char* message;  // null: the syntax error
};

/// Reads each text into a fresh configuration (after `prepare`, when
/// given) and expects its report.
inline void ExpectErrors(const ErrorRow* rows, size_t n,
                         void (*prepare)(RunConfig&) = nullptr) {
  for (size_t i = 0; i < n; ++i) {
    const ErrorRow& r = rows[i];
    ResetLog();
    RunConfig config(platform::HostFileSystem());
    if (prepare) prepare(config);
    LogCapture capture;
    EXPECT_EQ(1, ReadInto(config, r.text)) << r.text;
    EXPECT_EQ(ConfigFixture::Report(r.text, r.line, r.column,
                                    r.message ? r.message : ConfigFixture::kSyntax),
              capture.Text())
        << r.text;
  }
}

#endif  // MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_
