// Molvex: netmail tracker and router for FidoNet-technology networks.
// Quoting for /bin/sh: message text that goes into a command line becomes
// one literal word, whatever quotes the sysop's own command text has open.
#ifndef MOLVEX_PROCESS_SHELL_QUOTE_H_
#define MOLVEX_PROCESS_SHELL_QUOTE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The value as one single-quoted word: 'text', each quote written '\''.
/// An empty value gives '' (an empty argument, not none). NUL bytes, which
/// no command line can carry, are left out.
std::string ShellQuote(std::string_view value);

/// Builds a command line from the sysop's text and inserted values. It
/// follows the quoting of the text as the shell will read it (single and
/// double quotes, backslashes, $( ) and ( ), backquotes, comments) and
/// inserts each value so that the shell reads exactly its bytes as part of
/// the word it stands in: outside quotes as ShellQuote; inside the sysop's
/// quotes by closing them, inserting ShellQuote and reopening them; inside
/// backquotes with the backquote level's escapes added; inside a comment
/// with line feeds turned into blanks so that it cannot end the comment.
/// Values are safe as words: a value inside an arithmetic expansion is
/// still evaluated by the shell as arithmetic.
class ShellQuoter {
 public:
  ShellQuoter() { stack_.push_back(kTop); }

  /// Appends one character of the command text as written.
  void AppendCommandChar(char c, std::string* out);
  /// Appends a value as literal text of the current word.
  void AppendValue(std::string_view value, std::string* out);

 private:
  enum Context : uint8_t {
    kTop,       // unquoted
    kSingle,    // inside '...'
    kDouble,    // inside "..."
    kSubst,     // inside $( ... )
    kParen,     // inside ( ... ) of a subshell or $(( ... ))
    kBacktick,  // inside `...`
    kComment,   // from a word-starting # to the line end
  };

  std::vector<Context> stack_;
  bool escaped_ = false;    // the previous character was an escaping "\"
  bool dollar_ = false;     // the previous character was an unquoted "$"
  bool wordStart_ = true;   // the next character starts a word
};

#endif  // MOLVEX_PROCESS_SHELL_QUOTE_H_
