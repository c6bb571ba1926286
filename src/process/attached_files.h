// Molvex: netmail tracker and router for FidoNet-technology networks.
// What the attached-file actions do with the files a subject names:
// deleting, moving, copying and re-pathing them. None of these stores the
// message; the callers do.
#ifndef MOLVEX_PROCESS_ATTACHED_FILES_H_
#define MOLVEX_PROCESS_ATTACHED_FILES_H_

#include "message/attach_names.h"

struct Message;

/// Deletes the attached files; a missing one is logged and passed over.
/// False at the first file that cannot be deleted (earlier ones stay
/// deleted), and for a subject without names.
bool DeleteAttachedFiles(const Message& msg, const AttachScope& scope);
/// Rewrites the subject so that every file name stands in `dir` (an empty
/// `dir` leaves bare names); the files are not touched. False, with the
/// subject unchanged, when the new subject would not fit (72 characters or
/// more; logged) or the subject names no file.
bool ChangeAttachPath(Message& msg, const char* dir);
/// Moves the attached files into `dir` and, when every move succeeded,
/// rewrites the subject as ChangeAttachPath does. A missing file is logged
/// and passed over. False at the first failure, with the subject unchanged
/// (files moved before stay moved); nothing moves when the new subject
/// would not fit.
bool MoveAttachedFiles(Message& msg, const char* dir, const AttachScope& scope);
/// Copies the attached files into `dir`; the subject stays. A missing file
/// is logged and passed over; false at the first failure.
bool CopyAttachedFiles(const Message& msg, const char* dir, const AttachScope& scope);

#endif  // MOLVEX_PROCESS_ATTACHED_FILES_H_
