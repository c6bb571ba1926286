// Molvex: netmail tracker and router for FidoNet-technology networks.
// Header fields are carried as stored and judged only on request, so a
// header that other software wrote reads back to the same 58 bytes.
#include "bases/pkt/pkt_format.h"

#include <cstring>
#include <ctime>

#include "core/checkpoint.h"
#include "core/coding.h"
#include "core/oem.h"
#include "platform/clock.h"

using namespace pktfmt;

namespace {

// Keeps the low 16 bits of an address part, so 65537 becomes 1 and -1 becomes 0xFFFF.
uint16_t Low16(int32_t part) { return static_cast<uint16_t>(part & 0xffff); }

// Exchanges the two bytes of a word: 0x0100 becomes 0x0001, which is how the copy at 40 is
// compared with the capability word at 44.
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// The string up to its first NUL, at most `limit` bytes of it.
std::string_view Cut(const std::string& s, size_t limit) {
  // Without a NUL the whole string counts: "abc\0def" with limit 35 gives "abc", and a 40-byte
  // name with limit 35 gives 35 bytes.
  size_t n = s.find('\0');
  if (n == std::string::npos) n = s.size();
  return std::string_view(s.data(), n < limit ? n : limit);
}

// Appends the bytes and then their NUL, so a 35-byte cut takes 36 bytes in the record.
void PutString(std::string* out, std::string_view s) {
  out->append(s.data(), s.size());
  out->push_back('\0');
}

}  // namespace

// Written in offset order: twelve words reach 24, two bytes 26, the password 34, four words 42,
// two bytes 44, five words 54 and the product data 58, which is kHeaderSize.
void PacketHeader::EncodeTo(std::string* out) const {
  PutFixed16(out, origNode);
  PutFixed16(out, destNode);
  PutFixed16(out, year);
  PutFixed16(out, month);
  PutFixed16(out, day);
  PutFixed16(out, hour);
  PutFixed16(out, minute);
  PutFixed16(out, second);
  PutFixed16(out, baud);
  PutFixed16(out, version);
  PutFixed16(out, origNet);
  PutFixed16(out, destNet);
  out->push_back(static_cast<char>(productLow));
  out->push_back(static_cast<char>(revisionMajor));
  out->append(reinterpret_cast<const char*>(password), kPasswordSize);
  PutFixed16(out, qOrigZone);
  PutFixed16(out, qDestZone);
  PutFixed16(out, auxNet);
  PutFixed16(out, capabilityCopy);
  out->push_back(static_cast<char>(productHigh));
  out->push_back(static_cast<char>(revisionMinor));
  PutFixed16(out, capability);
  PutFixed16(out, origZone);
  PutFixed16(out, destZone);
  PutFixed16(out, origPoint);
  PutFixed16(out, destPoint);
  out->append(reinterpret_cast<const char*>(productData), kProductDataSize);
}

bool PacketHeader::DecodeFrom(const uint8_t* p, size_t size) {
  CrashCheckpoint = 601;
  if (size < kHeaderSize) return false;
  // Each field is read from its own offset constant and no value is judged, which is what lets
  // EncodeTo give back the same bytes.
  origNode = DecodeFixed16(p + kOrigNode);
  destNode = DecodeFixed16(p + kDestNode);
  year = DecodeFixed16(p + kYear);
  month = DecodeFixed16(p + kMonth);
  day = DecodeFixed16(p + kDay);
  hour = DecodeFixed16(p + kHour);
  minute = DecodeFixed16(p + kMinute);
  second = DecodeFixed16(p + kSecond);
  baud = DecodeFixed16(p + kBaud);
  version = DecodeFixed16(p + kVersion);
  origNet = DecodeFixed16(p + kOrigNet);
  destNet = DecodeFixed16(p + kDestNet);
  productLow = p[kProductLow];
  revisionMajor = p[kRevisionMajor];
  memcpy(password, p + kPassword, kPasswordSize);
  qOrigZone = DecodeFixed16(p + kQOrigZone);
  qDestZone = DecodeFixed16(p + kQDestZone);
  auxNet = DecodeFixed16(p + kAuxNet);
  capabilityCopy = DecodeFixed16(p + kCapabilityCopy);
  productHigh = p[kProductHigh];
  revisionMinor = p[kRevisionMinor];
  capability = DecodeFixed16(p + kCapability);
  origZone = DecodeFixed16(p + kOrigZone);
  destZone = DecodeFixed16(p + kDestZone);
  origPoint = DecodeFixed16(p + kOrigPoint);
  destPoint = DecodeFixed16(p + kDestPoint);
  memcpy(productData, p + kProductData, kProductDataSize);
  return true;
}

