// Molvex: netmail tracker and router for FidoNet-technology networks.
// The statements that set program-wide values and whose arguments the
// grammar reads itself (addresses, words, a password); the handlers in
// setting_statements.cc check and store them.
#include <string>

#include "bases/bad_message.h"
#include "config/lexer.h"
#include "config/parser.h"
#include "config/setting_statements.h"
#include "core/ftn_address.h"

// As in every statement here, the whole line is read and its end checked before the handler runs,
// so a syntax error leaves the settings untouched; Result reports a handler's failure.
int Parser::Address() {
  Next();
  FtnAddress a;
  if (int r = ReadAddress(&a)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandleAddress(a, Target()));
}

int Parser::Aka() {
  Next();
  FtnAddress aka, mask;
  if (int r = ReadAddress(&aka)) return r;
  // The second address is the mask, and HandleAka receives it together with the aka.
  if (int r = ReadAddress(&mask)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandleAka(aka, mask, Target()));
}

int Parser::Nodelist() {
  Next();
  std::string name;
  if (int r = TakeString(&name)) return r;
  // Without a zone number on the line, the handler receives -3.
  int zone = -3;
  if (Is(TOK_NUMBER)) {
    zone = lex_->NumberValue();
    Next();
  }
  if (int r = ExpectEol()) return r;
  return Result(HandleNodelist(name.c_str(), zone, Target()));
}

int Parser::Semaphore() {
  Next();
  // On the line, the seconds come before the name.
  if (!Is(TOK_NUMBER)) return SyntaxError();
  int32_t seconds = lex_->NumberValue();
  Next();
  std::string name;
  if (int r = TakeString(&name)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandleSemaphore(name.c_str(), seconds, Target()));
}

int Parser::CheckPoints() {
  Next();
  int mode;
  switch (tok_) {
    // Never, Hard and Soft reach the handler as 0, 1 and 2.
    case TOK_NEVER: mode = 0; break;
    case TOK_HARD: mode = 1; break;
    case TOK_SOFT: mode = 2; break;
    default: return SyntaxError();
  }
  Next();
  if (int r = ExpectEol()) return r;
  return Result(HandleCheckPoints(mode, Target()));
}

int Parser::FileBoxType() {
  Next();
  FileBoxStyle kind;
  switch (tok_) {
    case TOK_LONG: kind = FileBoxStyle::kLong; break;
    case TOK_TMLONG: kind = FileBoxStyle::kTmlong; break;
    case TOK_TMSHORT: kind = FileBoxStyle::kTmshort; break;
    default: return SyntaxError();
  }
  Next();
  if (int r = ExpectEol()) return r;
  return Result(HandleFileBoxType(kind, Target()));
}

int Parser::KillRoutedMessage() {
  Next();
  KillRouted mode;
  switch (tok_) {
    case TOK_ALWAYS: mode = KillRouted::kAlways; break;
    case TOK_NEVER: mode = KillRouted::kNever; break;
    // The keyword Flag is reused here as the third mode.
    case TOK_FLAG: mode = KillRouted::kFlag; break;
    default: return SyntaxError();
  }
  Next();
  if (int r = ExpectEol()) return r;
  return Result(HandleKillRoutedMessage(mode, Target()));
}

int Parser::Password() {
  Next();
  // Whatever goes wrong in the statement, its report never shows the
  // password.
  if (Is(TOK_STRING) || Is(TOK_BAD)) lex_->HideLastString();
  // The string is still the current token, so a syntax error here or the length error below is
  // reported at it with its text hidden; eight characters are accepted, nine are refused.
  if (!Is(TOK_STRING)) return SyntaxError();
  std::string password = lex_->StringValue();
  if (password.size() > 8)
    return Error("Password too long. Max password length is a 8 characters.");
  Next();
  FtnAddress a;
  if (int r = ReadAddress(&a)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandlePassword(a, password, Target()));
}

int Parser::BadMail(bool packets) {
  Next();
  BadMailTreatment treatment;
  switch (tok_) {
    case TOK_SKIP: treatment = kBadSkip; break;
    case TOK_EXIT: treatment = kBadExit; break;
    case TOK_MOVE: treatment = kBadMove; break;
    case TOK_DELETE: treatment = kBadDelete; break;
    default: return SyntaxError();
  }
  Next();
  std::string name;
  // Only Move takes a directory name; the other treatments reach the handler with a null name.
  if (treatment == kBadMove) {
    if (int r = TakeString(&name)) return r;
  }
  if (int r = ExpectEol()) return r;
  // packets chooses between HandleBadPackets and HandleBadMessages, and both receive the same
  // treatment and name.
  const char* arg = treatment == kBadMove ? name.c_str() : nullptr;
  return Result(packets ? HandleBadPackets(treatment, arg, Target())
                        : HandleBadMessages(treatment, arg, Target()));
}
