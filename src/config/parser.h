// Molvex: netmail tracker and router for FidoNet-technology networks.
// The statement parser: one statement per line, read with one token of
// look-ahead, each handed to its handler. The first error of any kind ends
// the read. The grammar is one class whose statements are read in four
// files by family: settings (parser_settings.cc), scan-block headers and
// schedules (parser_blocks.cc), masks (parser_masks.cc) and actions
// (parser_actions.cc); parser.cc holds the loop, the shared readers and
// `Include:`.
#ifndef MOLVEX_CONFIG_PARSER_H_
#define MOLVEX_CONFIG_PARSER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/flavour.h"
#include "core/status.h"

class Action;
struct ActionKind;
struct FtnAddress;
class Lexer;
class Mask;
class MsgBase;
struct RunConfig;
struct ScanDir;
struct Settings;
struct StatementTarget;
struct SettingStatement;
class TextPattern;
class TimeSlotBuilder;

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

class Parser;

/// One kind of action as a line names it: the keyword, the kind (null while
/// it is not available: the line is read with all its checks and then
/// refused by name), and how the rest of the line is read.
struct ActionSyntax {
  int token;
  const ActionKind* kind;
  int (Parser::*parse)(Action* action, int word);
};

/// The grammar. Every reader answers 0, 1 after the error was reported
/// through the host, or kConfigFatal.
class Parser {
 public:
  Parser(Lexer* lexer, ParseHost* host);

  int Run();

 private:
  /// The row of the action table for a keyword; null for other tokens.
  static const ActionSyntax* FindActionSyntax(int token);

  void Next();
  bool Is(int token) const { return tok_ == token; }
  int SyntaxError();
  /// Reports `message` at the current position; always 1.
  int Error(const std::string& message);
  /// 0 for success, 1 for a handler's failure (reported here unless the
  /// handler logged its reason already).
  int Result(const Status& s);
  RunConfig& config();
  Settings& settings();
  StatementTarget Target();
  int ExpectEol();
  /// Takes a string token into *out and moves on.
  int TakeString(std::string* out);
  /// Takes a string token into *out without moving on, so that a check of
  /// the value reports right after it.
  int PeekString(std::string* out);

  int Statement();
  int Include();
  int ReadAddress(FtnAddress* address);
  int ReadPart(int32_t* part, bool point);

  // Settings (parser_settings.cc).
  int Setting(const SettingStatement& st);
  int Address();
  int Aka();
  int Nodelist();
  int Semaphore();
  int CheckPoints();
  int FileBoxType();
  int KillRoutedMessage();
  int Password();
  int BadMail(bool packets);

  // Scan-block headers and schedules (parser_blocks.cc).
  int ScanDirHeader();
  int Schedule(TimeSlotBuilder* builder, bool forBlock);
  int ReadTime(int32_t* seconds);
  int ReadDay(int* day);

  // Masks (parser_masks.cc). `tmpl`: the header template of Rewrite and
  // NewMsg rather than a mask that matches.
  int ScriptMask();
  int HeaderMask(int32_t kind);
  int BodyMask(int32_t kind);
  int KludgeMask(int32_t kind);
  int ReadHeader(Mask* mask, bool tmpl);
  int ReadName(TextPattern* out);
  int ReadText(TextPattern* out);
  int ReadLimit(int32_t* out);
  int ReadFlags(Mask* mask, bool tmpl);
  int CheckMaskAddress(const FtnAddress& a, bool tmpl, bool recipient);

  // Actions (parser_actions.cc): the statement, then the rest of an
  // action's line, one reader per form.
  int ActionStatement();
  int ActionNothing(Action* a, int word);
  int ActionTarget(Action* a, int word);
  int ActionRewrite(Action* a, int word);
  int ActionNewMsg(Action* a, int word);
  int ActionAddNote(Action* a, int word);
  int ActionWriteFile(Action* a, int word);
  int ActionCall(Action* a, int word);
  int ActionDisplay(Action* a, int word);
  int ActionScript(Action* a, int word);
  int ActionPath(Action* a, int word);
  int ActionRouting(Action* a, int word);
  int ActionChangePath(Action* a, int word);
  int ActionAttachDir(Action* a, int word);
  int ActionSplit(Action* a, int word);
  int ActionRecode(Action* a, int word);
  int TargetBase(const std::string& name, std::unique_ptr<MsgBase>* out);
  int LoadTemplate(Action* action, const std::string& file);
  int ReadFlavour(Flavour* flavour);

  Lexer* lex_;
  ParseHost* host_;
  int tok_;
};

#endif  // MOLVEX_CONFIG_PARSER_H_