bool PacketHeader::KnownFormat() const {
  // A type 2 header with both capability words 0 passes; capability 3 with copy 0x0300 fails, as
  // neither word is 0 or 1 and the copy is neither 0 nor 0x0100.
  if (version != kPacketVersion) return false;
  return capability == 0 || capability == 1 || capabilityCopy == 0 ||
         capabilityCopy == 0x0100;
}

PacketKind PacketHeader::Kind() const {
  // Type 2+ is tested first, so a header with baud 2 and a matching capability word counts as type
  // 2+; capability 1 with copy 0x0100 swaps to 1 and matches.
  if ((capability & 1) && Swap16(capabilityCopy) == capability)
    return PacketKind::kType2Plus;
  if (baud == 2) return PacketKind::kType22;
  return PacketKind::kType2;
}

FtnAddress PacketHeader::Sender() const {
  PacketKind kind = Kind();
  FtnAddress a;
  a.zone = qOrigZone;
  // Some type 2+ writers fill only the FSC-0048 copy of the zone.
  if (a.zone == 0 && kind == PacketKind::kType2Plus) a.zone = origZone;
  // A point sender holds 0xFFFF at 20, so its real net comes from auxNet at 38.
  a.net = origNet == 0xFFFF ? auxNet : origNet;
  a.node = origNode;
  // Type 2.2 keeps the points where type 2 keeps the year and month.
  a.point = kind == PacketKind::kType22 ? year : origPoint;
  return a;
}

std::string_view PacketHeader::Password() const {
  // strnlen stops at 8, so a password filling all 8 bytes without a NUL still gives an 8-byte
  // view.
  const char* s = reinterpret_cast<const char*>(password);
  return std::string_view(s, strnlen(s, kPasswordSize));
}

void PacketHeader::SetPassword(std::string_view text) {
  memset(password, 0, kPasswordSize);
  size_t n = 0;
  // Stops at the eighth byte or at a NUL: "secretpass" is stored as "secretpa", and the memset
  // leaves the unused bytes NUL.
  while (n < text.size() && n < kPasswordSize && text[n] != '\0') {
    password[n] = static_cast<uint8_t>(text[n]);
    ++n;
  }
}

bool PacketHeader::PasswordMatches(std::string_view expected) const {
  std::string_view have = Password();
  // Lengths are compared first, so "abc" never matches "abcd"; only then is each byte compared
  // after OemUpperChar.
  if (have.size() != expected.size()) return false;
  for (size_t i = 0; i < have.size(); ++i)
    if (OemUpperChar(static_cast<unsigned char>(have[i])) !=
        OemUpperChar(static_cast<unsigned char>(expected[i])))
      return false;
  return true;
}

