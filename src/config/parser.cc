// Molvex: netmail tracker and router for FidoNet-technology networks.
// A statement is read up to its line end before its handler runs, so a
// handler's error report shows the caret at the end of the line; the few
// checks that the grammar makes inside a statement (a password's length, a
// block header's options and schedules) report where they stand.
#include "config/parser.h"

#include <memory>
#include <string>

#include "app/script.h"
#include "bases/bad_message.h"
#include "config/config_reader.h"
#include "config/lexer.h"
#include "config/pending_handlers.h"
#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/ftn_address.h"
#include "platform/clock.h"
#include "process/scan_dir.h"
#include "process/time_slot.h"

namespace {

class Parser {
 public:
  explicit Parser(Lexer* lexer) : lex_(lexer) {}

  int Run();

 private:
  void Next() { tok_ = lex_->Lex(); }
  bool Is(int token) const { return tok_ == token; }
  int SyntaxError();
  /// Reports `message` at the current position; always 1.
  int Error(const std::string& message);
  /// 1 for a handler's failure, else 0.
  static int Result(int handler) { return handler ? 1 : 0; }
  int ExpectEol() { return Is(TOK_EOL) ? 0 : SyntaxError(); }
  /// Takes a string token into *out and moves on.
  int TakeString(std::string* out);

  int Statement();
  int Setting(const SettingStatement& st);
  int Include();
  int Address();
  int Aka();
  int Nodelist();
  int Semaphore();
  int CheckPoints();
  int FileBoxType();
  int KillRoutedMessage();
  int Password();
  int BadMail(bool packets);
  int ScanDirHeader();
  int Schedule(TimeSlotBuilder* builder, bool forBlock);
  int ReadTime(int32_t* seconds);
  int ReadDay(int* day);
  int ScriptMask();
  int NotAvailable();

  int ReadAddress(FtnAddress* address);
  int ReadPart(int32_t* part, bool point);

  Lexer* lex_;
  int tok_ = TOK_EOL;
};

int Parser::SyntaxError() {
  if (Is(TOK_FATAL)) return kConfigFatal;
  ConfigError("parse error");
  return 1;
}

int Parser::Error(const std::string& message) {
  ConfigError(message);
  return 1;
}

int Parser::TakeString(std::string* out) {
  if (!Is(TOK_STRING)) return SyntaxError();
  *out = lex_->StringValue();
  Next();
  return 0;
}

int Parser::Run() {
  for (;;) {
    Next();
    if (Is(TOK_END)) return 0;
    if (Is(TOK_EOL)) continue;
    if (int r = Statement()) return r;
  }
}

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
    case TOK_MASK:
    case TOK_STAR_MASK:
    case TOK_PLUS_MASK:
    case TOK_BODYMASK:
    case TOK_STAR_BODYMASK:
    case TOK_PLUS_BODYMASK:
    case TOK_KLUDGEMASK:
    case TOK_STAR_KLUDGEMASK:
    case TOK_PLUS_KLUDGEMASK:
    case TOK_ACTION: return NotAvailable();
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
  return Result(st.handler(st, v));
}

int Parser::Include() {
  Next();
  std::string name;
  if (int r = TakeString(&name)) return r;
  if (int r = ExpectEol()) return r;
  int r = IncludeFile(name.c_str());
  if (r == kConfigFatal) return r;
  return Result(r);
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
  if (negated) a->zone |= AF_NOT;
  return 0;
}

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

int Parser::Address() {
  Next();
  FtnAddress a;
  if (int r = ReadAddress(&a)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandleAddress(a));
}

int Parser::Aka() {
  Next();
  FtnAddress aka, mask;
  if (int r = ReadAddress(&aka)) return r;
  if (int r = ReadAddress(&mask)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandleAka(aka, mask));
}

int Parser::Nodelist() {
  Next();
  std::string name;
  if (int r = TakeString(&name)) return r;
  int zone = -3;
  if (Is(TOK_NUMBER)) {
    zone = lex_->NumberValue();
    Next();
  }
  if (int r = ExpectEol()) return r;
  return Result(HandleNodelist(name.c_str(), zone));
}

