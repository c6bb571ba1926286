// Molvex: netmail tracker and router for FidoNet-technology networks.
// The statement parser: one statement per line, read with one token of
// look-ahead, each handed to its handler. The first error of any kind ends
// the read.
#ifndef MOLVEX_CONFIG_PARSER_H_
#define MOLVEX_CONFIG_PARSER_H_

#include <string>

class Lexer;
struct RunConfig;
struct ScanDir;

/// The lexer hit a fatal error: the read ends without an error report.
constexpr int kConfigFatal = 3;

/// What the parser needs of whoever reads the files: includes, the error
/// report, and the state that spans statements and files.
class ParseHost {
 public:
  virtual ~ParseHost() = default;
  /// Reads the included file in place: 0, 1 after an error report, or
  /// kConfigFatal.
  virtual int Include(const std::string& name) = 0;
  /// The error report for the statement being read.
  virtual void Report(const std::string& message) = 0;
  /// The run configuration being filled.
  virtual RunConfig& config() = 0;
  /// The block whose header was read last; null before the first one.
  virtual ScanDir*& block() = 0;
  /// A statement that needs `Outbound:` was read. The statement may come
  /// before `Outbound:` in the file, so the reader checks once the whole
  /// configuration is read, and reports at the first such statement.
  virtual void NeedsOutbound() = 0;
};

/// Reads every statement of the lexer's text into the host's run
/// configuration. 0 when all were accepted; 1 after the first error was
/// reported through the host (a syntax error with the caret after the
/// offending token, or a handler's message); kConfigFatal after a fatal
/// lexer error. The current block lives in the host, so an included file
/// continues the including one.
int ParseConfig(Lexer* lexer, ParseHost* host);

#endif  // MOLVEX_CONFIG_PARSER_H_
