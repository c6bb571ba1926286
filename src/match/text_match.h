// Molvex: netmail tracker and router for FidoNet-technology networks.
// TextMatch: the comparison of one text field of a message with a mask's
// pattern, blind to case (national letters included): "*" alone matches
// anything, a leading "!" inverts, a leading "~" searches for a substring,
// anything else is a wildcard pattern.
#ifndef MOLVEX_MATCH_TEXT_MATCH_H_
#define MOLVEX_MATCH_TEXT_MATCH_H_

#include <string>
#include <string_view>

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

 private:
  friend bool TextMatch(const char* field, const TextPattern& pattern);

  std::string text_;
  std::string upper_;  // after "!" and "~", upper-cased
  bool all_ = false;
  bool negated_ = false;
  bool substring_ = false;
};

/// Whether the field (null when the message lacks it) matches. A missing
/// field matches only the pattern "*". Allocates nothing.
bool TextMatch(const char* field, const TextPattern& pattern);
/// The same for a pattern used once.
bool TextMatch(const char* field, const char* pattern);

#endif  // MOLVEX_MATCH_TEXT_MATCH_H_
