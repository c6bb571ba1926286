// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes a packet directory scanned through PKTBASE. Input: a byte of
// delete flags (bit i for the i-th message read, repeating every 8); a
// byte whose low two bits are the `BadPackets:` treatment and whose rest,
// when not 0, is how many messages the scan reads before it stops; a byte
// that, when not 0, fills the disk after 7 times that many bytes written;
// then packet a. Packet b, a good one, lies beside it. Messages are read
// header first, and every third is passed over without its text, as the
// scan passes over a message no mask can take. Whatever a holds:
// the scan ends, nothing but packets stays in the directory, a's bytes are
// found unchanged, or without exactly the messages deleted from it (its
// unread rest byte for byte), or gone only when that is what was asked;
// a message deleted from it is never found again once its packet was
// finished.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bases/pkt/bad_packet.h"
#include "bases/pkt/pkt_base.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "core/log.h"
#include "message/header_fields.h"
#include "message/message.h"
#include "platform/memory_file_system.h"

namespace {

const char kA[] = "in/a.pkt";
const char kB[] = "in/b.pkt";

struct Span {
  uint64_t begin, end;
};

// The messages a reader finds in the bytes, in order.
std::vector<Span> Spans(const std::string& bytes) {
  platform::MemoryFileSystem fs;
  fs.AddFile("p.pkt", bytes);
  std::unique_ptr<platform::File> f;
  if (fs.Open("p.pkt", platform::OpenMode::kRead, &f) != 0) abort();
  PacketReader reader(*f);
  std::vector<Span> out;
  PackedMessage m;
  while (reader.Read(&m)) out.push_back(Span{reader.messageBegin(), reader.messageEnd()});
  return out;
}

std::string GoodPacket() {
  PacketHeader h;
  h.capability = 1;
  h.capabilityCopy = 0x0100;
  PackedMessage m;
  m.SetDate("05 Mar 04  09:07:02");
  m.toName = "Sysop";
  m.fromName = "Tester";
  m.subject = "b";
  m.text = "Hello.\r";
  std::string out;
  EncodePacket(h, {m}, &out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    TheLog.SetConsole(fopen("/dev/null", "w"));
    TheLog.SetLevel(5);  // every line is built, none is shown
    return true;
  }();
  (void)quiet;
  if (size < 3) return 0;
  const uint8_t dropMask = data[0];
  const BadMailTreatment treatment = static_cast<BadMailTreatment>(data[1] & 3);
  const size_t stopAfter = data[1] >> 2;
  const size_t budget = size_t{data[2]} * 7;
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::string good = GoodPacket();

  platform::MemoryFileSystem fs;
  fs.AddFile(kA, bytes);
  fs.AddFile(kB, good);
  fs.AddDirectory("bad");
  BadPacketsPolicy policy;
  policy.treatment = treatment;
  policy.dir = "bad";
  BaseOptions opts;
  opts.fs = &fs;
  opts.badPackets = &policy;
  if (budget) fs.FailWritesAfter(budget, ENOSPC);

  // The scan, as the scan loop walks it; each message read from a is
  // noted with whether it was deleted.
  std::vector<bool> dropped;
  size_t readAll = 0;
  {
    PKTBASE base(opts);
    if (!base.Set("#in", BaseUse::kScan)) abort();
    Message m;
    if (base.Rewind()) {
      size_t guard = 0;
      do {
        if (++guard > bytes.size() + 16) abort();  // every Next moves on
        // Every other message as the scan reads it: its names and subject
        // in place first, which must be what the message gets.
        // Its addresses and flags from the leading control lines, when
        // found, must be what the message gets too.
        HeaderFields fields;
        std::string to, from, subject;
        const bool inPlace = readAll % 2 != 0;
        bool addressed = false;
        if (inPlace) {
          if (!base.ReadHeaderFields(&m, &fields)) continue;
          to = fields.toName;
          from = fields.fromName;
          subject = fields.subject;
          addressed = base.ReadHeaderAddresses(&m, &fields);
        } else if (!base.ReadHeader(&m)) {
          continue;
        }
        ++readAll;
        if (readAll % 3 != 0) {
          if (!base.ReadRest(&m)) abort();
          if (inPlace && (to != m.toName || from != m.fromName || subject != m.subject))
            abort();
          auto same = [](const FtnAddress& a, const FtnAddress& b) {
            return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
          };
          if (addressed && (!same(fields.fromAddr, m.fromAddr) ||
                            !same(fields.toAddr, m.toAddr) || fields.flags != m.flags))
            abort();
        }
        const bool fromA = base.MsgName().rfind("#in/a.pkt:", 0) == 0;
        const bool drop = (dropMask >> (readAll % 8)) & 1;
        if (drop) base.DeleteMsg();
        if (fromA) dropped.push_back(drop);
        if (stopAfter && readAll == stopAfter) break;
      } while (base.Next());
    }
    base.Close();
  }
  fs.FailWritesAfter(0, 0);

  // Where a's bytes went: still in place, or moved aside.
  std::string now;
  bool found = false;
  for (const std::string& n : fs.Names("in")) {
    if (n != "a.pkt" && n != "b.pkt") abort();  // no temporary file is left
  }
  if (fs.Exists(kA)) {
    now = fs.Content(kA);
    found = true;
  }
  for (const std::string& n : fs.Names("bad")) {
    if (!IsPacketName(n)) abort();
    if (found) abort();  // moved means gone from the directory
    now = fs.Content("bad/" + n);
    found = true;
  }
  const std::vector<Span> spans = Spans(bytes);
  if (dropped.size() > spans.size()) abort();
  std::string reduced = bytes.substr(0, pktfmt::kHeaderSize);
  bool anyDropped = false, allDropped = !dropped.empty();
  for (size_t i = 0; i < dropped.size(); ++i) {
    if (dropped[i]) {
      anyDropped = true;
    } else {
      allDropped = false;
      reduced += bytes.substr(spans[i].begin, spans[i].end - spans[i].begin);
    }
  }
  if (!dropped.empty()) reduced += bytes.substr(spans[dropped.size() - 1].end);

  if (!found) {
    // Gone: every message read was taken out of it and its end reached,
    // or it was a bad packet to delete.
    if (!allDropped && treatment != kBadDelete) abort();
    return 0;
  }
  if (now == bytes) {
    // Untouched: nothing taken out of it, or the disk was full.
    if (anyDropped && budget == 0) abort();
    return 0;
  }
  if (now != reduced) abort();
  return 0;
}
