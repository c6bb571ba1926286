// Molvex: netmail tracker and router for FidoNet-technology networks.
// TextMatch: the comparison of one text field of a message with a mask's
// pattern, blind to case (national letters included): "*" alone matches
// anything, a leading "!" inverts, a leading "~" searches for a substring,
// anything else is a wildcard pattern.
#ifndef MOLVEX_MATCH_TEXT_MATCH_H_
#define MOLVEX_MATCH_TEXT_MATCH_H_

#include <string>
#include <string_view>

#include "core/oem.h"

/// A pattern prepared once, when the configuration is read, so that the
/// comparisons of a scan neither copy nor upper-case it again.
class TextPattern {
 public:
  TextPattern() : TextPattern("*") {}
  explicit TextPattern(std::string_view pattern);

  /// The pattern as written in the configuration.
  const std::string& text() const { return text_; }
  /// Exactly "*".
  bool MatchesAll() const { return all_; }
  /// TextMatch for a pattern that is not "*".
  bool Matches(const char* field) const {
    // Most fields a scan compares differ from a pattern at once: a pattern
    // that starts with a plain character refuses them here, unfolded.
    if (lead_ >= 0 && field && OemUpperChar(static_cast<unsigned char>(*field)) != lead_)
      return negated_;
    return MatchesBeyondLead(field);
  }

 private:
  /// Matches once the first character of the field was not found wrong.
  bool MatchesBeyondLead(const char* field) const;

  std::string text_;
  std::string upper_;  // after "!" and "~", upper-cased
  bool all_ = false;
  bool negated_ = false;
  bool substring_ = false;
  // For a wildcard pattern that starts with a character standing for
  // itself: that character, upper-cased, which every field it matches
  // starts with once folded; else -1.
  int lead_ = -1;
  // The bytes that fold to the first character of upper_.
  unsigned char first_ = 0;
  unsigned char firstOther_ = 0;
};

/// Whether the field (null when the message lacks it) matches. A missing
/// field matches only the pattern "*". Allocates nothing.
inline bool TextMatch(const char* field, const TextPattern& pattern) {
  return pattern.MatchesAll() || pattern.Matches(field);
}
/// The same for a pattern used once.
bool TextMatch(const char* field, const char* pattern);

#endif  // MOLVEX_MATCH_TEXT_MATCH_H_