int Parser::Semaphore() {
  Next();
  if (!Is(TOK_NUMBER)) return SyntaxError();
  int32_t seconds = lex_->NumberValue();
  Next();
  std::string name;
  if (int r = TakeString(&name)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandleSemaphore(name.c_str(), seconds));
}

int Parser::CheckPoints() {
  Next();
  int mode;
  switch (tok_) {
    case TOK_NEVER: mode = 0; break;
    case TOK_HARD: mode = 1; break;
    case TOK_SOFT: mode = 2; break;
    default: return SyntaxError();
  }
  Next();
  if (int r = ExpectEol()) return r;
  return Result(HandleCheckPoints(mode));
}

int Parser::FileBoxType() {
  Next();
  FileBoxKind kind;
  switch (tok_) {
    case TOK_LONG: kind = kFileBoxLong; break;
    case TOK_TMLONG: kind = kFileBoxTmlong; break;
    case TOK_TMSHORT: kind = kFileBoxTmshort; break;
    default: return SyntaxError();
  }
  Next();
  if (int r = ExpectEol()) return r;
  return Result(HandleFileBoxType(kind));
}

int Parser::KillRoutedMessage() {
  Next();
  KillRoutedMode mode;
  switch (tok_) {
    case TOK_ALWAYS: mode = kKillAlways; break;
    case TOK_NEVER: mode = kKillNever; break;
    case TOK_FLAG: mode = kKillFlag; break;
    default: return SyntaxError();
  }
  Next();
  if (int r = ExpectEol()) return r;
  return Result(HandleKillRoutedMessage(mode));
}

int Parser::Password() {
  Next();
  if (!Is(TOK_STRING)) return SyntaxError();
  std::string password = lex_->StringValue();
  if (password.size() > 8)
    return Error("Password too long. Max password length is a 8 characters.");
  Next();
  FtnAddress a;
  if (int r = ReadAddress(&a)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandlePassword(a, password.c_str()));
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
  if (treatment == kBadMove) {
    if (int r = TakeString(&name)) return r;
  }
  if (int r = ExpectEol()) return r;
  const char* arg = treatment == kBadMove ? name.c_str() : nullptr;
  return Result(packets ? HandleBadPackets(treatment, arg)
                        : HandleBadMessages(treatment, arg));
}

// ScanDir: string { option } [ Flag string ]
// ScanDir: ( @BeforeRoute | @AfterRoute ) [ Flag string ]
// The block joins the list only when its whole header was accepted; until
// then nothing else can see it.
int Parser::ScanDirHeader() {
  auto block = std::make_unique<ScanDir>();
  SpecialBlock special = SpecialBlock::kNone;
  Next();
  if (Is(TOK_BEFOREROUTE) || Is(TOK_AFTERROUTE)) {
    special = Is(TOK_BEFOREROUTE) ? SpecialBlock::kBeforeRoute
                                  : SpecialBlock::kAfterRoute;
    Next();
  } else {
    if (!Is(TOK_STRING)) return SyntaxError();
    std::string base = lex_->StringValue();
    if (HandleScanDirBase(block.get(), base.c_str())) return 1;
    Next();
    TimeSlotBuilder schedule(&block->Times, platform::Now());
    for (bool more = true; more;) {
      switch (tok_) {
        case TOK_RENUMBER:
          if (block->Renumber) return Error("Renumber for this base already set.");
          block->Renumber = 1;
          Next();
          break;
        case TOK_UNPACK:
          if (block->Unpack) return Error("Unpack for this base already set.");
          if (OutboundDir.empty()) return Error("Outbound directory not specified.");
          block->Unpack = 1;
          Next();
          break;
        case TOK_FRESH:
          if (block->Fresh) return Error("Fresh scripts for this base already set.");
          block->Fresh = 1;
          Next();
          break;
        case TOK_SCRIPTBEFORE:
        case TOK_SCRIPTAFTER: {
          bool before = Is(TOK_SCRIPTBEFORE);
          Next();
          if (!Is(TOK_STRING)) return SyntaxError();
          std::string function = lex_->StringValue();
          if (!ScriptHasFunction(function.c_str()))
            return Error("Script function not found.");
          (before ? block->ScriptBefore : block->ScriptAfter) = function;
          Next();
          break;
        }
        case TOK_DAILY:
        case TOK_WEEKLY:
          if (int r = Schedule(&schedule, true)) return r;
          break;
        default:
          more = false;
          break;
      }
    }
  }
  if (Is(TOK_FLAG)) {
    Next();
    if (int r = TakeString(&block->FlagFile)) return r;
  }
  if (int r = ExpectEol()) return r;
  AddScanDir(block.release(), special);
  return 0;
}

