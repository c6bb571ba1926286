// Molvex: netmail tracker and router for FidoNet-technology networks.
// The kinds of base by their prefix character, and the one sequence that
// makes and attaches a base for the configuration. A new kind of base is
// one more row here.
#include "bases/base_factory.h"

#include <iterator>

#include "bases/msg_dir_base.h"
#include "bases/pkt/pkt_base.h"
#include "bases/squish_base.h"

namespace {

std::unique_ptr<MsgBase> MakeMsgDir(const BaseOptions& opts) {
  return std::make_unique<MsgDirBase>(opts);
}

std::unique_ptr<MsgBase> MakeSquish(const BaseOptions& opts) {
  return std::make_unique<SQUISH>('$', opts);
}

std::unique_ptr<MsgBase> MakeJam(const BaseOptions& opts) {
  return std::make_unique<SQUISH>('@', opts);
}

std::unique_ptr<MsgBase> MakePkt(const BaseOptions& opts) {
  return std::make_unique<PKTBASE>(opts);
}

constexpr BaseKind kKinds[] = {
    {'$', false, MakeSquish, nullptr},
    {'@', false, MakeJam, nullptr},
    {'#', false, MakePkt, nullptr},
    {0, true, MakeMsgDir, nullptr},
};

}  // namespace

const BaseKind& BaseKindOf(const char* name) {
  const char first = name ? name[0] : '\0';
  for (const BaseKind& k : kKinds)
    if (k.prefix == first && k.prefix != 0) return k;
  return kKinds[std::size(kKinds) - 1];
}

Status OpenBase(const std::string& name, BaseUse use, const BaseOptions& opts,
                std::unique_ptr<MsgBase>* out) {
  const BaseKind& kind = BaseKindOf(name.c_str());
  if (!kind.make) return Status::Error(kind.unavailable);
  std::unique_ptr<MsgBase> base = kind.make(opts);
  if (use == BaseUse::kScan) {
    if (!base->Set(name.c_str(), use))
      return Status::Error("Unable to open message base.");
    if (Status s = base->CanRead(); !s.ok()) return s;
  } else {
    if (!base->Set(name.c_str(), use))
      return Status::Error("Invalid message base name.");
    if (Status s = base->CanWrite(); !s.ok()) return s;
    // The writer must know the numbers in use; an empty base answers false.
    base->Rewind();
  }
  *out = std::move(base);
  return Status();
}
