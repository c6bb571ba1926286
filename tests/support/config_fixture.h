// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test fixture for configuration reads: a clean program state before and
// after each test, and the console output of the read.
#ifndef MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_
#define MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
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

/// One configuration text that must be refused, and the report it gets.
struct ErrorRow {
  const char* text;
  int line;
  int column;
  const char* message;  // null: the syntax error
};

/// Reads each text from a clean state (after `prepare`, when given) and
/// expects its report.
inline void ExpectErrors(const ErrorRow* rows, size_t n, void (*prepare)() = nullptr) {
  for (size_t i = 0; i < n; ++i) {
    const ErrorRow& r = rows[i];
    ResetConfigForTesting();
    if (prepare) prepare();
    LogCapture capture;
    EXPECT_EQ(1, ParseConfigText("test.cfg", r.text)) << r.text;
    EXPECT_EQ(ConfigFixture::Report(r.text, r.line, r.column,
                                    r.message ? r.message : ConfigFixture::kSyntax),
              capture.Text())
        << r.text;
  }
}

#endif  // MOLVEX_TESTS_SUPPORT_CONFIG_FIXTURE_H_