// Daily { hh:mm | hh:mm - hh:mm | (p|P) . hh:mm }
// Weekly { d | d - d }
int Parser::Schedule(TimeSlotBuilder* builder, bool forBlock) {
  if (Is(TOK_DAILY)) {
    Next();
    builder->StartDaily();
    for (;;) {
      int32_t from, to;
      if (Is(TOK_NUMBER)) {
        if (int r = ReadTime(&from)) return r;
        if (Is('-')) {
          Next();
          if (int r = ReadTime(&to)) return r;
          builder->AddRange(from, to);
        } else {
          builder->AddTime(from);
        }
      } else if (Is('p') || Is('P')) {
        Next();
        if (!Is('.')) return SyntaxError();
        Next();
        if (int r = ReadTime(&from)) return r;
        if (from == 0)
          return Error("Time of pereodical event should be between 00:01 and 23:59");
        builder->AddPeriod(from);
      } else {
        break;
      }
    }
  } else {
    Next();
    builder->StartWeekly();
    while (Is(TOK_NUMBER)) {
      int from, to;
      if (int r = ReadDay(&from)) return r;
      if (Is('-')) {
        Next();
        if (int r = ReadDay(&to)) return r;
        builder->AddDayRange(from, to);
      } else {
        builder->AddDay(from);
      }
    }
  }
  builder->Finish();
  if (forBlock && TimeStampFileName.empty())
    return Error("You can't set scanning time without Timestamp File.");
  return 0;
}

int Parser::ReadTime(int32_t* seconds) {
  if (!Is(TOK_NUMBER)) return SyntaxError();
  int32_t hours = lex_->NumberValue();
  Next();
  if (!Is(':')) return SyntaxError();
  Next();
  if (!Is(TOK_NUMBER)) return SyntaxError();
  int32_t minutes = lex_->NumberValue();
  if (hours > 23) return Error("Hour should be between 00 and 23");
  if (minutes > 59) return Error("Minutes should be between 00 and 59");
  *seconds = (hours * 60 + minutes) * 60;
  Next();
  return 0;
}

int Parser::ReadDay(int* day) {
  if (!Is(TOK_NUMBER)) return SyntaxError();
  if (lex_->NumberValue() > 6) return Error("Day of week should be between 0 and 6");
  *day = lex_->NumberValue();
  Next();
  return 0;
}

// There is no script system, so every script mask is refused; the block
// test comes first, as for every mask statement.
int Parser::ScriptMask() {
  CrashCheckpoint = 23700;
  if (!CurrentScanDir) return Error("'ScriptMask:' without 'ScanDir:'");
  Next();
  if (!Is(TOK_STRING)) return SyntaxError();
  if (!ScriptHasFunction(lex_->StringValue().c_str()))
    return Error("Subroutine not found in scripts.");
  Next();
  return ExpectEol();
}

int Parser::NotAvailable() {
  return Error(TokenName(tok_) + " is not available yet.");
}

}  // namespace

int ParseConfig(Lexer* lexer) { return Parser(lexer).Run(); }
