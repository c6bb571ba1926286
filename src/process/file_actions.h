// Molvex: netmail tracker and router for FidoNet-technology networks.
// The actions whose work lies outside message bases (flag files, template
// output to files, notes, external programs, attached files) and NewMsg,
// which builds a new message from a template.
#ifndef MOLVEX_PROCESS_FILE_ACTIONS_H_
#define MOLVEX_PROCESS_FILE_ACTIONS_H_

#include "process/action.h"

extern const ActionKind kFlagAction;
extern const ActionKind kDelFileAction;
extern const ActionKind kWriteFileAction;
extern const ActionKind kAppendToFileAction;
extern const ActionKind kAddNoteAction;
extern const ActionKind kCallAction;
extern const ActionKind kDeleteAttachAction;
extern const ActionKind kChangePathAction;
extern const ActionKind kMoveAttachAction;
extern const ActionKind kCopyAttachAction;
extern const ActionKind kNewMsgAction;

#endif  // MOLVEX_PROCESS_FILE_ACTIONS_H_
