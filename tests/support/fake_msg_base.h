// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: a message base in memory that records what was stored and
// fails on demand, for the actions and the configuration of target bases.
#ifndef MOLVEX_TESTS_SUPPORT_FAKE_MSG_BASE_H_
#define MOLVEX_TESTS_SUPPORT_FAKE_MSG_BASE_H_

#include <memory>
#include <string>
#include <vector>

#include "bases/msg_base.h"
#include "core/ftn_address.h"
#include "message/message_options.h"

/// A message as the fake stored it: its header fields and whole text.
struct StoredMessage {
  std::string fromName, toName, subject;
  FtnAddress fromAddr, toAddr;
  uint32_t flags = 0;
  std::string body;
  /// The stored text as a *.MSG base writes it (kludges, body, trailer).
  std::string text;
};

class FakeMsgBase : public MsgBase {
 public:
  explicit FakeMsgBase(std::string name = "fake/") : name_(std::move(name)) {}

  bool Rewind() override { return true; }
  bool Set(const char*, BaseUse use) override {
    setUse = use;
    return setOk;
  }
  bool Next() override { return false; }
  bool ReadMsg(Message*) override { return false; }
  bool RewriteMsg(Message* message) override;
  bool DeleteMsg() override;
  bool WriteNewMsg(Message* message) override;
  void Release() override {}
  std::unique_ptr<RawMessage> GetRaw() override { return nullptr; }
  bool PutRaw(const RawMessage&) override { return false; }
  std::string MsgName() override { return name_ + "1.MSG"; }
  std::string BaseName() override { return name_; }
  bool Renumber() override { return true; }
  Status CanWrite() override { return canWrite ? Status() : Status::Reported(); }
  Status CanRead() override { return Status(); }
  int Open() override {
    ++opens;
    return openResult;
  }
  bool Close() override {
    ++closes;
    return true;
  }

  // What happened.
  std::vector<StoredMessage> written;    // WriteNewMsg, in order
  std::vector<StoredMessage> rewritten;  // RewriteMsg, in order
  int deletes = 0;
  int opens = 0;
  int closes = 0;
  BaseUse setUse = BaseUse::kScan;

  // How it behaves.
  bool setOk = true;
  bool canWrite = true;
  int openResult = 1;
  /// WriteNewMsg fails once this many messages were written (-1: never).
  int failWriteAfter = -1;
  bool failDelete = false;
  bool failRewrite = false;
  /// The system error a failed write, rewrite or delete reports (0: a
  /// refusal of the base's own).
  int failErrno = 0;
  /// How stored texts are written.
  MessageOptions options;

 private:
  std::string name_;
};

StoredMessage Snapshot(Message& message, const MessageOptions& options = {});

#endif  // MOLVEX_TESTS_SUPPORT_FAKE_MSG_BASE_H_
