// Molvex: netmail tracker and router for FidoNet-technology networks.
// Action: one `Action:` line of a scan block, carried out on a message that
// matched the masks of its group.
#ifndef MOLVEX_PROCESS_ACTION_H_
#define MOLVEX_PROCESS_ACTION_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ftn_address.h"
#include "core/list.h"
#include "match/mask.h"
#include "process/template.h"
#include "process/time_slot.h"

class MsgBase;
struct ScanDir;
struct Message;

enum ActionKind : int32_t {
  kActionNone = 0,
  kActionMove = 1,
  kActionCopy = 2,
  kActionDelete = 3,
  kActionRewrite = 4,
  kActionNewMsg = 5,
  kActionIgnore = 6,
  kActionDisplay = 7,
  kActionRoute = 8,
  kActionFlag = 9,
  kActionWriteFile = 10,
  kActionCall = 11,
  kActionDeleteAttach = 12,
  kActionChangePath = 13,
  kActionMoveAttach = 14,
  kActionSplit = 15,
  kActionAppendToFile = 16,
  kActionAddNote = 17,
  kActionDelFile = 18,
  kActionPoll = 19,
  kActionCopyAttach = 20,
  kActionRecode = 21,
  kActionScript = 22,
};

/// Whether Execute carries the kind out. The configuration reads every
/// kind with all its checks but refuses, by name, those that are not.
bool ActionKindAvailable(ActionKind kind);

class Action {
 public:
  Action();
  virtual ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  /// Carries the action out on `message`, the current message of `base`
  /// (the base being scanned). False only where a base or file operation
  /// failed in a way that must stop the whole run; what concerns only this
  /// message answers true. A kind without a body here does nothing (true).
  virtual bool Execute(MsgBase* base, Message* message);
  /// The action's part of the block listing (level 105, only when LogLevel:
  /// is above 4).
  virtual void Print() const;

  /// The bracketed time condition; empty = always.
  List<TimeSlot> times;
  /// Route and Poll: where to.
  FtnAddress address;
  ActionKind kind = kActionNone;
  /// Display: the text; Call: the command line; Script: the function name.
  std::string text;
  /// Recode: the byte table.
  std::array<unsigned char, 256> table{};
  /// Route and Poll: 0 Direct, 1 Crash, 2 Hold, 3 Normal.
  int32_t flavour = 0;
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
  ScanDir* scanDir = nullptr;
  ScanDir* beforeRoute = nullptr;
  ScanDir* afterRoute = nullptr;

 private:
  // One per kind; each answers as Execute does. `scanned` is the base being
  // scanned, `base` (the member) the target.
  bool Move(MsgBase* scanned, Message* message, bool keepOriginal);
  bool Delete(MsgBase* scanned);
  bool Rewrite(MsgBase* scanned, Message* message);
  bool Ignore(MsgBase* scanned);
  bool Display(Message* message);
  bool Split(MsgBase* scanned, Message* message);
  bool Recode(MsgBase* scanned, Message* message);
  bool Script();
};

#endif  // MOLVEX_PROCESS_ACTION_H_
