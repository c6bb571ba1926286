// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test masks and actions for the scan machinery: each answers as told and
// writes its name into a journal when it is asked or carried out.
#ifndef MOLVEX_TESTS_SUPPORT_RECORDING_H_
#define MOLVEX_TESTS_SUPPORT_RECORDING_H_

#include <string>
#include <vector>

#include "core/log.h"
#include "match/mask_base.h"
#include "message/message.h"
#include "process/action.h"

/// What the masks and actions did, in order.
using Journal = std::vector<std::string>;

class RecordingMask : public MaskBase {
 public:
  /// `answer` is what Compare says; with `subject` set, the answer holds
  /// only for messages with that subject (and the opposite otherwise).
  RecordingMask(Journal* journal, std::string name, int32_t maskKind, bool answer,
                std::string subject = "")
      : journal_(journal), name_(std::move(name)), answer_(answer),
        subject_(std::move(subject)) {
    kind = maskKind;
  }
  void Print() const override { TheLog << "Mask: " << name_; }
  bool Compare(Message* message, const MatchContext&) override {
    journal_->push_back(name_);
    if (!subject_.empty()) return (subject_ == message->subject) == answer_;
    return answer_;
  }
  const char* Name() const override { return "Mask"; }

 private:
  Journal* journal_;
  std::string name_;
  bool answer_;
  std::string subject_;
};

class RecordingAction : public Action {
 public:
  RecordingAction(Journal* journal, std::string name, bool result = true)
      : journal_(journal), name_(std::move(name)), result_(result) {}
  bool Execute(RunContext&, MsgBase*, Message* message) override {
    journal_->push_back(name_ + ":" + message->subject);
    return result_;
  }
  void Print(uint32_t level) const override {
    TheLog.SetMsgLevel(level) << "Action: " << name_ << "\n";
  }

 private:
  Journal* journal_;
  std::string name_;
  bool result_;
};

#endif  // MOLVEX_TESTS_SUPPORT_RECORDING_H_
