// Molvex: netmail tracker and router for FidoNet-technology networks.
// Reading the configuration file into a run configuration: loading it (and
// the files it includes), running the parser over it, and the one error
// report through which every configuration error is printed: the file, the
// line number, the line, a caret and the message.
#ifndef MOLVEX_CONFIG_CONFIG_READER_H_
#define MOLVEX_CONFIG_CONFIG_READER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "config/parser.h"

struct RunConfig;
struct ScanDir;
class Lexer;

/// How the reader gets a file: 0 with its text and an identity (two names
/// of the same file give the same identity), kConfigNotReadable,
/// kConfigOpenFailed, kConfigNotRegular or kConfigTooLarge.
using ConfigLoader =
    std::function<int(const char* name, std::string* text, std::string* identity)>;
constexpr int kConfigNotReadable = 1;
constexpr int kConfigOpenFailed = 2;
/// A FIFO, device or directory: never read as a configuration.
constexpr int kConfigNotRegular = 3;
/// Larger than kMaxConfigSize.
constexpr int kConfigTooLarge = 4;

/// Far beyond any real configuration; `-c /dev/zero`-like files stop here.
constexpr size_t kMaxConfigSize = 16 * 1024 * 1024;
/// Files open at once: the main one and the includes it reads.
constexpr size_t kMaxIncludeDepth = 64;

class ConfigReader : public ParseHost {
 public:
  /// Reads into `config`; files come through the configuration's file
  /// system unless a loader is given.
  explicit ConfigReader(RunConfig* config, ConfigLoader loader = nullptr);

  /// Reads the file: 0 when all of it was accepted, 1 after the first error
  /// was reported, kConfigFatal after a fatal lexer error (logged).
  int ReadFile(const std::string& name);
  /// Reads `text` as the file `name`, with the same answers.
  int ReadText(const std::string& name, const std::string& text);

  // For the parser.

  /// The `Include:` statement, run once its line was read: the file is
  /// read in place, the current block carried across. 0, 1 after the error
  /// was reported, or kConfigFatal.
  int Include(const std::string& name) override;
  /// Prints the error report for the statement being read, at log level
  /// 100: an empty line, "Error in 'FILE' Line: N", the line, a caret after
  /// the last character read, and the message ("parse error" becomes the
  /// syntax error text).
  void Report(const std::string& message) override;
  RunConfig& config() override { return *config_; }
  /// The block whose header was read last; null before the first
  /// `ScanDir:`. The per-block statements act on it.
  ScanDir*& block() override { return block_; }
  /// Remembers the place of the first `Route` or `Poll`: a configuration
  /// without `Outbound:` is reported there once it has been read whole.
  void NeedsOutbound() override;

 private:
  struct ActiveFile {
    const Lexer* lexer;
    std::string identity;
  };
  /// Where a report points: the file, the line and the column.
  struct Place {
    std::string file;
    int lineNo = 0;
    std::string line;
    int pos = 0;
  };

  int Load(const char* name, std::string* text, std::string* identity);
  int Parse(const std::string& name, std::string text, std::string identity);
  /// The checks that need the whole configuration, after a read that
  /// went through (`r` 0); the read's answer.
  int Finish(int r);
  Place Here() const;
  void ReportAt(Place place, const std::string& message);

  RunConfig* config_;
  ScanDir* block_ = nullptr;
  ConfigLoader loader_;
  /// The file being read and the files that include it: errors are
  /// reported in the top one, and an include of one of them is a loop.
  std::vector<ActiveFile> files_;
  /// Shown in reports made outside any file.
  std::string fileName_;
  /// The first statement that needs `Outbound:`.
  bool outboundNeeded_ = false;
  Place outboundNeededAt_;
};

#endif  // MOLVEX_CONFIG_CONFIG_READER_H_
