// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helpers for packets: bytes from hex dumps, the documented example
// packet, packets of numbered messages built with the codec, and reading
// a packet's bytes whole through an in-memory file.
#ifndef MOLVEX_TESTS_SUPPORT_PKT_FIXTURE_H_
#define MOLVEX_TESTS_SUPPORT_PKT_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "bases/pkt/pkt_rewrite.h"

/// Bytes from hex digits; anything else (blanks, line breaks) is skipped.
std::string FromHex(const char* hex);

/// The 281-byte example of the packet format: one netmail from John Doe
/// 2:450/2.7 to Test Sysop 2:450/1 in a type 2+ packet from 2:450/2 to
/// 2:450/1 made 2004-03-05 09:07:02.
std::string WorkedExamplePacket();

/// A header as this system writes it, from 2:450/1 to 2:450/2.
PacketHeader TestHeader();
/// Message n: addresses, attribute and cost derived from n, names
/// "To n"/"From n", subject "Subject n", and a text of about `textSize`
/// bytes in which n is spelled out.
PackedMessage TestMessage(int n, size_t textSize = 40);
/// TestHeader, messages 1 to count, the closing word.
std::string TestPacket(int count, size_t textSize = 40);

/// Everything a reader yields from the bytes of a packet.
struct ReadResult {
  bool header = false;  // the header was read
  PacketHeader head;
  std::vector<PackedMessage> messages;
  std::vector<MessageSpan> spans;
  PktStop stop = PktStop::kNone;
  PktPart part = PktPart::kHeader;
  uint64_t offset = 0;
  uint64_t trailing = 0;
};
ReadResult ReadAll(const std::string& bytes);

#endif  // MOLVEX_TESTS_SUPPORT_PKT_FIXTURE_H_
