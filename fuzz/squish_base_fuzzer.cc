// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes SQUISH over a fuzzed Squish or JAM area in memory, walked as the
// scan loop walks it with the changes actions make. Input: a byte whose
// bit 0 picks JAM over Squish, bit 1 turns UseOwnZone on and bits 2-7,
// when not 0, fill the disk after 13 times that many bytes written; a byte
// giving the length of the script at the end of the input; the area's
// files, each but the last after a 16-bit length (.sqd, .sqi, or .jhr,
// .jdt, .jdx); the script, one byte per message reached: bits 0-1 nothing,
// delete, rewrite or add a copy at the end; bit 2 deletes twice; bit 3
// rewrites after the change. Whatever the files hold: the walk ends, an
// area that was sound stays sound, and without a full disk it holds
// as many messages as it had, less those deleted, plus those added.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "bases/squish_base.h"
#include "core/log.h"
#include "core/own_addresses.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "platform/memory_file_system.h"

namespace {

constexpr size_t kMaxSteps = 300;

// A 16-bit length and that many bytes (as many as there are).
std::string Take(const uint8_t** data, size_t* size, bool last) {
  size_t n = *size;
  if (!last) {
    if (*size < 2) return std::string();
    n = static_cast<size_t>((*data)[0] | ((*data)[1] << 8));
    *data += 2;
    *size -= 2;
    if (n > *size) n = *size;
  }
  std::string out(reinterpret_cast<const char*>(*data), n);
  *data += n;
  *size -= n;
  return out;
}

uint32_t Highest(platform::FileSystem& fs, AreaKind kind) {
  std::unique_ptr<MessageArea> a;
  if (!OpenMessageArea(fs, kind, "a/net", AreaOptions(), &a).ok()) return 0;
  return a->HighestNumber();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    TheLog.SetConsole(fopen("/dev/null", "w"));
    TheLog.SetLevel(5);  // every line is built, none is shown
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  const bool jam = data[0] & 1;
  const bool ownZone = data[0] & 2;
  const size_t budget = size_t{static_cast<uint8_t>(data[0] >> 2)} * 13;
  size_t scriptLen = data[1];
  data += 2;
  size -= 2;
  if (scriptLen > size) scriptLen = size;
  const std::vector<uint8_t> script(data + size - scriptLen, data + size);
  size -= scriptLen;

  platform::MemoryFileSystem fs;
  fs.AddDirectory("a");
  const std::vector<const char*> exts =
      jam ? std::vector<const char*>{".jhr", ".jdt", ".jdx"}
          : std::vector<const char*>{".sqd", ".sqi"};
  for (size_t i = 0; i < exts.size(); ++i)
    fs.AddFile(std::string("a/net") + exts[i], Take(&data, &size, i + 1 == exts.size()));
  const AreaKind kind = jam ? AreaKind::kJam : AreaKind::kSquish;
  // A Squish area with a message limit drops its oldest messages as new
  // ones come: its count is not checked.
  const std::string sqd = jam ? std::string() : fs.Content("a/net.sqd");
  const bool limited = sqd.size() >= 128 && (sqd[124] | sqd[125] | sqd[126] | sqd[127]);
  const bool soundBefore = ValidateMessageArea(fs, kind, "a/net").ok();
  const uint32_t before = soundBefore ? Highest(fs, kind) : 0;

  OwnAddresses own;
  own.SetMain(FtnAddress(2, 5020, 1, 0));
  MessageOptions mopts;
  mopts.own = &own;
  mopts.useOwnZone = ownZone;
  BaseOptions opts;
  opts.fs = &fs;
  opts.message = &mopts;
  SQUISH base(jam ? '@' : '$', opts);
  if (!base.Set(jam ? "@a/net" : "$a/net", BaseUse::kScan) || base.Open() != 1) return 0;
  if (budget) fs.FailWritesAfter(budget, ENOSPC);

  int64_t expected = before;
  size_t steps = 0;
  Message m;
  if (base.Rewind()) {
    do {
      if (++steps > kMaxSteps) break;
      const uint8_t op = steps - 1 < script.size() ? script[steps - 1] : 0;
      // Some messages read as a scan asking addresses reads them: the
      // addresses and flags found first must be those of the whole read.
      if (op & 8) {
        HeaderFields fields;
        if (!base.ReadHeaderFields(&m, &fields)) continue;
        const bool addressed = base.ReadHeaderAddresses(&m, &fields);
        if (!base.ReadRest(&m)) continue;
        auto same = [](const FtnAddress& a, const FtnAddress& b) {
          return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
        };
        if (addressed && (!same(fields.fromAddr, m.fromAddr) ||
                          !same(fields.toAddr, m.toAddr) || fields.flags != m.flags))
          abort();
      } else if (!base.ReadMsg(&m)) {
        continue;
      }
      bool changed = true;
      switch (op & 3) {
        case 1:
          if (base.DeleteMsg()) --expected;
          if (op & 4) base.DeleteMsg();
          break;
        case 2:
          m.SetSubject("Rewritten");
          base.RewriteMsg(&m);
          break;
        case 3:
          if (base.WriteNewMsg(&m)) ++expected;
          break;
        default:
          changed = false;
      }
      if (changed && (op & 8)) base.RewriteMsg(&m);
    } while (base.Next());
  }
  // Rewind and Next past the end answer no more.
  if (steps <= kMaxSteps && base.Next()) abort();
  base.Close();
  fs.FailWritesAfter(0, 0);

  if (!soundBefore) return 0;
  if (!ValidateMessageArea(fs, kind, "a/net").ok()) abort();
  if (!budget && !limited && Highest(fs, kind) != expected) abort();
  return 0;
}
