// Molvex: netmail tracker and router for FidoNet-technology networks.
// The packet file: where each field of the 58-byte header and of a packed
// message lies, the header as a value, the packed message as a raw record
// with its bytes, whole packets, and which file names are packets.
#ifndef MOLVEX_BASES_PKT_PKT_FORMAT_H_
#define MOLVEX_BASES_PKT_PKT_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/ftn_address.h"

// A packet is   header  { packed message }  00 00
// Numbers are little-endian 16-bit words unless a size is given.
//
// Header: type 2 of FTS-0001; type 2+ (FSC-0039, FSC-0048) fills the bytes
// FTS-0001 left over from 38 on; type 2.2 (FSC-0045) puts a 2 at 16 and
// reuses 4-15 and 38-57 (points at 4/6, domains at 38/46).
//    0 origNode        2 destNode        4 year           6 month, 0-11
//    8 day            10 hour           12 minute        14 second
//   16 baud           18 version, 2     20 origNet; 0xFFFF from a point
//   22 destNet        24 product, low byte                (FSC-0048)
//   25 revision, major                  26 password, 8 bytes NUL-padded
//   34 origZone       36 destZone       (where QMail reads the zones)
//   38 auxNet: the real origNet when 20 holds 0xFFFF
//   40 capability word, bytes swapped (its validation copy)
//   42 product, high byte               43 revision, minor
//   44 capability word: bit 0 type 2+
//   46 origZone       48 destZone       50 origPoint     52 destPoint
//   54 product data, 4 bytes
//
// Packed message (FTS-0001):
//    0 type: 2; a 0 here ends the packet
//    2 origNode        4 destNode        6 origNet        8 destNet
//   10 attribute word 12 cost
//   14 date text "DD Mon YY  HH:MM:SS": up to 20 bytes, ended by a NUL
//      unless it fills all 20 (writers give 19 characters and the NUL)
//   then, each ended by a NUL: toUserName (36 bytes at most with the NUL),
//   fromUserName (36), subject (72), text (any length).
// Note "to" before "from", the reverse of the *.MSG header.
namespace pktfmt {
constexpr size_t kOrigNode = 0;
constexpr size_t kDestNode = 2;
constexpr size_t kYear = 4;
constexpr size_t kMonth = 6;
constexpr size_t kDay = 8;
constexpr size_t kHour = 10;
constexpr size_t kMinute = 12;
constexpr size_t kSecond = 14;
constexpr size_t kBaud = 16;
constexpr size_t kVersion = 18;
constexpr size_t kOrigNet = 20;
constexpr size_t kDestNet = 22;
constexpr size_t kProductLow = 24;
constexpr size_t kRevisionMajor = 25;
constexpr size_t kPassword = 26;
constexpr size_t kQOrigZone = 34;
constexpr size_t kQDestZone = 36;
constexpr size_t kAuxNet = 38;
constexpr size_t kCapabilityCopy = 40;
constexpr size_t kProductHigh = 42;
constexpr size_t kRevisionMinor = 43;
constexpr size_t kCapability = 44;
constexpr size_t kOrigZone = 46;
constexpr size_t kDestZone = 48;
constexpr size_t kOrigPoint = 50;
constexpr size_t kDestPoint = 52;
constexpr size_t kProductData = 54;
constexpr size_t kPasswordSize = 8;
constexpr size_t kProductDataSize = 4;
constexpr size_t kHeaderSize = 58;
/// FSC-0045 type 2.2: the orig point and dest point words.
constexpr size_t k22OrigPoint = 4;
constexpr size_t k22DestPoint = 6;

constexpr size_t kMsgType = 0;
constexpr size_t kMsgOrigNode = 2;
constexpr size_t kMsgDestNode = 4;
constexpr size_t kMsgOrigNet = 6;
constexpr size_t kMsgDestNet = 8;
constexpr size_t kMsgAttribute = 10;
constexpr size_t kMsgCost = 12;
constexpr size_t kMsgDate = 14;
/// The words between the type word and the date text.
constexpr size_t kMsgWordsSize = kMsgDate - kMsgOrigNode;
constexpr size_t kDateSize = 20;
/// Name and subject fields: their longest form, the NUL included.
constexpr size_t kNameSize = 36;
constexpr size_t kSubjectSize = 72;

constexpr uint16_t kPacketVersion = 2;
constexpr uint16_t kMessageType = 2;
/// The attribute bits a packed message keeps in transit: Private, Crash,
/// File attached, bit 10, Return receipt requested, Is a return receipt
/// and Audit request. The others (Local, Sent, Kill/Sent, In transit...)
/// are the state of the system that holds the message.
constexpr uint16_t kTransitAttributes = 0x7413;
/// The type word that ends a packet.
constexpr uint16_t kEndType = 0;
constexpr size_t kEndSize = 2;
/// A packet without messages: header and closing word.
constexpr size_t kEmptyPacketSize = kHeaderSize + kEndSize;
/// The date a packed message gets for the part of its date text it lacks.
constexpr char kDefaultDate[] = "14 Dec 90  12:00:00";
/// Written into headers as our product code; 0xFE is the code FTSC leaves
/// to programs without one of their own.
constexpr uint16_t kProductCode = 0x00FE;
constexpr uint8_t kRevisionMajorWritten = 3;
constexpr uint8_t kRevisionMinorWritten = 11;
constexpr uint16_t kBaudWritten = 2400;
/// Names this program gives packets end so; any case is read.
constexpr char kPacketSuffix[] = ".pkt";
}  // namespace pktfmt

