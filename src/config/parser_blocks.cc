// Molvex: netmail tracker and router for FidoNet-technology networks.
// The header of a scan block and the schedules of blocks and actions.
#include <memory>
#include <string>

#include "bases/base_factory.h"
#include "bases/msg_base.h"
#include "config/lexer.h"
#include "config/parser.h"
#include "config/run_config.h"
#include "platform/clock.h"
#include "process/scan_dir.h"
#include "process/script.h"
#include "process/time_slot.h"

namespace {

/// Which special block a header declares.
enum class SpecialBlock { kNone, kBeforeRoute, kAfterRoute };

}  // namespace

// ScanDir: string { option } [ Flag string ]
// ScanDir: ( @BeforeRoute | @AfterRoute ) [ Flag string ]
// The block joins the list only when its whole header was accepted; until
// then nothing else can see it.
int Parser::ScanDirHeader() {
  // The block is held only here until the header's end, so any error return drops it; the host's
  // current block then stays the previous one, and later masks and actions keep attaching there.
  auto block = std::make_unique<ScanDir>();
  SpecialBlock special = SpecialBlock::kNone;
  Next();
  // A special block takes no base, options or schedule; after its name only an optional Flag and
  // the end of line are read.
  if (Is(TOK_BEFOREROUTE) || Is(TOK_AFTERROUTE)) {
    special = Is(TOK_BEFOREROUTE) ? SpecialBlock::kBeforeRoute
                                  : SpecialBlock::kAfterRoute;
    Next();
  } else {
    if (!Is(TOK_STRING)) return SyntaxError();
    std::unique_ptr<MsgBase> base;
    // The base is opened before Next, so a failure to open it is reported right after its name.
    if (int r = Result(OpenBase(lex_->StringValue(), BaseUse::kScan,
                                config().BaseOptionsNow(), &base)))
      return r;
    block->SetBase(std::move(base));
    Next();
    // One builder serves every Daily and Weekly group in this header, and each group writes into
    // the block's Times.
    TimeSlotBuilder schedule(&block->Times, platform::Now());
    // Options may come in any order; the loop ends at the first token that is not an option, and
    // that token is left for Flag or the end of line.
    for (bool more = true; more;) {
      switch (tok_) {
        case TOK_RENUMBER:
          if (block->Renumber) return Error("Renumber for this base already set.");
          block->Renumber = 1;
          Next();
          break;
        case TOK_UNPACK:
          if (block->Unpack) return Error("Unpack for this base already set.");
          // Unpack needs the outbound to be set already, so Outbound: has to come earlier in the
          // configuration than a block that uses Unpack.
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
  // Only now does the block join the list and become current, so the masks and actions that follow
  // attach to it; a special block is also recorded in the configuration, where Route actions are
  // refused for it.
  ScanDir* b = config().blocks.emplace_back(std::move(block)).get();
  host_->block() = b;
  if (special == SpecialBlock::kBeforeRoute) config().beforeRoute = b;
  if (special == SpecialBlock::kAfterRoute) config().afterRoute = b;
  return 0;
}

// Daily { hh:mm | hh:mm - hh:mm | (p|P) . hh:mm }
// Weekly { d | d - d }
int Parser::Schedule(TimeSlotBuilder* builder, bool forBlock) {
  // Both callers enter here only on Daily or Weekly, so the else branch reads a Weekly list.
  if (Is(TOK_DAILY)) {
    Next();
    builder->StartDaily();
    // Items follow one another until a token that is neither a number nor p or P; that token ends
    // the list and stays for the caller.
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
        // A period must be at least one minute: p.00:15 reads as 900 seconds and is added, while
        // p.00:00 reads as 0 and is refused.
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
  // The timestamp test comes after Finish and applies only to a block's schedule, so an action's
  // schedule never needs it; for a block, Timestamp File: must already be set when its header is
  // read.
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
  // Both parts are read before either is checked, so both range errors are reported at the minutes
  // token; 12:30, for example, gives (12*60+30)*60 = 45000 seconds.
  if (hours > 23) return Error("Hour should be between 00 and 23");
  if (minutes > 59) return Error("Minutes should be between 00 and 59");
  *seconds = (hours * 60 + minutes) * 60;
  Next();
  return 0;
}

int Parser::ReadDay(int* day) {
  if (!Is(TOK_NUMBER)) return SyntaxError();
  // The check runs before Next, so the error points at the day itself.
  if (lex_->NumberValue() > 6) return Error("Day of week should be between 0 and 6");
  *day = lex_->NumberValue();
  Next();
  return 0;
}
