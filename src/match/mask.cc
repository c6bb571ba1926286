// Molvex: netmail tracker and router for FidoNet-technology networks.
// The attribute letters backed by message flags are folded into two flag
// words when the mask is built, so the scan tests them all at once; only
// the loop count, the age and the attached files cost more than that.
#include "match/mask.h"

#include <cstring>

#include "core/log.h"
#include "core/own_addresses.h"
#include "match/mask_limit.h"
#include "message/attach_names.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "message/via.h"
#include "nodelist/nodelists.h"
#include "platform/memory_file_system.h"
#include "platform/clock.h"

namespace {

// The message flag behind each letter, in listing order; 0 for the letters
// that are tested otherwise (g, x, A).
constexpr uint32_t kLetterFlags[Mask::kLetterCount] = {
    0,                      // g
    0,                      // x
    Message::kPvt,          // p
    Message::kCra,          // c
    Message::kRcv,          // r
    Message::kSnt,          // s
    Message::kAtt,          // a
    Message::kTrn,          // i
    Message::kOrp,          // o
    Message::kKS,           // k
    Message::kLoc,          // l
    Message::kHld,          // h
    Message::kFRQ,          // f
    Message::kRRQ,          // q
    Message::kIRR,          // y
    Message::kARQ,          // b
    Message::kFURQ,         // u
    Message::kDir,          // d
    Message::kImm,          // m
    Message::kEmpty,        // e
    Message::kTFS,          // t
    Message::kKFS,          // j
    Message::kCfm,          // n
    Message::kEchomail,     // E
    0,                      // A
    Message::kScn,          // v
    Message::kLok,          // L
    Message::kAS,           // S
};
static_assert(sizeof(Mask::kLetters) == Mask::kLetterCount + 1);

// The letter indexes of the letters tested otherwise.
constexpr int kAgeLetter = 0;     // g
constexpr int kExistLetter = 1;   // x
constexpr int kSizeLetter = 24;   // A

// Whole days since the message was written; 0 for no date or a future one.
int64_t AgeInDays(int64_t date) {
  int64_t now = platform::Now();
  if (date == 0 || date > now) return 0;
  return (now - date) / 86400;
}

// The marks that ask the nodelist or our own addresses (zone part).
constexpr int32_t kLookupMarks =
    AF_OURS | AF_LISTED | AF_PVT | AF_HOLD | AF_DOWN | AF_HUB;

// AddrMaskMatch with the common masks (numbers, "*", "!") decided here.
inline bool AddrPasses(const FtnAddress& mask, const FtnAddress& address,
                       const MatchContext& ctx) {
  if (!(mask.zone & kLookupMarks) && !(mask.point & AF_BELOW))
    return Equals(address, mask);
  return AddrMaskMatch(mask, address, ctx);
}

}  // namespace

bool AddrMaskMatch(const FtnAddress& mask, const FtnAddress& address,
                   const MatchContext& ctx) {
  const bool negated = mask.Negated();
  const int32_t zone = mask.zone;
  // Without a nodelist nothing is listed (the configuration refuses such
  // masks then, so this only guards a context built elsewhere).
  static platform::MemoryFileSystem kNoFiles;
  static const NodeLists kNone(kNoFiles);
  const NodeLists& lists = ctx.nodelists ? *ctx.nodelists : kNone;
  auto statusIs = [&](uint32_t kind) {
    return nodelist::KindOf(lists.Status(address)) == kind;
  };
  bool found;
  if (zone & AF_OURS) {
    found = ctx.own && ctx.own->IsOurAddress(address);
  } else if (mask.point & AF_BELOW) {
    found = lists.Match(address, mask);
  } else if (zone & AF_LISTED) {
    found = lists.Find(address) != nodelist::NONODE;
  } else if (zone & AF_PVT) {
    found = statusIs(nodelist::PVT);
  } else if (zone & AF_HOLD) {
    found = statusIs(nodelist::HOLD);
  } else if (zone & AF_DOWN) {
    found = statusIs(nodelist::DOWN);
  } else if (zone & AF_HUB) {
    found = statusIs(nodelist::HUB);
  } else {
    return Equals(address, mask);
  }
  return found != negated;
}

Mask::Mask() = default;

int Mask::IndexOf(char letter) {
  if (letter == '\0') return -1;
  const char* p = strchr(kLetters, letter);
  return p ? static_cast<int>(p - kLetters) : -1;
}

bool Mask::IsLetter(char letter) { return IndexOf(letter) >= 0; }

bool Mask::SetCondition(char letter, MaskCondition code) {
  int i = IndexOf(letter);
  if (i < 0) return false;
  conditions_[i] = code;
  Refresh();
  return true;
}

