// Molvex: netmail tracker and router for FidoNet-technology networks.
// Action: one `Action:` line of a scan block, carried out on a message that
// matched the masks of its group. What an action does is its kind: a name
// and a run function; the configuration's table of actions pairs each kind
// with the way its line is read.
#ifndef MOLVEX_PROCESS_ACTION_H_
#define MOLVEX_PROCESS_ACTION_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/flavour.h"
#include "core/ftn_address.h"
#include "match/block_limits.h"
#include "match/mask.h"
#include "process/run_context.h"
#include "process/template.h"
#include "process/time_slot.h"

class Action;
class MsgBase;
struct Message;
struct ScanDir;

/// One kind of action.
struct ActionKind {
  /// As the configuration spells it ("Move", "NewMsg", ...).
  const char* name;
  /// Carries the action out on `message`, the current message of
  /// `scanned` (the base being scanned). False only where a base or file
  /// operation failed in a way that must stop the whole run; what concerns
  /// only this message answers true.
  bool (*run)(Action& action, RunContext& ctx, MsgBase* scanned, Message* message);
  /// What the block listing calls it.
  const char* listed;
};

class Action {
 public:
  Action();
  virtual ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  /// Runs the kind; a kind-less action does nothing (true).
  virtual bool Execute(RunContext& ctx, MsgBase* scanned, Message* message);
  /// The action's part of the block listing (level 105, the detail of
  /// LogLevel: 5; `--check` lists at the default level).
  virtual void Print(uint32_t level = 105) const;

  const ActionKind* kind = nullptr;
  /// The bracketed time condition; empty = always.
  std::vector<TimeSlot> times;
  /// Route and Poll: where to.
  FtnAddress address;
  /// Display: the text; Call: the command line; Script: the function name.
  std::string text;
  /// Recode: the byte table.
  std::array<unsigned char, 256> table{};
  /// Route and Poll: 0 Direct, 1 Crash, 2 Hold, 3 Normal.
  Flavour flavour = Flavour::kDirect;
  /// File or directory argument.
  std::string path;
  /// Template of WriteFile, AppendToFile, AddNote, NewMsg and the
  /// three-argument Call, loaded while the configuration is read.
  std::unique_ptr<Template> tmpl;
  /// Target base of Move, Copy, NewMsg, opened while the configuration is
  /// read.
  std::unique_ptr<MsgBase> base;
  /// Header template of Rewrite and NewMsg (never in a mask group).
  std::unique_ptr<Mask> header;
  /// Split: lines per part.
  int32_t lines = 0;
  /// The MaxAge:, MaxAttachSize:, LoopStr: and FileInbound: of the block
  /// the action belongs to (null: the global ones).
  const BlockLimits* limits = nullptr;
  /// The `@BeforeRoute` and `@AfterRoute` blocks declared before the
  /// action (Route runs the message through them).
  ScanDir* beforeRoute = nullptr;
  ScanDir* afterRoute = nullptr;
};

// The kinds that work on messages and message bases.
extern const ActionKind kMoveAction;
extern const ActionKind kCopyAction;
extern const ActionKind kDeleteAction;
extern const ActionKind kRewriteAction;
extern const ActionKind kIgnoreAction;
extern const ActionKind kDisplayAction;
extern const ActionKind kSplitAction;
extern const ActionKind kRecodeAction;
extern const ActionKind kScriptAction;

#endif  // MOLVEX_PROCESS_ACTION_H_
