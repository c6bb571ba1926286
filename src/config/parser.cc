// Molvex: netmail tracker and router for FidoNet-technology networks.
// A statement is read up to its line end before its handler runs, so a
// handler's error report shows the caret at the end of the line; the few
// checks that the grammar makes inside a statement (a password's length, a
// block header's options and schedules) report where they stand.
#include "config/parser.h"

#include <memory>
#include <string>

#include "bases/bad_message.h"
#include "bases/base_factory.h"
#include "bases/msg_base.h"
#include "config/lexer.h"
#include "config/recode_table.h"
#include "config/run_config.h"
#include "config/setting_statements.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/ftn_address.h"
#include "match/body_mask.h"
#include "match/kludge_mask.h"
#include "match/mask.h"
#include "match/mask_limit.h"
#include "nodelist/nodelists.h"
#include "outbound/route_actions.h"
#include "platform/clock.h"
#include "process/action.h"
#include "process/file_actions.h"
#include "process/mask_group.h"
#include "process/scan_dir.h"
#include "process/script.h"
#include "process/template.h"
#include "process/time_slot.h"

namespace {

/// Which special block a header declares.
enum class SpecialBlock { kNone, kBeforeRoute, kAfterRoute };

class Parser;

/// One kind of action as a line names it: the keyword, the kind (null while
/// it is not available: the line is read with all its checks and then
/// refused by name), and how the rest of the line is read.
struct ActionSyntax {
  int token;
  const ActionKind* kind;
  int (Parser::*parse)(Action* action, int word);
};

class Parser {
 public:
  Parser(Lexer* lexer, ParseHost* host) : lex_(lexer), host_(host) {}

  int Run();

 private:
  /// The row of the action table for a keyword; null for other tokens.
  static const ActionSyntax* FindActionSyntax(int token);

  void Next() { tok_ = lex_->Lex(); }
  bool Is(int token) const { return tok_ == token; }
  int SyntaxError();
  /// Reports `message` at the current position; always 1.
  int Error(const std::string& message);
  /// 0 for success, 1 for a handler's failure (reported here unless the
  /// handler logged its reason already).
  int Result(const Status& s);
  RunConfig& config() { return host_->config(); }
  Settings& settings() { return host_->config().settings; }
  StatementTarget Target() { return {&host_->config(), host_->block()}; }
  int ExpectEol() { return Is(TOK_EOL) ? 0 : SyntaxError(); }
  /// Takes a string token into *out and moves on.
  int TakeString(std::string* out);
  /// Takes a string token into *out without moving on, so that a check of
  /// the value reports right after it.
  int PeekString(std::string* out);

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
  int HeaderMask(int32_t kind);
  int BodyMask(int32_t kind);
  int KludgeMask(int32_t kind);
  int ActionStatement();
  // The rest of an action's line, one reader per form.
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

  int ReadAddress(FtnAddress* address);
  int ReadPart(int32_t* part, bool point);

  // Pieces of masks. `tmpl`: the header template of Rewrite and NewMsg
  // rather than a mask that matches.
  int ReadHeader(Mask* mask, bool tmpl);
  int ReadName(TextPattern* out);
  int ReadText(TextPattern* out);
  int ReadLimit(int32_t* out);
  int ReadFlags(Mask* mask, bool tmpl);
  int CheckMaskAddress(const FtnAddress& a, bool tmpl, bool recipient);
  // Pieces of actions.
  int TargetBase(const std::string& name, std::unique_ptr<MsgBase>* out);
  int LoadTemplate(Action* action, const std::string& file);
  int ReadFlavour(int32_t* flavour);

