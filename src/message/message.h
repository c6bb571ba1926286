// Molvex: netmail tracker and router for FidoNet-technology networks.
// Message: one netmail or echomail message in memory, the form in which every
// base reads and writes, masks test, actions change and templates print it.
// Also its attributes (names, attribute word, FLAGS words) and FTS-0001 dates.
#ifndef MOLVEX_MESSAGE_MESSAGE_H_
#define MOLVEX_MESSAGE_MESSAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "core/ftn_address.h"
#include "message/header_fields.h"
#include "message/kludge.h"

/// A byte translation table; entry 0 is always treated as 0.
using RecodeTable = std::array<unsigned char, 256>;

/// Stores text in a fixed NUL-terminated field: at most N-1 bytes, cut at a
/// NUL in the text, the rest of the field zero-filled.
void SetFieldText(char* field, size_t fieldSize, std::string_view text);
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
  SetFieldText(field, N, text);
}

struct Message {
  /// Flags and attributes, one bit each, in their historical order. The
  /// attributes are described by kAttributes below.
  enum Flag : uint32_t {
    kEchomail = 1u << 0,
    kRenewMsgId = 1u << 1,
    kPvt = 1u << 2,
    kCra = 1u << 3,
    kRcv = 1u << 4,
    kSnt = 1u << 5,
    kAtt = 1u << 6,
    kTrn = 1u << 7,
    kOrp = 1u << 8,
    kKS = 1u << 9,  // K/S
    kLoc = 1u << 10,
    kHld = 1u << 11,
    kFRQ = 1u << 12,
    kRRQ = 1u << 13,
    kIRR = 1u << 14,
    kARQ = 1u << 15,
    kFURQ = 1u << 16,
    kDir = 1u << 17,
    kImm = 1u << 18,
    kCfm = 1u << 19,
    kEmpty = 1u << 20,
    kTFS = 1u << 21,
    kKFS = 1u << 22,
    kScn = 1u << 23,
    kLok = 1u << 24,
    kAS = 1u << 25,  // A/S
    /// Read from a packet: another system wrote it, whatever its header
    /// says. Not stored.
    kFromPacket = 1u << 26,
  };
  static constexpr size_t kSubjectSize = 72;
  static constexpr size_t kNameSize = 36;
  static constexpr size_t kAreaSize = 128;

  /// An empty message: no body, undefined addresses, empty fields, no
  /// kludges, numbers 0, only `empty` set.
  Message();
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;

  /// Frees body and kludges and resets every field but `date`; sets `empty`.
  /// Every reader calls it before filling the message.
  void Clear();

  bool Has(uint32_t flag) const { return (flags & flag) != 0; }
  void Set(uint32_t flag, bool on = true) {
    if (on)
      flags |= flag;
    else
      flags &= ~flag;
  }
  bool echomail() const { return Has(kEchomail); }
  bool empty() const { return Has(kEmpty); }
  bool renewMsgId() const { return Has(kRenewMsgId); }

  /// Names of the set attributes, blank-separated ("Pvt K/S Loc").
  std::string AttrText() const;
  /// Words of the FLAGS kludge for the set attributes ("DIR IMM").
  std::string FlagsText() const;
  /// The FTS-0001 attribute word; bit 0x0400 is always 0.
  uint16_t AttrToWord() const;
  /// Sets the attributes whose bits are set in the word; clears none.
  void AttrFromWord(uint16_t word);
  /// The flags AttrFromWord sets for the word.
  static uint32_t FlagsOfWord(uint16_t word);

  /// Bytes of the body; 0 without one.
  uint32_t BodyLength() const { return static_cast<uint32_t>(body.size()); }
  /// Carriage returns in the body, plus one when the body does not end in
  /// one; 0 without body.
  uint32_t LineCount() const;