/// What a header says it is.
enum class PacketKind : uint8_t {
  kType2,      // FTS-0001 only: zones at 34/36 at best, no points
  kType2Plus,  // capability word with bit 0, matching its swapped copy
  kType22,     // FSC-0045: a 2 in the baud word and no type 2+ capability
};

/// The 58-byte packet header, every field as stored. Decoding keeps the
/// words as they are, so encoding what was decoded gives the same bytes.
struct PacketHeader {
  uint16_t origNode = 0;
  uint16_t destNode = 0;
  uint16_t year = 0;
  uint16_t month = 0;  // 0-11
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t baud = 0;
  uint16_t version = pktfmt::kPacketVersion;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint8_t productLow = 0;
  uint8_t revisionMajor = 0;
  /// NUL-padded; all 8 bytes may be used.
  uint8_t password[pktfmt::kPasswordSize] = {};
  uint16_t qOrigZone = 0;
  uint16_t qDestZone = 0;
  uint16_t auxNet = 0;
  /// The word at 40 read little-endian, so 0x0100 for a capability word 1.
  uint16_t capabilityCopy = 0;
  uint8_t productHigh = 0;
  uint8_t revisionMinor = 0;
  uint16_t capability = 0;
  uint16_t origZone = 0;
  uint16_t destZone = 0;
  uint16_t origPoint = 0;
  uint16_t destPoint = 0;
  uint8_t productData[pktfmt::kProductDataSize] = {};

  /// Appends the 58 header bytes.
  void EncodeTo(std::string* out) const;
  /// Takes the fields from the first 58 bytes; false, leaving the header
  /// alone, when fewer are given. Any bytes are a header; KnownFormat
  /// tells whether they are one this system reads.
  bool DecodeFrom(const uint8_t* data, size_t size);

