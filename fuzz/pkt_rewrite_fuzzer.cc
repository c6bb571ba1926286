// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes finishing a packet. Input: a byte of keep flags (bit i for
// message i, repeating every 8), a byte saying how many messages the scan
// read before it stopped, a byte that, when not 0, fills the disk after
// 7 times that many bytes written, then the packet. Whatever the packet
// holds, a finished packet is the old one untouched, gone when every
// message went and the end was read, or the header, the kept messages'
// bytes and the unread tail; read again it gives the kept messages, then
// the unread ones, and stops for the same reason. A failed rewrite leaves
// the packet as it was and no other file.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "bases/pkt/pkt_rewrite.h"
#include "platform/memory_file_system.h"

namespace {

const char kDir[] = "in";
const char kPath[] = "in/p.pkt";

struct Read {
  std::vector<MessageSpan> spans;
  PktStop stop = PktStop::kNone;
  PktPart part = PktPart::kHeader;
};

Read ReadPacket(platform::FileSystem& fs) {
  std::unique_ptr<platform::File> f;
  if (fs.Open(kPath, platform::OpenMode::kRead, &f) != 0) abort();
  PacketReader reader(*f);
  Read r;
  PackedMessage m;
  while (reader.Read(&m))
    r.spans.push_back(MessageSpan{reader.messageBegin(), reader.messageEnd(), true});
  r.stop = reader.stop();
  r.part = reader.part();
  return r;
}

std::string Bytes(const std::string& s, const MessageSpan& span) {
  return s.substr(span.begin, span.end - span.begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mask = data[0];
  const size_t readCount = data[1];
  const size_t budget = size_t{data[2]} * 7;
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  platform::MemoryFileSystem fs;
  fs.AddFile(kPath, bytes);
  const Read whole = ReadPacket(fs);
  const size_t n = readCount < whole.spans.size() ? readCount : whole.spans.size();
  std::vector<MessageSpan> read(whole.spans.begin(), whole.spans.begin() + n);
  std::string kept = bytes.substr(0, pktfmt::kHeaderSize);
  size_t keptCount = 0;
  for (size_t i = 0; i < n; ++i) {
    read[i].keep = (mask >> (i % 8)) & 1;
    if (read[i].keep) {
      kept += Bytes(bytes, read[i]);
      ++keptCount;
    }
  }
  const uint64_t tail = n ? read.back().end : pktfmt::kHeaderSize;
  if (bytes.size() >= tail) kept += bytes.substr(tail);
  const bool endReached = n == whole.spans.size() && whole.stop == PktStop::kEnd;

  if (budget) fs.FailWritesAfter(budget, ENOSPC);
  std::unique_ptr<platform::File> f;
  if (fs.Open(kPath, platform::OpenMode::kRead, &f) != 0) abort();
  PacketFate fate;
  RewriteError error;
  const bool ok = FinishPacket(fs, kPath, *f, read, endReached, &fate, &error);
  f.reset();
  fs.FailWritesAfter(0, 0);

  const std::vector<std::string> names = fs.Names(kDir);
  if (!ok && budget == 0) abort();
  if (!ok || fate == PacketFate::kLeave) {
    if (names.size() != 1 || fs.Content(kPath) != bytes) abort();
    if (ok != (fate == PacketFate::kLeave)) abort();
    return 0;
  }
  if (fate == PacketFate::kRemove) {
    if (!names.empty() || keptCount != 0 || !endReached) abort();
    return 0;
  }
  if (names.size() != 1 || fs.Content(kPath) != kept) abort();
  const Read after = ReadPacket(fs);
  if (after.stop != whole.stop || after.part != whole.part) abort();
  if (after.spans.size() != keptCount + whole.spans.size() - n) abort();
  size_t j = 0;
  for (size_t i = 0; i < n; ++i)
    if (read[i].keep && Bytes(kept, after.spans[j++]) != Bytes(bytes, read[i])) abort();
  for (size_t i = n; i < whole.spans.size(); ++i)
    if (Bytes(kept, after.spans[j++]) != Bytes(bytes, whole.spans[i])) abort();
  return 0;
}
