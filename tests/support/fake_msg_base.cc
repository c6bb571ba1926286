// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/fake_msg_base.h"

#include "message/message.h"
#include "message/message_text.h"

// Copies the header fields and body, plus the text that WriteText renders with the base's options,
// so tests can check both the fields and the stored form.
StoredMessage Snapshot(Message& message, const MessageOptions& options) {
  StoredMessage s;
  s.fromName = message.fromName;
  s.toName = message.toName;
  s.subject = message.subject;
  s.fromAddr = message.fromAddr;
  s.toAddr = message.toAddr;
  s.flags = message.flags;
  s.body = message.body;
  WriteText(message, options, &s.text);
  return s;
}

bool FakeMsgBase::RewriteMsg(Message* message) {
  // write_error_ is set on every call, so a success clears an earlier failure's errno.
  write_error_ = failRewrite ? failErrno : 0;
  if (failRewrite) return false;
  rewritten.push_back(Snapshot(*message, options));
  return true;
}

bool FakeMsgBase::DeleteMsg() {
  write_error_ = failDelete ? failErrno : 0;
  if (failDelete) return false;
  ++deletes;
  return true;
}

bool FakeMsgBase::WriteNewMsg(Message* message) {
  write_error_ = 0;
  // A negative failWriteAfter never fails. With 2, the first two writes are kept and the third
  // fails; failed writes are not recorded, so every later write fails too.
  if (failWriteAfter >= 0 && static_cast<int>(written.size()) >= failWriteAfter) {
    write_error_ = failErrno;
    return false;
  }
  written.push_back(Snapshot(*message, options));
  return true;
}
