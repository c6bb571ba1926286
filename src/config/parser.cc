// Molvex: netmail tracker and router for FidoNet-technology networks.
// A statement is read up to its line end before its handler runs, so a
// handler's error report shows the caret at the end of the line; the few
// checks that the grammar makes inside a statement (a password's length, a
// block header's options and schedules) report where they stand. Here: the
// statement loop, the readers every family shares, and `Include:`.
#include "config/parser.h"

#include <string>

#include "config/lexer.h"
#include "config/run_config.h"
#include "config/setting_statements.h"
#include "core/ftn_address.h"
#include "match/mask_base.h"

// tok_ starts as TOK_EOL. Run reads the first real token before testing anything, so this value
// never reaches Statement.
Parser::Parser(Lexer* lexer, ParseHost* host) : lex_(lexer), host_(host), tok_(TOK_EOL) {}

void Parser::Next() { tok_ = lex_->Lex(); }

RunConfig& Parser::config() { return host_->config(); }

Settings& Parser::settings() { return host_->config().settings; }

StatementTarget Parser::Target() { return {&host_->config(), host_->block()}; }

// The line end is checked but not consumed; the Next at the top of Run's loop moves past it.
int Parser::ExpectEol() { return Is(TOK_EOL) ? 0 : SyntaxError(); }

// A fatal lexer token gets no "parse error" report. kConfigFatal is returned on its own, so the
// lexer's own message is the one that stands.
int Parser::SyntaxError() {
  if (Is(TOK_FATAL)) return kConfigFatal;
  host_->Report("parse error");
  return 1;
}

int Parser::Error(const std::string& message) {
  host_->Report(message);
  return 1;
}

// A failed status with an empty message still counts as an error, but it adds no report of its
// own.
int Parser::Result(const Status& s) {
  if (s.ok()) return 0;
  if (!s.message().empty()) host_->Report(s.message());
  return 1;
}

int Parser::TakeString(std::string* out) {
  if (!Is(TOK_STRING)) return SyntaxError();
  *out = lex_->StringValue();
  Next();
  return 0;
}

// Unlike TakeString, this leaves the string as the current token.
int Parser::PeekString(std::string* out) {
  if (!Is(TOK_STRING)) return SyntaxError();
  *out = lex_->StringValue();
  return 0;
}

// The first statement that fails ends the whole parse with its code. Empty lines are skipped, and
// 0 comes only at the end of the input.
int Parser::Run() {
  for (;;) {
    Next();
    if (Is(TOK_END)) return 0;
    if (Is(TOK_EOL)) continue;
    if (int r = Statement()) return r;
  }
}

// Statements with their own case are handled before the settings table is consulted, so such a
// token never reaches FindSettingStatement.
int Parser::Statement() {
  switch (tok_) {
    case TOK_INCLUDE: return Include();
    case TOK_ADDRESS: return Address();
    case TOK_AKA: return Aka();
    case TOK_NODELIST: return Nodelist();
    case TOK_SEMAPHORE: return Semaphore();
    case TOK_CHECKPOINTS: return CheckPoints();
    case TOK_FILEBOXTYPE: return FileBoxType();
    case TOK_KILLROUTEDMESSAGE: return KillRoutedMessage();
    case TOK_PASSWORD: return Password();
    case TOK_BADMESSAGES: return BadMail(false);
    case TOK_BADPACKETS: return BadMail(true);
    case TOK_SCANDIR: return ScanDirHeader();
    case TOK_SCRIPTMASK:
    case TOK_STAR_SCRIPTMASK:
    case TOK_PLUS_SCRIPTMASK: return ScriptMask();
    case TOK_MASK: return HeaderMask(kMaskPlain);
    case TOK_STAR_MASK: return HeaderMask(kMaskStar);
    case TOK_PLUS_MASK: return HeaderMask(kMaskPlus);
    case TOK_BODYMASK: return BodyMask(kMaskPlain);
    case TOK_STAR_BODYMASK: return BodyMask(kMaskStar);
    case TOK_PLUS_BODYMASK: return BodyMask(kMaskPlus);
    case TOK_KLUDGEMASK: return KludgeMask(kMaskPlain);
    case TOK_STAR_KLUDGEMASK: return KludgeMask(kMaskStar);
    case TOK_PLUS_KLUDGEMASK: return KludgeMask(kMaskPlus);
    case TOK_ACTION: return ActionStatement();
    default: break;
  }
  if (const SettingStatement* st = FindSettingStatement(tok_)) return Setting(*st);
  return SyntaxError();
}