void Mask::Refresh() {
  mustSet_ = mustClear_ = 0;
  special_ = loop_ != kNoCondition;
  for (int j = 0; j < kLetterCount; ++j) {
    if (conditions_[j] == kNoCondition) continue;
    if (kLetterFlags[j] == 0) special_ = true;
    if (conditions_[j] == kMustSet) mustSet_ |= kLetterFlags[j];
    if (conditions_[j] == kMustClear) mustClear_ |= kLetterFlags[j];
  }
}

MaskCondition Mask::Condition(char letter) const {
  int i = IndexOf(letter);
  return i < 0 ? kNoCondition : conditions_[i];
}

void Mask::SetLoop(MaskCondition code, uint32_t limit) {
  loop_ = code;
  loopLimit = code == kNoCondition ? 0xFFFFFFFFu : limit;
  Refresh();
}

void Mask::Print() const {
  TheLog << KindPrefix() << "Mask: \"" << fromName.text() << "\" "
         << fromAddr.ToStr() << " \"" << toName.text() << "\" "
         << toAddr.ToStr() << " \"" << subject.text() << "\" ";
  bool any = false;
  for (int i = 0; i < kLetterCount; ++i) {
    if (conditions_[i] == kNoCondition) continue;
    TheLog << (conditions_[i] == kMustSet ? '+' : '-') << kLetters[i];
    any = true;
  }
  if (loop_ != kNoCondition) {
    TheLog << (loop_ == kMustSet ? '+' : '-') << loopLimit;
    any = true;
  }
  if (!any) TheLog << "*";
}

bool Mask::RefusesOnHeader(const HeaderFields& header, const MatchContext& ctx) const {
  if (!TextMatch(header.fromName, fromName) || !TextMatch(header.toName, toName) ||
      !TextMatch(header.subject, subject))
    return true;
  // INTL, FMPT, TOPT, MSGID and the origin line change the addresses,
  // FLAGS adds flags: only a header that has them applied is asked.
  if (!header.addressed) return false;
  return (header.flags & mustSet_) != mustSet_ || (header.flags & mustClear_) != 0 ||
         !AddrPasses(toAddr, header.toAddr, ctx) ||
         !AddrPasses(fromAddr, header.fromAddr, ctx);
}

bool Mask::AsksAddresses() const {
  auto every = [](const FtnAddress& a) {
    return !a.Negated() && !(a.zone & kLookupMarks) && !(a.point & AF_BELOW) &&
           (a.zone & a.net & a.node & a.point & AF_ANY);
  };
  return (mustSet_ | mustClear_) != 0 || !every(toAddr) || !every(fromAddr);
}

bool Mask::Quiet() const {
  return conditions_[kExistLetter] == kNoCondition &&
         conditions_[kSizeLetter] == kNoCondition;
}

bool Mask::Compare(Message* message, const MatchContext& ctx) {
  const Message& m = *message;
  if (TheLog.Shows(105)) {
    TheLog.SetMsgLevel(105) << "Compare message with mask '";
    Print();
    TheLog << "'\n";
  }
  // The tests up to the attached files have no side effects, so the
  // cheapest come first: a scan asks every mask about every message.
  if ((m.flags & mustSet_) != mustSet_ || (m.flags & mustClear_) != 0)
    return false;
  if (!AddrPasses(toAddr, m.toAddr, ctx)) return false;
  if (!AddrPasses(fromAddr, m.fromAddr, ctx)) return false;
  if (!TextMatch(m.fromName, fromName)) return false;
  if (!TextMatch(m.toName, toName)) return false;
  if (!TextMatch(m.subject, subject)) return false;
  if (special_) {
    static const BlockLimits kNoLimits;
    const BlockLimits& limits = ctx.limits ? *ctx.limits : kNoLimits;
    if (loop_ != kNoCondition) {
      uint32_t loops = limits.loopStr.empty()
          ? 0
          : static_cast<uint32_t>(CountVias(m, limits.loopStr.c_str()));
      if ((loops >= loopLimit) != (loop_ == kMustSet)) return false;
    }
    if (MaskCondition g = conditions_[kAgeLetter]) {
      int64_t maxAge = static_cast<int64_t>(limits.maxAge);
      if ((AgeInDays(m.date) > maxAge) != (g == kMustSet)) return false;
    }
    MaskCondition x = conditions_[kExistLetter];
    MaskCondition a = conditions_[kSizeLetter];
    if (x || a) {
      if (!m.Has(Message::kAtt)) return false;
      AttachScope scope{ctx.fs, limits.fileInbound, ctx.skipHiddenFiles, ctx.own};
      if (x && AllAttachesExist(m, scope) != (x == kMustSet)) return false;
      if (a) {
        uint32_t size = AttachSize(m, scope);
        if (size == kAttachSizeUnknown) size = 0;
        int64_t limit = static_cast<int64_t>(limits.maxAttachSize);
        if ((size > limit) != (a == kMustSet)) return false;
      }
    }
  }
  TheLog.SetMsgLevel(105) << "Message is equal to mask.\n";
  return true;
}
