// Molvex: netmail tracker and router for FidoNet-technology networks.
// The mask statements of a scan block, and the header a mask and the
// header template of Rewrite and NewMsg share. Masks that follow one
// another form a group; an action closes it.
#include <memory>
#include <string>

#include "config/lexer.h"
#include "config/parser.h"
#include "config/run_config.h"
#include "core/checkpoint.h"
#include "core/ftn_address.h"
#include "match/body_mask.h"
#include "match/kludge_mask.h"
#include "match/mask.h"
#include "match/mask_limit.h"
#include "nodelist/nodelists.h"
#include "process/mask_group.h"
#include "process/scan_dir.h"
#include "process/script.h"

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

namespace {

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
  std::vector<MaskGroup>& groups = block->groups;
  if (groups.empty() || !groups.back().actions.empty()) groups.emplace_back();
  return &groups.back();
}

void JoinGroup(ScanDir* block, std::unique_ptr<MaskBase> mask, int32_t kind) {
  mask->kind = kind;
  GroupForMask(block)->masks.push_back(std::move(mask));
}

}  // namespace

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