  /// Translates body, subject, names and every kludge through the table.
  /// A NUL stays a NUL, and text ends where the table yields a NUL.
  void Recode(const RecodeTable& table);
  /// Copies addresses, body, subject, names, cost, reply links, the raw
  /// *.MSG zone/point words, and every flag from `source`; leaves `date`,
  /// `timesRead`, `kludges`, `area` and `routedVia`.
  Message& CopyHeader(const Message& source);
  /// Stores the bytes (up to a NUL among them) as the body; clears `empty`.
  void SetBody(const char* bytes, size_t length);
  /// Appends an entry whose content the caller sets next (it may hold the
  /// strings of an entry Clear took out, for their buffers).
  Kludge* NewKludge();
  /// Describes the message in the log at level 105.
  void Dump() const;

  /// Views of the names and the subject, valid while the message is.
  HeaderFields Header() const {
    HeaderFields h;
    h.fromName = fromName;
    h.toName = toName;
    h.subject = subject;
    return h;
  }

  void SetSubject(std::string_view s) { SetField(subject, s); }
  void SetFromName(std::string_view s) { SetField(fromName, s); }
  void SetToName(std::string_view s) { SetField(toName, s); }
  void SetArea(std::string_view s) { SetField(area, s); }
  void SetRoutedVia(std::string_view s) { SetField(routedVia, s); }

  /// The text without control lines; lines end in CR. Never holds a NUL;
  /// an absent body is the empty string.
  std::string body;
  FtnAddress fromAddr;
  FtnAddress toAddr;
  char subject[kSubjectSize];
  char fromName[kNameSize];
  char toName[kNameSize];
  /// Control lines in the order read or added, trailer lines included.
  std::list<Kludge> kludges;
  /// Seconds since 1970, from the stored date text read as local time. Kept
  /// in 64 bits so that dates after January 2038 (years 38-69 of the
  /// two-digit window) stay right.
  int64_t date;
  /// Sets `date` from a stored date text (up to a NUL, at most 20
  /// characters), and keeps the text to be stored again as it was.
  void SetStoredDate(std::string_view text);
  /// The date text to store: the one read, while `date` is still the value
  /// read from it; else DateToText(date) (one static buffer).
  const char* DateTextToStore() const;
  uint32_t cost;
  uint32_t timesRead;
  uint32_t replyTo;
  uint32_t nextReply;
  /// Bytes 176-179 and 180-183 of a *.MSG header, carried through unchanged.
  uint32_t hdrZones;
  uint32_t hdrPoints;
  /// Echomail area name from the AREA line; empty for netmail.
  char area[kAreaSize];
  /// Printed address of the link a routing action is sending the message to.
  char routedVia[kAreaSize];
  uint32_t flags;

 private:
  // Entries that Clear took out of `kludges`, kept with their strings for
  // the next message read into this one: a scan reads thousands of
  // messages into one record, and each has several control lines.
  std::list<Kludge> spareKludges_;
  // The stored date text as read, and the date it stood for.
  char storedDate_[21] = {};
  int64_t storedDateFor_ = 0;
  bool hasStoredDate_ = false;
};

/// One attribute: its flag, name, attribute-word bit (0 when none), the
/// FLAGS word written (null when none) and the FLAGS word read (null when
/// none).
struct AttributeInfo {
  uint32_t flag;
  const char* name;
  uint16_t wordBit;
  const char* flagsWritten;
  const char* flagsRead;
};
constexpr size_t kAttributeCount = 23;
/// The attributes in the order in which AttrText names them.
extern const AttributeInfo kAttributes[kAttributeCount];

/// "Jan" ... "Dec", as dates and Via lines print them whatever the locale.
extern const char* const kMonthNames[12];

/// FTS-0001 date text "DD Mon YY  HH:MM:SS" of the time in local time. The
/// text lives in one static buffer that the next call overwrites.
const char* DateToText(int64_t time);
/// The local time of a date text; never fails (fields not read count 0, an
/// unknown month is January, years below 70 are 20xx).
int64_t DateFromText(const char* text);
/// Current time times 8 plus a per-run counter, wrapping at 32 bits; differs
/// between calls of one run. MSGID serials, packet names, templates.
uint32_t NextSerial();

#endif  // MOLVEX_MESSAGE_MESSAGE_H_
