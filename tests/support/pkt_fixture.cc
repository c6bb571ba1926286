// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/pkt_fixture.h"

#include <memory>

#include "platform/memory_file_system.h"

// Only digits and lowercase a–f count; uppercase letters are skipped like blanks. Digits pair up
// whatever the spacing, so "0a 1" gives the single byte 0x0a, and a lone final digit is dropped.
std::string FromHex(const char* hex) {
  std::string out;
  int hi = -1;
  for (const char* p = hex; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  return out;
}

std::string WorkedExamplePacket() {
  return FromHex(
      "0200 0100 d407 0200 0500 0900 0700 0200"
      "0000 0200 c201 c201 fe01 0000 0000 0000"
      "0000 0200 0200 0000 0001 0000 0100 0200"
      "0200 0000 0000 0000 0000 0200 0200 0100"
      "c201 c201 0101 0000 3035 204d 6172 2030"
      "3420 2030 393a 3037 3a30 3200 5465 7374"
      "2053 7973 6f70 004a 6f68 6e20 446f 6500"
      "4869 0001 494e 544c 2032 3a34 3530 2f31"
      "2032 3a34 3530 2f32 0d01 464d 5054 2037"
      "0d01 4d53 4749 443a 2032 3a34 3530 2f32"
      "2e37 2032 3234 3436 6230 300d 0150 4944"
      "3a20 5473 7420 312e 300d 0154 5a55 5443"
      "3a20 3031 3030 0d01 464c 4147 5320 4449"
      "520d 4865 6c6c 6f20 7468 6572 652e 0d53"
      "6563 6f6e 6420 6c69 6e65 2e0d 0156 6961"
      "2032 3a34 3530 2f32 2040 3230 3034 3033"
      "3035 2e30 3830 3830 302e 5554 4320 5473"
      "7420 312e 300d 0000 00");
}

PacketHeader TestHeader() {
  return MakePacketHeader(FtnAddress(2, 450, 1, 0), FtnAddress(2, 450, 2, 0), "",
                          1078473000);
}

// Bit 1 of n is added to attribute 0x0101: n=2 gives 0x0103, and n=1 gives 0x0101. The casts to
// uint16_t wrap for large n. Filler lines of 13 bytes are added until the text reaches textSize.
// For n=1 the text starts at 36 bytes, so one filler makes it 49.
PackedMessage TestMessage(int n, size_t textSize) {
  PackedMessage m;
  m.origNode = static_cast<uint16_t>(n);
  m.destNode = static_cast<uint16_t>(100 + n);
  m.origNet = 450;
  m.destNet = 5020;
  m.attribute = static_cast<uint16_t>(0x0101 | (n & 2));
  m.cost = static_cast<uint16_t>(n * 3);
  m.SetDate("05 Mar 04  09:07:0" + std::to_string(n % 10));
  m.toName = "To " + std::to_string(n);
  m.fromName = "From " + std::to_string(n);
  m.subject = "Subject " + std::to_string(n);
  m.text = "\x01MSGID: 2:450/" + std::to_string(n) + " 0000000" +
           std::to_string(n % 10) + "\rMessage " + std::to_string(n) + ".\r";
  while (m.text.size() < textSize) m.text += "Filler line.\r";
  return m;
}

// Messages are numbered from 1. A count of 0 gives just the header and the closing word.
std::string TestPacket(int count, size_t textSize) {
  std::vector<PackedMessage> messages;
  for (int n = 1; n <= count; ++n) messages.push_back(TestMessage(n, textSize));
  std::string out;
  EncodePacket(TestHeader(), messages, &out);
  return out;
}

// The bytes are read through an in-memory file. If that open fails, a default result comes back
// with header false. The message loop runs whatever ReadHeader returned. The reader's stop reason,
// part, offset and trailing byte count are recorded after the last message.
ReadResult ReadAll(const std::string& bytes) {
  platform::MemoryFileSystem fs;
  fs.AddFile("in/p.pkt", bytes);
  std::unique_ptr<platform::File> f;
  ReadResult r;
  if (fs.Open("in/p.pkt", platform::OpenMode::kRead, &f) != 0) return r;
  PacketReader reader(*f);
  r.header = reader.ReadHeader(&r.head);
  PackedMessage m;
  while (reader.Read(&m)) {
    r.messages.push_back(m);
    r.spans.push_back(MessageSpan{reader.messageBegin(), reader.messageEnd(), true});
  }
  r.stop = reader.stop();
  r.part = reader.part();
  r.offset = reader.offset();
  r.trailing = reader.trailingBytes();
  return r;
}
