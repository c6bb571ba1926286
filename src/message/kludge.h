// Molvex: netmail tracker and router for FidoNet-technology networks.
// Kludges and message text: splitting a stored text into the AREA line,
// control lines, body and trailer lines; letting INTL, FMPT, TOPT, MSGID,
// FLAGS and the origin line fill the header; and building the text again.
#ifndef MOLVEX_MESSAGE_KLUDGE_H_
#define MOLVEX_MESSAGE_KLUDGE_H_

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

struct Message;

/// One control line split into its first word (`name`, the control
/// character included) and the rest after the blank run (`value`). Lines
/// of any length are kept whole. An entry with neither is cleared: it stays
/// in the list and every reader skips it.
struct Kludge {
  /// A cleared entry.
  Kludge() = default;
  /// Copies both; null means absent.
  Kludge(const char* name, const char* value);
  /// Splits a line without its line end. An empty line gives a cleared
  /// entry; trailing blanks go (never the first character); a line that
  /// starts with a blank has the empty name; "* Origin:" at the start of
  /// the value makes an origin entry, name " * Origin:".
  explicit Kludge(std::string_view line);

  /// The same split into this entry, reusing the strings it holds.
  void SetLine(std::string_view line);
  /// Sets both, reusing the strings this entry holds; no value is absent.
  void Assign(std::string_view newName, std::optional<std::string_view> newValue);
  /// Replaces both with copies; null means absent.
  void Set(const char* name, const char* value);
  void MakeCleared() {
    name.reset();
    value.reset();
  }
  bool Cleared() const { return !name && !value; }
  /// Null when absent.
  const char* NameText() const { return name ? name->c_str() : nullptr; }
  const char* ValueText() const { return value ? value->c_str() : nullptr; }
  /// Translates value, then name; text ends where the table yields a NUL.
  void Recode(const std::array<unsigned char, 256>& table);

  std::optional<std::string> name;
  std::optional<std::string> value;
};

enum class KludgeGroup { kLeading, kTrailing };

/// The group an entry is written in: trailing for origin, SEEN-BY, PATH,
/// Via, Recd, Forwarded and tear lines, leading for every other named
/// entry and for nameless entries with a value. Cleared entries and
/// nameless entries without value are written in neither (false).
bool KludgeGroupOf(const Kludge& k, KludgeGroup* group);

/// Fills body, kludges, area, echomail, empty and address parts from a
/// stored text, which ends at its first NUL or at the end of the view. The
/// caller has cleared the message. The text is not changed.
void SetText(Message& msg, std::string_view stored);
/// The same for a NUL-terminated text; null is the empty text.
void SetText(Message& msg, const char* text);
/// Takes the line at *cursor, lets it fill the header, appends it to the
/// kludges and moves *cursor past the line and its line end.
void ParseKludgeLine(Message& msg, const char** cursor);
/// Rebuilds the INTL, MSGID (with `renewMsgId`), FMPT, TOPT, FLAGS and
/// origin lines from the header and appends the missing ones.
void UpdateKludges(Message& msg);
/// The lines of one group, each ended by CR; empty when there is none.
std::string KludgeText(const Message& msg, KludgeGroup group);
/// Appends the lines of one group to *out; false when there was none.
bool AppendKludgeText(const Message& msg, KludgeGroup group, std::string* out);
/// The whole stored text after UpdateKludges: leading lines, body (ended by
/// CR), trailing lines and the closing NUL, appended to *out.
void WriteText(Message& msg, std::string* out);
/// The same, written to an open file. False on the first failed write; the
/// file stays open either way.
bool WriteText(Message& msg, FILE* file);
/// With UseOwnZone on: every address whose zone is undefined takes the zone
/// of our address towards it.
void ApplyOwnZone(Message& msg);

#endif  // MOLVEX_MESSAGE_KLUDGE_H_
