// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/body_mask.h"

#include "core/log.h"
#include "match/mask_limit.h"
#include "message/message.h"

void BodyMask::Print() const {
  TheLog << KindPrefix() << "BodyMask: \"" << text.text() << "\" ";
  PrintLimit(lines);
  TheLog << " ";
  PrintLimit(bytes);
}

bool BodyMask::Compare(Message* message, const MatchContext&) {
  const Message& m = *message;
  if (TheLog.Shows(105)) {
    TheLog.SetMsgLevel(105) << "Compare message with mask '";
    Print();
    TheLog << "'\n";
  }
  // A message without text has no body to match: only "*" takes it.
  if (!TextMatch(m.empty() ? nullptr : m.body.c_str(), text)) return false;
  if (!LimitAllows(lines, m.LineCount())) return false;
  if (!LimitAllows(bytes, m.BodyLength())) return false;
  TheLog.SetMsgLevel(105) << "Message is equal to mask.\n";
  return true;
}
