// Molvex: netmail tracker and router for FidoNet-technology networks.
// The actions whose work lies outside message bases (flag files, template
// output to files, notes, external programs, attached files) and NewMsg,
// which builds a new message from a template.
#ifndef MOLVEX_PROCESS_FILE_ACTIONS_H_
#define MOLVEX_PROCESS_FILE_ACTIONS_H_

#include "process/action.h"

class MsgBase;
struct Message;

/// Carries out a Flag, DelFile, WriteFile, AppendToFile, AddNote, Call,
/// DeleteAttach, ChangePath, MoveAttach, CopyAttach or NewMsg action on
/// `message`, the current message of `scanned`. Answers as Action::Execute
/// does; true for any other kind.
bool ExecuteFileAction(Action* action, MsgBase* scanned, Message* message);

/// Whether ExecuteFileAction carries the kind out.
bool IsFileAction(ActionKind kind);

#endif  // MOLVEX_PROCESS_FILE_ACTIONS_H_
