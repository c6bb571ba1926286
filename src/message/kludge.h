// Molvex: netmail tracker and router for FidoNet-technology networks.
// Kludge: one control line of a message split into its first word and the
// rest, and the group (before or after the body) it is written in. The
// message-text codec builds them from stored text and writes them back.
#ifndef MOLVEX_MESSAGE_KLUDGE_H_
#define MOLVEX_MESSAGE_KLUDGE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

/// A control line without its trailing blanks, cut at its first blank:
/// `word` before it, `rest` after the blank run that follows.
struct KludgeLineSplit {
  std::string_view word;
  std::string_view rest;
  bool hasBlank = false;
};
/// Splits a line without its line end; trailing blanks go (never the first
/// character).
KludgeLineSplit SplitKludgeLine(std::string_view line);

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
  /// Takes a split line as SetLine does.
  void AssignSplit(const KludgeLineSplit& split);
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

/// The name an origin line is kept under.
inline constexpr char kOriginName[] = " * Origin:";

enum class KludgeGroup { kLeading, kTrailing };

/// The group an entry is written in: trailing for origin, SEEN-BY, PATH,
/// Via, Recd, Forwarded and tear lines, leading for every other named
/// entry and for nameless entries with a value. Cleared entries and
/// nameless entries without value are written in neither (false).
bool KludgeGroupOf(const Kludge& k, KludgeGroup* group);

#endif  // MOLVEX_MESSAGE_KLUDGE_H_