PacketHeader MakePacketHeader(const FtnAddress& ours, const FtnAddress& link,
                              std::string_view password, int64_t now) {
  CrashCheckpoint = 602;
  PacketHeader h;
  struct tm tm {};
  // When LocalTime fails, the date and time words stay 0.
  if (platform::LocalTime(now, &tm)) {
    h.year = static_cast<uint16_t>(tm.tm_year + 1900);
    // tm_mon already runs 0-11, the range the header stores; tm_year counts from 1900.
    h.month = static_cast<uint16_t>(tm.tm_mon);
    h.day = static_cast<uint16_t>(tm.tm_mday);
    h.hour = static_cast<uint16_t>(tm.tm_hour);
    h.minute = static_cast<uint16_t>(tm.tm_min);
    h.second = static_cast<uint16_t>(tm.tm_sec);
  }
  h.origNode = Low16(ours.node);
  h.destNode = Low16(link.node);
  h.baud = kBaudWritten;
  h.version = kPacketVersion;
  h.origNet = Low16(ours.net);
  h.destNet = Low16(link.net);
  h.productLow = static_cast<uint8_t>(kProductCode & 0xff);
  h.revisionMajor = kRevisionMajorWritten;
  h.SetPassword(password);
  h.qOrigZone = Low16(ours.zone);
  h.qDestZone = Low16(link.zone);
  h.auxNet = 0;
  // Capability 1 with its swapped copy 0x0100 makes Kind() read this header back as type 2+.
  h.capabilityCopy = 0x0100;
  h.productHigh = static_cast<uint8_t>(kProductCode >> 8);
  h.revisionMinor = kRevisionMinorWritten;
  h.capability = 0x0001;
  // The zones go both to 34/36 and to 46/48, so a reader of either place finds them.
  h.origZone = h.qOrigZone;
  h.destZone = h.qDestZone;
  h.origPoint = Low16(ours.point);
  h.destPoint = Low16(link.point);
  return h;
}

void PackedFixed::SetDate(std::string_view text) {
  // Text past 20 bytes is dropped and shorter text leaves the rest NUL; date[20] keeps the
  // terminator ResetDate set.
  memset(date, 0, sizeof date);
  memcpy(date, text.data(), text.size() < kDateSize ? text.size() : kDateSize);
}

std::string_view PackedFixed::DateText() const {
  return std::string_view(date, strnlen(date, kDateSize));
}

void PackedView::CopyTo(PackedMessage* out) const {
  // Assigning through the PackedFixed base copies only the words and date; the strings are then
  // copied out of their views, so the message outlives the buffer they pointed into.
  static_cast<PackedFixed&>(*out) = *this;
  out->toName.assign(toName);
  out->fromName.assign(fromName);
  out->subject.assign(subject);
  out->text.assign(text);
}

void PackedMessage::EncodeTo(std::string* out) const {
  CrashCheckpoint = 603;
  PutFixed16(out, kMessageType);
  PutFixed16(out, origNode);
  PutFixed16(out, destNode);
  PutFixed16(out, origNet);
  PutFixed16(out, destNet);
  PutFixed16(out, attribute);
  PutFixed16(out, cost);
  PutFixedText(out, date, kDateSize);
  // Names are cut to 35 bytes and the subject to 71, so with their NULs they take at most 36 and
  // 72; the text is cut only at an inner NUL.
  PutString(out, Cut(toName, kNameSize - 1));
  PutString(out, Cut(fromName, kNameSize - 1));
  PutString(out, Cut(subject, kSubjectSize - 1));
  PutString(out, Cut(text, text.size()));
}

void PutPacketEnd(std::string* out) { PutFixed16(out, kEndType); }

void EncodePacket(const PacketHeader& header,
                  const std::vector<PackedMessage>& messages, std::string* out) {
  // With no messages the packet is 60 bytes: the header and the closing word.
  out->clear();
  header.EncodeTo(out);
  for (const PackedMessage& m : messages) m.EncodeTo(out);
  PutPacketEnd(out);
}

bool IsPacketName(std::string_view name) {
  // sizeof counts the literal's NUL, so n is 4 for ".pkt".
  constexpr size_t n = sizeof kPacketSuffix - 1;
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    // Only ASCII capitals are folded, so "0001ABCD.PKT" matches.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPacketSuffix[i]) return false;
  }
  return true;
}