  /// The check applied before a packet is read: version 2, and either the
  /// capability word is 0 or 1 or its copy is 0 or 0x0100. Lenient on
  /// purpose: type 2 writers leave the capability bytes 0, and some type
  /// 2+ writers fill only one of the two.
  bool KnownFormat() const;
  PacketKind Kind() const;
  /// The system that made the packet: zone from 34 (from 46 when 34 is 0
  /// in a type 2+ header), net from 20 (from the auxiliary net when 20
  /// holds 0xFFFF), node from 0, point from 50 (from 4 in a type 2.2
  /// header, whose 50 is part of a domain name).
  FtnAddress Sender() const;
  /// The password: the 8 bytes up to the first NUL.
  std::string_view Password() const;
  /// Stores up to 8 bytes of the text (a NUL in it ends it), NUL-padded.
  void SetPassword(std::string_view text);
  /// Whether the packet's password equals `expected` without regard to
  /// case (CP866 letters included); an empty `expected` accepts only an
  /// empty password.
  bool PasswordMatches(std::string_view expected) const;
};

/// The header this system writes into a packet for `link`: our address
/// `ours` (zone, net, node, point; undefined parts count 0), the link's
/// address, the local time `now` (month counted from 0), baud 2400,
/// product code and revision 3.11, the password NUL-padded (at most 8
/// bytes, none when empty), auxiliary net 0, capability word 1 with its
/// copy, zones in both places, points at 50/52. A point sender keeps its
/// real net at 20, as FSC-0039 writers do.
PacketHeader MakePacketHeader(const FtnAddress& ours, const FtnAddress& link,
                              std::string_view password, int64_t now);

/// What a packed message holds before its strings: the words and the
/// date field.
struct PackedFixed {
  uint16_t origNode = 0;
  uint16_t destNode = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  /// The 20-byte date field, terminated at [20] even when all 20 bytes
  /// are text. A reader starts from kDefaultDate and lays the bytes read
  /// over its start, so a short or empty date text keeps the rest.
  char date[pktfmt::kDateSize + 1];

  PackedFixed() { ResetDate(); }
  /// Sets the date field back to kDefaultDate.
  void ResetDate() {
    static_assert(sizeof(pktfmt::kDefaultDate) == pktfmt::kDateSize);
    memcpy(date, pktfmt::kDefaultDate, sizeof pktfmt::kDefaultDate);
    date[pktfmt::kDateSize] = '\0';
  }
  /// Sets the date field to the text, at most 20 bytes of it, the rest of
  /// the field NULs.
  void SetDate(std::string_view text);
  /// The date text: the field up to its first NUL.
  std::string_view DateText() const;
};

/// One packed message, its strings without their NULs.
struct PackedMessage : PackedFixed {
  std::string toName;    // 35 bytes at most when read
  std::string fromName;  // 35
  std::string subject;   // 71
  /// Control lines, body and trailing lines; no NUL.
  std::string text;

  /// Appends the packed bytes: the type word 2, the words, the date field
  /// as 19 characters and NULs, then each string cut to its field (35 or
  /// 71 bytes) and the text, each ended by a NUL. A NUL inside a string
  /// ends it, so the bytes always read back as one message.
  void EncodeTo(std::string* out) const;
};

/// A packed message whose strings are views: into a reader's buffer, as
/// long as the reader does not read on, or into a PackedMessage.
struct PackedView : PackedFixed {
  std::string_view toName;
  std::string_view fromName;
  std::string_view subject;
  std::string_view text;

  PackedView() = default;
  /// Views of the message's strings; its words and date copied.
  explicit PackedView(const PackedMessage& m)
      : PackedFixed(m), toName(m.toName), fromName(m.fromName), subject(m.subject),
        text(m.text) {}
  /// The message with its own copies of the strings.
  void CopyTo(PackedMessage* out) const;
};

/// Appends the closing zero word.
void PutPacketEnd(std::string* out);
/// A whole packet: header, the messages in order, the closing word;
/// replaces *out.
void EncodePacket(const PacketHeader& header,
                  const std::vector<PackedMessage>& messages, std::string* out);

/// Whether a file name is a packet's: it ends in ".pkt" in any case.
bool IsPacketName(std::string_view name);

#endif  // MOLVEX_BASES_PKT_PKT_FORMAT_H_