  Lexer* lex_;
  ParseHost* host_;
  int tok_ = TOK_EOL;
};

int Parser::SyntaxError() {
  if (Is(TOK_FATAL)) return kConfigFatal;
  host_->Report("parse error");
  return 1;
}

int Parser::Error(const std::string& message) {
  host_->Report(message);
  return 1;
}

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

int Parser::PeekString(std::string* out) {
  if (!Is(TOK_STRING)) return SyntaxError();
  *out = lex_->StringValue();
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
  return Result(HandleAddress(a, Target()));
}

int Parser::Aka() {
  Next();
  FtnAddress aka, mask;
  if (int r = ReadAddress(&aka)) return r;
  if (int r = ReadAddress(&mask)) return r;
  if (int r = ExpectEol()) return r;
  return Result(HandleAka(aka, mask, Target()));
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
  return Result(HandleNodelist(name.c_str(), zone, Target()));
}

int Parser::Semaphore() {
  Next();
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
  FileBoxKind kind;
  switch (tok_) {
    case TOK_LONG: kind = kFileBoxLong; break;
    case TOK_TMLONG: kind = kFileBoxTmlong; break;
    case TOK_TMSHORT: kind = kFileBoxTmshort; break;
    default: return SyntaxError();
  }
  Next();
  if (int r = ExpectEol()) return r;
  return Result(HandleFileBoxType(kind, Target()));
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
  return Result(HandleKillRoutedMessage(mode, Target()));
}

int Parser::Password() {
  Next();
  // Whatever goes wrong in the statement, its report never shows the
  // password.
  if (Is(TOK_STRING) || Is(TOK_BAD)) lex_->HideLastString();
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
  if (treatment == kBadMove) {
    if (int r = TakeString(&name)) return r;
  }
  if (int r = ExpectEol()) return r;
  const char* arg = treatment == kBadMove ? name.c_str() : nullptr;
  return Result(packets ? HandleBadPackets(treatment, arg, Target())
                        : HandleBadMessages(treatment, arg, Target()));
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
    std::unique_ptr<MsgBase> base;
    if (int r = Result(OpenBase(lex_->StringValue(), BaseUse::kScan,
                                config().BaseOptionsNow(), &base)))
      return r;
    block->SetBase(std::move(base));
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
          if (settings().outbound.empty())
            return Error("Outbound directory not specified.");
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
  ScanDir* b = config().blocks.Append(block.release());
  host_->block() = b;
  if (special == SpecialBlock::kBeforeRoute) config().beforeRoute = b;
  if (special == SpecialBlock::kAfterRoute) config().afterRoute = b;
  return 0;
}

// Daily { hh:mm | hh:mm - hh:mm | (p|P) . hh:mm }
// Weekly { d | d - d }
int Parser::Schedule(TimeSlotBuilder* builder, bool forBlock) {
  if (Is(TOK_DAILY)) {
    Next();
    builder->StartDaily();
    for (;;) {
      int32_t from = 0, to = 0;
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
      int from = 0, to = 0;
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
  if (forBlock && settings().timeStampFile.empty())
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
  if (!host_->block()) return Error("'ScriptMask:' without 'ScanDir:'");
  Next();
  if (!Is(TOK_STRING)) return SyntaxError();
  if (!ScriptHasFunction(lex_->StringValue().c_str()))
    return Error("Subroutine not found in scripts.");
  Next();
  return ExpectEol();
}

// ---------------------------------------------------------------- masks

// Attribute letters of the form that matches only; a header template
// refuses them.
bool MatchOnlyLetter(char c) {
  return c == 'A' || c == 'e' || c == 'E' || c == 'g' || c == 'x';
}

// Keeps the lexer from recognising keywords while a mask's flags are read,
// and lets it recognise them again on every way out.
class KeywordsOff {
 public:
  explicit KeywordsOff(Lexer* lexer) : lexer_(lexer) { lexer_->SetKeywordsOff(true); }
  ~KeywordsOff() { lexer_->SetKeywordsOff(false); }
  KeywordsOff(const KeywordsOff&) = delete;
  KeywordsOff& operator=(const KeywordsOff&) = delete;

 private:
  Lexer* lexer_;
};

// The group a new mask joins: the open one while masks follow masks, a new
// one after an action or at the start of the block.
MaskGroup* GroupForMask(ScanDir* block) {
  MaskGroup* g = block->groups.last ? block->groups.last->item : nullptr;
  if (!g || !g->actions.Empty()) g = block->groups.Append(new MaskGroup);
  return g;
}

void JoinGroup(ScanDir* block, std::unique_ptr<MaskBase> mask, int32_t kind) {
  mask->kind = kind;
  GroupForMask(block)->masks.Append(mask.release());
}

// name := string | "$" | "*" | "%"
int Parser::ReadName(TextPattern* out) {
  if (Is(TOK_STRING)) {
    *out = TextPattern(lex_->StringValue());
  } else if (Is('$') || Is('*') || Is('%')) {
    *out = TextPattern(std::string(1, static_cast<char>(tok_)));
  } else {
    return SyntaxError();
  }
  Next();
  return 0;
}

// text := string | "*"
int Parser::ReadText(TextPattern* out) {
  if (Is(TOK_STRING)) {
    *out = TextPattern(lex_->StringValue());
  } else if (Is('*')) {
    *out = TextPattern("*");
  } else {
    return SyntaxError();
  }
  Next();
  return 0;
}

// limit := [ "!" ] number | "*"
int Parser::ReadLimit(int32_t* out) {
  if (Is('*')) {
    *out = kLimitAny;
    Next();
    return 0;
  }
  bool below = false;
  if (Is('!')) {
    below = true;
    Next();
  }
  if (!Is(TOK_NUMBER)) return SyntaxError();
  if (lex_->NumberValue() > kLimitMax)
    return Error("Parameter shoul be less that 65535");
  *out = lex_->NumberValue() | (below ? kLimitBelow : 0);
  Next();
  return 0;
}

// A mask that matches may name marks that ask the nodelist or our own
// addresses, but not the message's own addresses ("$", "%"); a header
// template may name only numbers, "*", "$", "%" and "@".
int Parser::CheckMaskAddress(const FtnAddress& a, bool tmpl, bool recipient) {
  bool bad;
  if (tmpl) {
    constexpr int32_t kRefused = AF_NOT | AF_LISTED | AF_UNDEF | AF_BELOW |
                                 AF_DOWN | AF_PVT | AF_HUB | AF_HOLD;
    bad = ((a.zone | a.net | a.node | a.point) & kRefused) != 0;
  } else {
    constexpr int32_t kRefused = AF_UNDEF | AF_FROM | AF_TO;
    bad = ((a.zone | a.net | a.node) & kRefused) != 0 ||
          (a.point & (AF_FROM | AF_TO)) != 0;
  }
  if (bad)
    return Error(recipient ? "Invalid 'To' Address." : "Invalid 'From' Address.");
  if (!recipient || config().nodelists.Count() > 0) return 0;
  if (a.zone & (AF_LISTED | AF_HOLD | AF_HUB | AF_DOWN | AF_PVT))
    return Error("You can't use '#','H','D','U' or 'P' mask without nodelist.");
  if (a.point & AF_BELOW) return Error("You can't use '&' mask without nodelist.");
  return 0;
}

// name address name address subject flags
int Parser::ReadHeader(Mask* mask, bool tmpl) {
  if (int r = ReadName(&mask->fromName)) return r;
  if (int r = ReadAddress(&mask->fromAddr)) return r;
  if (int r = CheckMaskAddress(mask->fromAddr, tmpl, false)) return r;
  if (int r = ReadName(&mask->toName)) return r;
  if (int r = ReadAddress(&mask->toAddr)) return r;
  if (int r = CheckMaskAddress(mask->toAddr, tmpl, true)) return r;
  if (Is(TOK_STRING)) {
    mask->subject = TextPattern(lex_->StringValue());
  } else if (Is('*')) {
    mask->subject = TextPattern("*");
  } else {
    return SyntaxError();
  }
  // Flag letters are single characters that must never be taken for the
  // start of a keyword.
  KeywordsOff off(lex_);
  Next();
  return ReadFlags(mask, tmpl);
}

// flags := "*" | item { item }; item := [ "+" | "-" ] ( letter | number ).
// A sign holds for the items after it until the next sign; before the
// first sign items count as "+".
int Parser::ReadFlags(Mask* mask, bool tmpl) {
  if (Is('*')) {
    Next();
    return 0;
  }
  MaskCondition sign = kMustSet;
  bool loopSeen = false;
  int items = 0;
  for (;; ++items) {
    if (Is('+') || Is('-')) {
      sign = Is('+') ? kMustSet : kMustClear;
      Next();
      if (!Is(TOK_NUMBER) && !(tok_ > 0 && tok_ < 128 && Mask::IsLetter(static_cast<char>(tok_))))
        return SyntaxError();
    }
    if (Is(TOK_NUMBER)) {
      if (tmpl) return Error("You can use 'loop flag' flag only in 'Mask:'.");
      if (loopSeen) return Error("Only one loop count should be in mask.");
      loopSeen = true;
      mask->SetLoop(sign, static_cast<uint32_t>(lex_->NumberValue()));
    } else if (tok_ > 0 && tok_ < 128 && Mask::IsLetter(static_cast<char>(tok_))) {
      const char letter = static_cast<char>(tok_);
      if (tmpl && MatchOnlyLetter(letter))
        return Error(std::string("You can use '") + letter + "' flag only in 'Mask:'.");
      const BlockLimits& global = config().globalLimits;
      const BlockLimits& own = host_->block()->own;
      if (letter == 'A' && !global.maxAttachSize && !own.maxAttachSize)
        return Error("Not one (global or local) MaxAttachSize is not defined.");
      if (letter == 'g' && !global.maxAge && !own.maxAge)
        return Error("Not one (global or local) MaxAge is not defined.");
      mask->SetCondition(letter, sign);
    } else {
      break;
    }
    Next();
  }
  return items ? 0 : SyntaxError();
}

int Parser::HeaderMask(int32_t kind) {
  CrashCheckpoint = 23500;
  ScanDir* block = host_->block();
  if (!block) return Error("'Mask:' without 'ScanDir:'");
  auto mask = std::make_unique<Mask>();
  mask->kind = kMaskPlain;
  Next();
  if (int r = ReadHeader(mask.get(), false)) return r;
  if (int r = ExpectEol()) return r;
  JoinGroup(block, std::move(mask), kind);
  return 0;
}

// BodyMask: text limit limit
int Parser::BodyMask(int32_t kind) {
  CrashCheckpoint = 23600;
  ScanDir* block = host_->block();
  if (!block) return Error("'BodyMask:' without 'ScanDir:'");
  auto mask = std::make_unique<::BodyMask>();
  mask->kind = kMaskPlain;
  Next();
  if (int r = ReadText(&mask->text)) return r;
  if (int r = ReadLimit(&mask->lines)) return r;
  if (int r = ReadLimit(&mask->bytes)) return r;
  if (int r = ExpectEol()) return r;
  JoinGroup(block, std::move(mask), kind);
  return 0;
}

// KludgeMask: text text limit
int Parser::KludgeMask(int32_t kind) {
  CrashCheckpoint = 23650;
  ScanDir* block = host_->block();
  if (!block) return Error("'KludgeMask:' without 'ScanDir:'");
  auto mask = std::make_unique<::KludgeMask>();
  mask->kind = kMaskPlain;
  Next();
  if (int r = ReadText(&mask->name)) return r;
  if (int r = ReadText(&mask->value)) return r;
  if (int r = ReadLimit(&mask->count)) return r;
  if (int r = ExpectEol()) return r;
  JoinGroup(block, std::move(mask), kind);
  return 0;
}

// -------------------------------------------------------------- actions

// A base that receives messages.
int Parser::TargetBase(const std::string& name, std::unique_ptr<MsgBase>* out) {
  return Result(OpenBase(name, BaseUse::kStore, config().BaseOptionsNow(), out));
}

// The action's template; it uses the block's own MaxAge:, MaxAttachSize:,
// LoopStr: and FileInbound: where the block has them.
int Parser::LoadTemplate(Action* action, const std::string& file) {
  auto tmpl = std::make_unique<Template>();
  if (!tmpl->SetFile(file.c_str(), *config().fs))
    return Error("Template file is not accesible.");
  tmpl->limits = &host_->block()->limits;
  action->tmpl = std::move(tmpl);
  return 0;
}

// flavour := Hold | Crash | Direct | Normal
int Parser::ReadFlavour(int32_t* flavour) {
  switch (tok_) {
    case TOK_DIRECT: *flavour = 0; break;
    case TOK_CRASH: *flavour = 1; break;
    case TOK_HOLD: *flavour = 2; break;
    case TOK_NORMAL: *flavour = 3; break;
    default: return SyntaxError();
  }
  Next();
  return 0;
}

// Delete, Ignore, DeleteAttach
int Parser::ActionNothing(Action*, int) {
  Next();
  return 0;
}

// Move "base", Copy "base"
int Parser::ActionTarget(Action* a, int) {
  Next();
  std::string arg;
  if (int r = PeekString(&arg)) return r;
  if (int r = TargetBase(arg, &a->base)) return r;
  Next();
  return 0;
}

// Rewrite header
int Parser::ActionRewrite(Action* a, int) {
  Next();
  a->header = std::make_unique<Mask>();
  return ReadHeader(a->header.get(), true);
}

// NewMsg "template" "base" header
int Parser::ActionNewMsg(Action* a, int) {
  Next();
  std::string arg;
  if (int r = PeekString(&arg)) return r;
  if (int r = LoadTemplate(a, arg)) return r;
  Next();
  if (int r = PeekString(&arg)) return r;
  if (int r = TargetBase(arg, &a->base)) return r;
  Next();
  a->header = std::make_unique<Mask>();
  return ReadHeader(a->header.get(), true);
}

// AddNote "template"
int Parser::ActionAddNote(Action* a, int) {
  Next();
  std::string arg;
  if (int r = PeekString(&arg)) return r;
  if (int r = LoadTemplate(a, arg)) return r;
  Next();
  return 0;
}

// WriteFile "template" "file", AppendToFile "template" "file"
int Parser::ActionWriteFile(Action* a, int) {
  Next();
  std::string arg;
  if (int r = PeekString(&arg)) return r;
  if (int r = LoadTemplate(a, arg)) return r;
  Next();
  return TakeString(&a->path);
}

// Call "command" | Call "template" "file" "command"
int Parser::ActionCall(Action* a, int) {
  Next();
  std::string arg;
  if (int r = TakeString(&arg)) return r;
  if (Is(TOK_STRING)) {
    if (int r = LoadTemplate(a, arg)) return r;
    if (int r = TakeString(&a->path)) return r;
    return TakeString(&a->text);
  }
  a->text = arg;
  return 0;
}

// Display "text"
int Parser::ActionDisplay(Action* a, int) {
  Next();
  return TakeString(&a->text);
}

// Script "function"
int Parser::ActionScript(Action* a, int) {
  Next();
  if (int r = PeekString(&a->text)) return r;
  if (!ScriptHasFunction(a->text.c_str())) return Error("Script function not found.");
  Next();
  return 0;
}

// Flag "file", DelFile "file"
int Parser::ActionPath(Action* a, int) {
  Next();
  return TakeString(&a->path);
}

// Route flavour address, Poll flavour address
int Parser::ActionRouting(Action* a, int word) {
  const bool route = word == TOK_ROUTE;
  Next();
  if (int r = ReadFlavour(&a->flavour)) return r;
  if (int r = ReadAddress(&a->address)) return r;
  const FtnAddress& t = a->address;
  if (((t.zone | t.net | t.node | t.point) & (AF_MASKBITS & ~AF_TO)) != 0)
    return Error(route ? "Invalid routing address." : "Invalid poll address.");
  ScanDir* block = host_->block();
  if (route && (block == config().beforeRoute || block == config().afterRoute))
    return Error("You can not use the Action Route in 'ScanDir: @AfterRoute|@BeforeRoute'");
  // Without an outbound every run would fail at each message it routes.
  host_->NeedsOutbound();
  return 0;
}

// ChangePath "dir"
int Parser::ActionChangePath(Action* a, int) {
  Next();
  if (int r = PeekString(&a->path)) return r;
  if (a->path.size() > 72) return Error("New path too long");
  Next();
  return 0;
}

// MoveAttach "dir", CopyAttach "dir"
int Parser::ActionAttachDir(Action* a, int word) {
  Next();
  if (int r = PeekString(&a->path)) return r;
  if (!DirExists(a->path.c_str(), *config().fs)) return Error("Target directory not found.");
  if (word == TOK_MOVEATTACH && a->path.size() > 72) return Error("New path too long");
  Next();
  return 0;
}

// Split lines
int Parser::ActionSplit(Action* a, int) {
  Next();
  if (!Is(TOK_NUMBER)) return SyntaxError();
  if (lex_->NumberValue() < 1 || lex_->NumberValue() > 65535)
    return Error("Parameter 'Lines' should be positive integer between 1 and 65535");
  a->lines = lex_->NumberValue();
  Next();
  return 0;
}

// Recode "table"
int Parser::ActionRecode(Action* a, int) {
  Next();
  std::string arg;
  if (int r = PeekString(&arg)) return r;
  std::string error = ReadRecodeTable(arg.c_str(), &a->table);
  if (!error.empty()) return Error(error);
  Next();
  return 0;
}

const ActionSyntax* Parser::FindActionSyntax(int token) {
  // Every action a line may name.
  static constexpr ActionSyntax kActionSyntax[] = {
    {TOK_DELETE, &kDeleteAction, &Parser::ActionNothing},
    {TOK_IGNORE, &kIgnoreAction, &Parser::ActionNothing},
    {TOK_DELETEATTACH, &kDeleteAttachAction, &Parser::ActionNothing},
    {TOK_MOVE, &kMoveAction, &Parser::ActionTarget},
    {TOK_COPY, &kCopyAction, &Parser::ActionTarget},
    {TOK_REWRITE, &kRewriteAction, &Parser::ActionRewrite},
    {TOK_NEWMSG, &kNewMsgAction, &Parser::ActionNewMsg},
    {TOK_ADDNOTE, &kAddNoteAction, &Parser::ActionAddNote},
    {TOK_WRITEFILE, &kWriteFileAction, &Parser::ActionWriteFile},
    {TOK_APPENDTOFILE, &kAppendToFileAction, &Parser::ActionWriteFile},
    {TOK_CALL, &kCallAction, &Parser::ActionCall},
    {TOK_DISPLAY, &kDisplayAction, &Parser::ActionDisplay},
    {TOK_SCRIPT, &kScriptAction, &Parser::ActionScript},
    {TOK_FLAG, &kFlagAction, &Parser::ActionPath},
    {TOK_DELFILE, &kDelFileAction, &Parser::ActionPath},
    {TOK_ROUTE, &kRouteAction, &Parser::ActionRouting},
    {TOK_POLL, &kPollAction, &Parser::ActionRouting},
    {TOK_CHANGEPATH, &kChangePathAction, &Parser::ActionChangePath},
    {TOK_MOVEATTACH, &kMoveAttachAction, &Parser::ActionAttachDir},
    {TOK_COPYATTACH, &kCopyAttachAction, &Parser::ActionAttachDir},
    {TOK_SPLIT, &kSplitAction, &Parser::ActionSplit},
    {TOK_RECODE, &kRecodeAction, &Parser::ActionRecode},
  };
  for (const ActionSyntax& s : kActionSyntax)
    if (s.token == token) return &s;
  return nullptr;
}

// Action: action [ "[" schedule "]" ]
// Actions whose modules are not built yet are read with all their checks
// and then refused by name, so a configuration is never half obeyed.
int Parser::ActionStatement() {
  CrashCheckpoint = 23800;
  ScanDir* block = host_->block();
  if (!block || block->groups.Empty()) return Error("Action without Mask.");
  auto action = std::make_unique<Action>();
  Action* a = action.get();
  a->limits = &block->limits;
  a->beforeRoute = config().beforeRoute;
  a->afterRoute = config().afterRoute;
  Next();
  const int word = tok_;
  const ActionSyntax* syntax = FindActionSyntax(word);
  if (!syntax) return SyntaxError();
  if (int r = (this->*syntax->parse)(a, word)) return r;
  a->kind = syntax->kind;
  if (Is('[')) {
    Next();
    if (!Is(TOK_DAILY) && !Is(TOK_WEEKLY)) return SyntaxError();
    TimeSlotBuilder schedule(&a->times, platform::Now());
    if (int r = Schedule(&schedule, false)) return r;
    if (!Is(']')) return SyntaxError();
    Next();
  }
  if (int r = ExpectEol()) return r;
  if (!a->kind) return Error(TokenName(word) + " is not available yet.");
  MaskGroup* group = block->groups.last->item;
  group->actions.Append(action.release());
  return 0;
}

}  // namespace

int ParseConfig(Lexer* lexer, ParseHost* host) {
  return Parser(lexer, host).Run();
}
