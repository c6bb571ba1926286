// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "match/kludge_mask.h"

#include "core/log.h"
#include "match/mask_limit.h"
#include "message/message.h"

uint32_t CountKludges(const Message& message, const TextPattern& name,
                      const TextPattern& value) {
  uint32_t n = 0;
  // Each control line that is not cleared counts once when both its name and its value match, so
  // two identical lines count as two.
  for (const Kludge& k : message.kludges) {
    if (k.Cleared()) continue;
    if (TextMatch(k.NameText(), name) && TextMatch(k.ValueText(), value)) ++n;
  }
  return n;
}

void KludgeMask::Print() const {
  TheLog << KindPrefix() << "KludgeMask: \"" << name.text() << "\" \""
         << value.text() << "\" ";
  PrintLimit(count);
}

bool KludgeMask::Compare(Message* message, const MatchContext&) {
  if (TheLog.Shows(105)) {
    TheLog.SetMsgLevel(105) << "Compare message with mask '";
    Print();
    TheLog << "'\n";
  }
  uint32_t n = CountKludges(*message, name, value);
  // No matching line refuses the message before the limit is asked, so even "*" or "!3" needs at
  // least one match here.
  if (n == 0) return false;
  TheLog.SetMsgLevel(105) << "Matches " << n << " times.\n";
  // With count 2 and one matching line, 1 >= 2 fails and the mask refuses.
  if (!LimitAllows(count, n)) return false;
  TheLog.SetMsgLevel(105) << "Message is equal to mask.\n";
  return true;
}
