// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test fixture for configuration reads: a clean program state before and
// after each test, and the console output of the read.
#ifndef MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_
#define MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "config/config_reader.h"
#include "support/log_capture.h"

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
  void SetUp() override { ResetConfigForTesting(); }
  void TearDown() override {
    ResetConfigForTesting();
    SetConfigLoaderForTesting(nullptr);
  }

  /// Reads the text as the file "test.cfg".
  int Read(const std::string& text) { return ParseConfigText("test.cfg", text); }
  /// What the program showed on the console so far.
  std::string Shown() const { return capture_.Text(); }

 private:
  LogCapture capture_;
};

#endif  // MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_
