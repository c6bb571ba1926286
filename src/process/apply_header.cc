// Molvex: netmail tracker and router for FidoNet-technology networks.
// Everything new is worked out from the source before the destination is
// touched, because for Rewrite both are the same message.
#include "process/apply_header.h"

#include <cstring>
#include <string>

#include "core/log.h"
#include "core/own_addresses.h"
#include "match/mask.h"
#include "message/message.h"
#include "process/template.h"

namespace {

// The attribute letters a template may set or clear, with their flags.
struct LetterFlag {
  char letter;
  uint32_t flag;
};
// One letter per attribute flag: the assertion below fails the build when the table and
// kAttributeCount disagree in size.
constexpr LetterFlag kTemplateLetters[] = {
    {'p', Message::kPvt}, {'c', Message::kCra},  {'r', Message::kRcv},
    {'s', Message::kSnt}, {'a', Message::kAtt},  {'i', Message::kTrn},
    {'o', Message::kOrp}, {'k', Message::kKS},   {'l', Message::kLoc},
    {'h', Message::kHld}, {'f', Message::kFRQ},  {'q', Message::kRRQ},
    {'y', Message::kIRR}, {'b', Message::kARQ},  {'u', Message::kFURQ},
    {'d', Message::kDir}, {'m', Message::kImm},  {'n', Message::kCfm},
    {'t', Message::kTFS}, {'j', Message::kKFS},  {'v', Message::kScn},
    {'L', Message::kLok}, {'S', Message::kAS},
};
static_assert(std::size(kTemplateLetters) == kAttributeCount);

// AF_ANY parts are filled in from `same`. For example, a template with zone 2, net 5020, and node
// and point marked AF_ANY, applied to same 1:100/10.1, gives 2:5020/10.1. The whole-address
// markers are read from the template's zone only and replace that result. AF_TO is tested first,
// so it wins over AF_FROM. `ourFor` is the other side's address.
FtnAddress NewAddress(const FtnAddress& tmpl, const FtnAddress& same,
                      const Message& s, const FtnAddress& ourFor,
                      const OwnAddresses* own) {
  FtnAddress a = tmpl;
  if (a.zone & AF_ANY) a.zone = same.zone;
  if (a.net & AF_ANY) a.net = same.net;
  if (a.node & AF_ANY) a.node = same.node;
  if (a.point & AF_ANY) a.point = same.point;
  if (tmpl.zone & AF_TO) return s.toAddr;
  if (tmpl.zone & AF_FROM) return s.fromAddr;
  if (tmpl.zone & AF_OURS) return own ? own->OurAkaFor(ourFor) : FtnAddress();
  return a;
}

}  // namespace

void ApplyHeader(Message* source, Message* destination, const Mask& header,
                 const RunContext& ctx) {
  Message& s = *source;
  Message& d = *destination;
  const std::string& fromTmpl = header.fromName.text();
  const std::string& toTmpl = header.toName.text();
  // Both names go into locals before either is set. For Rewrite d is s, so setting the sender
  // first would change the s.fromName that a "$" recipient reads.
  std::string fromName = fromTmpl == "*" || fromTmpl == "$" ? s.fromName
                         : fromTmpl == "%"                  ? s.toName
                                                            : fromTmpl;
  std::string toName = toTmpl == "*" || toTmpl == "%" ? s.toName
                       : toTmpl == "$"                ? s.fromName
                                                      : toTmpl;
  d.SetFromName(fromName);
  d.SetToName(toName);
  // For Rewrite the subject is already the source's.
  if (&d != &s) memcpy(d.subject, s.subject, sizeof d.subject);

  // Both addresses are computed before either is stored, because NewAddress reads s.fromAddr and
  // s.toAddr, which are d's own fields for Rewrite. The sender's "@" is our address towards the
  // source's recipient; the recipient's is our address towards the source's sender.
  FtnAddress from = NewAddress(header.fromAddr, s.fromAddr, s, s.toAddr, ctx.own);
  FtnAddress to = NewAddress(header.toAddr, s.toAddr, s, s.fromAddr, ctx.own);
  // The comparison is against the source's sender before d.fromAddr is overwritten.
  if (NotEquals(from, s.fromAddr)) d.Set(Message::kRenewMsgId);
  d.fromAddr = from;
  d.toAddr = to;

  const bool rewrite = &d == &s;
  for (const LetterFlag& l : kTemplateLetters) {
    MaskCondition c = header.Condition(l.letter);
    // A letter with neither condition is cleared on a new message but kept on Rewrite. For
    // example, 'p' unmarked leaves a rewritten private message private.
    if (c == kMustSet)
      d.Set(l.flag);
    else if (c == kMustClear || !rewrite)
      d.Set(l.flag, false);
  }

  // Expansion reads d after its names and addresses are set, so "@" variables see the new header.
  if (!header.subject.MatchesAll())
    d.SetSubject(ExpandText(header.subject.text().c_str(), &d, ctx));

  // For Rewrite both dumps show the same message.
  if (TheLog.Shows(105)) {
    TheLog.SetMsgLevel(105)
        << "----------------------- Destin message -----------------\n";
    d.Dump();
    TheLog.SetMsgLevel(105)
        << "----------------------- Source message -----------------\n";
    s.Dump();
  }
}
