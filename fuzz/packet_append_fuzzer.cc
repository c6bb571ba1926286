// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes adding a message to a packet found in the outbound. Input: a byte
// that, when not 0, fills the disk after 3 times that many bytes written,
// then the packet. A packet that checks sound takes the message behind its
// last one (bytes after its end cut off first) and reads back as its old
// messages and the new one; when the disk fills up it reads back as the
// old messages alone, at its old length.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "outbound/packet_append.h"
#include "platform/memory_file_system.h"

namespace {

const char kPath[] = "out/01c20001.out";

// The packed messages up to the closing word; false when it is not reached.
bool Messages(platform::FileSystem& fs, std::vector<std::string>* out) {
  std::unique_ptr<platform::File> f;
  if (fs.Open(kPath, platform::OpenMode::kRead, &f) != 0) abort();
  PacketReader reader(*f);
  PackedMessage m;
  out->clear();
  while (reader.Read(&m)) {
    std::string bytes;
    m.EncodeTo(&bytes);
    out->push_back(bytes);
  }
  return reader.stop() == PktStop::kEnd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t budget = size_t{data[0]} * 3;
  platform::MemoryFileSystem fs;
  fs.AddFile(kPath, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  std::unique_ptr<platform::File> f;
  if (fs.Open(kPath, platform::OpenMode::kReadWrite, &f) != 0) abort();
  uint64_t end = 0, trailing = 0;
  int err = 0;
  if (CheckPacket(*f, &end, &trailing, &err) != PacketCheck::kSound) return 0;
  if (f->Truncate(end) != 0) abort();
  std::vector<std::string> before;
  if (!Messages(fs, &before)) abort();

  PackedMessage m;
  m.origNode = 1;
  m.destNode = 2;
  m.toName = "Node One";
  m.fromName = "Demo Sysop";
  m.subject = "Fuzz";
  m.text = "\x01MSGID: 2:5020/9999 1\rHello.\r";
  std::string message, header;
  m.EncodeTo(&message);
  MakePacketHeader(FtnAddress(2, 5020, 9999, 0), FtnAddress(2, 450, 1, 0), "PW", 0)
      .EncodeTo(&header);
  if (budget) fs.FailWritesAfter(budget, ENOSPC);
  err = AppendToPacket(*f, end, header, message);
  fs.FailWritesAfter(0, 0);

  std::vector<std::string> after;
  if (!Messages(fs, &after)) abort();
  if (err) {
    if (after != before || fs.Content(kPath).size() != end) abort();
  } else {
    before.push_back(message);
    if (after != before) abort();
  }
  return 0;
}
