// Molvex: netmail tracker and router for FidoNet-technology networks.
// Templates: text with "@" variables that stand for properties of a
// message, of the configuration and of the system, filled for one message
// from a template file or from a single text of the configuration.
#ifndef MOLVEX_PROCESS_TEMPLATE_H_
#define MOLVEX_PROCESS_TEMPLATE_H_

#include <cstddef>
#include <string>

#include "match/block_limits.h"
#include "platform/file_system.h"
#include "process/run_context.h"

struct Message;
class ShellQuoter;

/// How ExpandText inserts the values of variables.
enum class ExpandMode {
  /// As they are (Display, subjects of Rewrite and NewMsg).
  kText,
  /// Each value as one literal word for /bin/sh -c (the command line of
  /// Call): quoted so that no byte of it can add a command, a redirection
  /// or an argument, whatever quotes the command text has open where the
  /// variable stands. The text around the variables stays as written.
  kShell,
};

/// Expands the variables of one text of the configuration for `message`,
/// which is also the message being made (MyAddr, Origin). `limits` are the
/// MaxAge:, MaxAttachSize:, LoopStr: and FileInbound: of a block; the
/// actions pass none, so that the global values apply. A null message
/// yields "Unknown" and the other stand-ins of the variable table. No line
/// ends are converted.
std::string ExpandText(const char* text, Message* message, const RunContext& ctx,
                       ExpandMode mode = ExpandMode::kText,
                       const BlockLimits* limits = nullptr);

/// One template file of an action (NewMsg, AddNote, WriteFile,
/// AppendToFile, Call) or of the traffic log. The configuration calls
/// SetFile and sets `limits`; each use then goes: Clear, set `msg` and
/// `newMsg`, Process, then WriteToFile or ToText, and Clear again.
///
/// Variables: "@@" puts one "@"; "@" followed by a run of ASCII letters is
/// a variable name, compared without regard to case; a name not in the
/// table stays as written.
class Template {
 public:
  Template() = default;
  Template(const Template&) = delete;
  Template& operator=(const Template&) = delete;

  /// True when the file can be read and is a regular file; then `file`
  /// keeps the name.
  bool SetFile(const char* name, platform::FileSystem& fs);
  /// Expands the whole template file, appending to `out`. Lines end in a
  /// line feed (a CR LF pair counts as one line end, a lone CR becomes a
  /// line feed). False after a level-100 log line when the file is not
  /// set, not readable or fails while read; `out` then holds a part.
  bool Process(const RunContext& ctx);
  /// Writes `out` to the file: mode 1 creates or truncates it, any other
  /// mode appends. False after a level-100 log line naming the system's
  /// reason, which also goes to *error (0 on success).
  bool WriteToFile(const char* name, int mode, platform::FileSystem& fs,
                   int* error = nullptr);
  /// `out` with every line feed turned into a carriage return, the line
  /// end of message text; replaces *text.
  void ToText(std::string* text) const;
  /// Empties `out`.
  void Clear() { out.clear(); }

  /// The template file; empty until SetFile succeeded.
  std::string file;
  /// The output built so far.
  std::string out;
  /// The message the variables describe.
  Message* msg = nullptr;
  /// The message being made: `msg` except for NewMsg. MyAddr and Origin
  /// describe it.
  Message* newMsg = nullptr;
  /// The MaxAge:, MaxAttachSize:, LoopStr: and FileInbound: in force for
  /// the block the template belongs to; null for the global ones.
  const BlockLimits* limits = nullptr;

 private:
  friend std::string ExpandText(const char* text, Message* message,
                                const RunContext& ctx, ExpandMode mode,
                                const BlockLimits* limits);

  /// Expands one piece of text into `out`; with a quoter, the text goes
  /// through it and values are inserted as shell words.
  void ExpandLine(const char* text, size_t length, ShellQuoter* quoter,
                  const RunContext& ctx);
  /// Appends the value of the variable `name` (length n) to `out`; false
  /// when the name is not in the table.
  bool AppendVariable(const char* name, size_t n, ShellQuoter* quoter,
                      const RunContext& ctx);
};

#endif  // MOLVEX_PROCESS_TEMPLATE_H_