int Parser::Setting(const SettingStatement& st) {
  Next();
  SettingValue v;
  switch (st.form) {
    case SettingForm::kNone:
      break;
    case SettingForm::kString:
      if (int r = TakeString(&v.text)) return r;
      break;
    case SettingForm::kSignedNumber: {
      // A sign may stand apart from its number, since blanks between tokens are skipped: "- 5"
      // gives -5, and "+5" gives 5.
      bool negative = Is('-');
      if (Is('-') || Is('+')) Next();
      if (!Is(TOK_NUMBER)) return SyntaxError();
      v.number = negative ? -lex_->NumberValue() : lex_->NumberValue();
      Next();
      break;
    }
    case SettingForm::kNumber:
      if (!Is(TOK_NUMBER)) return SyntaxError();
      v.number = lex_->NumberValue();
      Next();
      break;
  }
  if (int r = ExpectEol()) return r;
  return Result(st.handler(st, v, Target()));
}

// The file name and the line end are read before the host reads the file. The host's answer is
// returned unchanged, so an error inside the included file also stops this parse.
int Parser::Include() {
  Next();
  std::string name;
  if (int r = TakeString(&name)) return r;
  if (int r = ExpectEol()) return r;
  return host_->Include(name);
}

// address := [ "!" ] ( part ":" part "/" part [ "." part | "." "&" ]
//                     | "*" | "#" | "H" | "U" | "D" | "P" | "@" | "$" | "%"
//                     | "%" "." 0 )
// part := number | "*". A part above 65535 does not fit an address and is
// a syntax error. Zone, net and node are always written: there is no
// partial address and no domain.
int Parser::ReadAddress(FtnAddress* a) {
  *a = FtnAddress();
  bool negated = false;
  if (Is('!')) {
    negated = true;
    Next();
  }
  int32_t mark = 0;
  switch (tok_) {
    case '#': mark = AF_LISTED; break;
    case 'H': mark = AF_HOLD; break;
    case 'U': mark = AF_HUB; break;
    case 'D': mark = AF_DOWN; break;
    case 'P': mark = AF_PVT; break;
    case '@': mark = AF_OURS; break;
    case '$': mark = AF_FROM; break;
    case '%': mark = AF_TO; break;
    default: break;
  }
  if (mark) {
    Next();
    *a = FtnAddress(mark, mark, mark, mark);
    if (mark == AF_TO && Is('.')) {
      Next();
      // After '%', only ".0" may follow; any other point is a syntax error.
      if (!Is(TOK_NUMBER) || lex_->NumberValue() != 0) return SyntaxError();
      a->point = 0;
      Next();
    }
  } else if (Is('*')) {
    Next();
    if (!Is(':')) {
      *a = FtnAddress(AF_ANY, AF_ANY, AF_ANY, AF_ANY);
    } else {
      a->zone = AF_ANY;
    }
  } else if (Is(TOK_NUMBER)) {
    if (int r = ReadPart(&a->zone, false)) return r;
    if (!Is(':')) return SyntaxError();
  } else {
    return SyntaxError();
  }
  if (Is(':') && !(a->zone & AF_UNDEF) && a->net == AF_UNDEF) {
    Next();
    if (int r = ReadPart(&a->net, false)) return r;
    if (!Is('/')) return SyntaxError();
    Next();
    if (int r = ReadPart(&a->node, false)) return r;
    a->point = 0;
    if (Is('.')) {
      Next();
      if (int r = ReadPart(&a->point, true)) return r;
    }
  }
  // Negation is kept as the AF_NOT bit of the zone, added after all parts were read.
  if (negated) a->zone |= AF_NOT;
  return 0;
}

// Because the lexer saturates large numbers, a huge number still compares above 65535 and is
// rejected. The '&' form is accepted only for the point.
int Parser::ReadPart(int32_t* part, bool point) {
  if (Is('*')) {
    *part = AF_ANY;
  } else if (point && Is('&')) {
    *part = AF_BELOW;
  } else if (Is(TOK_NUMBER) && lex_->NumberValue() <= 65535) {
    *part = lex_->NumberValue();
  } else {
    return SyntaxError();
  }
  Next();
  return 0;
}

// The Parser lives only for this call and uses the lexer and host it is given.
int ParseConfig(Lexer* lexer, ParseHost* host) {
  return Parser(lexer, host).Run();
}
