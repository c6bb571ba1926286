// Molvex: netmail tracker and router for FidoNet-technology networks.
// The `Action:` statement: the table of actions a line may name, and one
// reader per form of the rest of the line. Actions whose modules are not
// built yet are read with all their checks and then refused by name.
#include <memory>
#include <string>

#include "bases/base_factory.h"
#include "bases/msg_base.h"
#include "config/lexer.h"
#include "config/parser.h"
#include "config/recode_table.h"
#include "config/run_config.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/ftn_address.h"
#include "outbound/route_actions.h"
#include "platform/clock.h"
#include "process/action.h"
#include "process/file_actions.h"
#include "process/mask_group.h"
#include "process/scan_dir.h"
#include "process/script.h"
#include "process/template.h"
#include "process/time_slot.h"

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
int Parser::ReadFlavour(Flavour* flavour) {
  switch (tok_) {
    case TOK_DIRECT: *flavour = Flavour::kDirect; break;
    case TOK_CRASH: *flavour = Flavour::kCrash; break;
    case TOK_HOLD: *flavour = Flavour::kHold; break;
    case TOK_NORMAL: *flavour = Flavour::kNormal; break;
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
  std::string error = ReadRecodeTable(*config().fs, arg.c_str(), &a->table);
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
  if (!block || block->groups.empty()) return Error("Action without Mask.");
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
  block->groups.back().actions.push_back(std::move(action));
  return 0;
}
