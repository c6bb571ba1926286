// Molvex: netmail tracker and router for FidoNet-technology networks.
// Following the quoting of a command line and inserting literal words.
#include "process/shell_quote.h"

namespace {

bool EndsWord(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case ';':
    case '&':
    case '|':
    case '(':
    case ')':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string ShellQuote(std::string_view value) {
  std::string q;
  q.reserve(value.size() + 2);
  q += '\'';
  for (char c : value) {
    if (c == '\'')
      q += "'\\''";
    else if (c != '\0')
      q += c;
  }
  q += '\'';
  return q;
}

void ShellQuoter::AppendCommandChar(char c, std::string* out) {
  out->push_back(c);
  Context top = stack_.back();
  if (top == kComment) {
    if (c == '\n') {
      stack_.pop_back();
      wordStart_ = true;
    }
    return;
  }
  if (escaped_) {
    escaped_ = false;
    wordStart_ = false;
    return;
  }
  if (top == kSingle) {
    if (c == '\'') stack_.pop_back();
    return;
  }
  bool afterDollar = dollar_;
  dollar_ = false;
  if (c == '\\') {
    escaped_ = true;
    wordStart_ = false;
    return;
  }
  if (top == kDouble) {
    if (c == '"')
      stack_.pop_back();
    else if (c == '(' && afterDollar)
      stack_.push_back(kSubst);
    else if (c == '`')
      stack_.push_back(kBacktick);
    else if (c == '$')
      dollar_ = true;
    wordStart_ = c == '(' && afterDollar;
    return;
  }
  // Unquoted text, at the top or inside a substitution or subshell.
  bool atWordStart = wordStart_;
  wordStart_ = EndsWord(c);
  switch (c) {
    case '\'':
      stack_.push_back(kSingle);
      break;
    case '"':
      stack_.push_back(kDouble);
      break;
    case '`':
      if (top == kBacktick) {
        stack_.pop_back();
      } else {
        stack_.push_back(kBacktick);
        wordStart_ = true;
      }
      break;
    case '(':
      stack_.push_back(afterDollar ? kSubst : kParen);
      break;
    case ')':
      if (top == kSubst || top == kParen) stack_.pop_back();
      break;
    case '$':
      dollar_ = true;
      break;
    case '#':
      if (atWordStart) stack_.push_back(kComment);
      break;
    default:
      break;
  }
}

void ShellQuoter::AppendValue(std::string_view value, std::string* out) {
  Context top = stack_.back();
  std::string e;
  if (escaped_) {
    // The command text ends in a backslash that would take the first
    // character of the value; a line feed after it makes the pair a line
    // continuation, which the shell drops without a trace.
    e += '\n';
    escaped_ = false;
  }
  switch (top) {
    case kComment:
      // Anything goes inside a comment except its end.
      for (char c : value) {
        if (c != '\0') e += c == '\n' ? ' ' : c;
      }
      break;
    case kSingle:
      e += '\'';
      e += ShellQuote(value);
      e += '\'';
      break;
    case kDouble:
      e += '"';
      e += ShellQuote(value);
      e += '"';
      break;
    default:
      // "$'" would open bash's escape-interpreting quotes; "$''" is an
      // empty word in every shell.
      if (dollar_) e += "''";
      e += ShellQuote(value);
      break;
  }
  dollar_ = false;
  wordStart_ = false;
  // Each backquote level removes one level of backslashes before its
  // command is read, and ends at the first unescaped backquote even inside
  // quotes: escape for every level, the innermost first.
  for (size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i] != kBacktick) continue;
    bool inDouble = false;
    for (size_t j = 0; j < i; ++j) inDouble = inDouble || stack_[j] == kDouble;
    std::string escaped;
    escaped.reserve(e.size() + 8);
    for (char c : e) {
      if (c == '\\' || c == '`' || c == '$' || (inDouble && c == '"'))
        escaped += '\\';
      escaped += c;
    }
    e.swap(escaped);
  }
  out->append(e);
}
