// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the packet reader: any bytes, as a file in memory, are read to a
// stop without harm, every message into a Message too; the spans of the
// messages follow one another from the end of the header; and the writer
// settles after one pass: the messages read, packed again, read back the
// same and pack to the same bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_message.h"
#include "bases/pkt/pkt_reader.h"
#include "message/message.h"
#include "platform/memory_file_system.h"

namespace {

struct Read {
  std::vector<PackedMessage> messages;
  PacketHeader header;
  PktStop stop = PktStop::kNone;
};

Read ReadPacket(const std::string& bytes, bool convert) {
  platform::MemoryFileSystem fs;
  fs.AddFile("p.pkt", bytes);
  std::unique_ptr<platform::File> f;
  if (fs.Open("p.pkt", platform::OpenMode::kRead, &f) != 0) abort();
  PacketReader reader(*f);
  Read r;
  if (reader.ReadHeader(&r.header)) {
    r.header.KnownFormat();
    r.header.Sender();
    uint64_t last = pktfmt::kHeaderSize, largest = 0;
    PackedMessage m;
    Message msg;
    while (reader.Read(&m)) {
      largest = std::max(largest, reader.messageEnd() - reader.messageBegin());
      // Memory follows the largest message.
      if (reader.bufferSize() > std::max<uint64_t>(4 * largest, PacketReader::kBlockSize)) abort();
      if (reader.messageBegin() != last || reader.messageEnd() <= last ||
          reader.messageEnd() > bytes.size())
        abort();
      last = reader.messageEnd();
      if (m.toName.size() >= pktfmt::kNameSize || m.subject.size() >= pktfmt::kSubjectSize ||
          m.text.size() > PacketReader::kMaxTextSize)
        abort();
      if (convert) MessageFromPacked(m, MessageOptions(), &msg);
      r.messages.push_back(m);
    }
    if (reader.offset() > bytes.size()) abort();
  }
  r.stop = reader.stop();
  if (r.stop == PktStop::kNone) abort();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC0", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Read first = ReadPacket(bytes, true);
  if (first.stop == PktStop::kIoError) abort();
  if (size < pktfmt::kHeaderSize) return 0;
  std::string once;
  EncodePacket(first.header, first.messages, &once);
  Read again = ReadPacket(once, false);
  if (again.stop != PktStop::kEnd || again.messages.size() != first.messages.size()) abort();
  std::string twice;
  EncodePacket(again.header, again.messages, &twice);
  if (once != twice) abort();
  return 0;
}
