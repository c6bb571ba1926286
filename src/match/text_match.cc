// Molvex: netmail tracker and router for FidoNet-technology networks.
// The field is upper-cased character by character as it is compared, so a
// scan over thousands of messages never copies a subject or a body.
#include "match/text_match.h"

#include <cstring>

#include "core/oem.h"
#include "core/wild_match.h"

namespace {

// Whether the upper-cased needle occurs in the field read upper-cased. The
// field is searched for the two bytes that fold to the needle's first
// character before anything is folded (fields are short: a plain loop
// beats memchr here).
bool ContainsUpper(const char* field, const std::string& needle,
                   unsigned char first, unsigned char firstOther) {
  if (needle.empty()) return true;
  const size_t rest = needle.size() - 1;
  for (const char* f = field; *f; ++f) {
    const unsigned char c = static_cast<unsigned char>(*f);
    if (c != first && c != firstOther) continue;
    size_t i = 0;
    while (i < rest && f[1 + i] &&
           OemUpperChar(static_cast<unsigned char>(f[1 + i])) ==
               static_cast<unsigned char>(needle[1 + i]))
      ++i;
    if (i == rest) return true;
    if (!f[1 + i]) return false;  // the field ended: no later start can fit
  }
  return false;
}

}  // namespace

TextPattern::TextPattern(std::string_view pattern) : text_(pattern) {
  all_ = text_ == "*";
  std::string_view rest = pattern;
  if (!rest.empty() && rest[0] == '!') {
    negated_ = true;
    rest.remove_prefix(1);
  }
  if (!rest.empty() && rest[0] == '~') {
    substring_ = true;
    rest.remove_prefix(1);
  }
  // A NUL cannot occur in a field; the pattern ends there as the field does.
  upper_.assign(rest.substr(0, rest.find('\0')));
  OemUpper(upper_.data());
  // The characters a wildcard pattern gives a meaning of their own; a
  // NUL cannot lead, as the pattern ends there.
  if (!substring_ && !all_ && !upper_.empty() && !strchr("*?#$[\\", upper_[0]))
    lead_ = static_cast<unsigned char>(upper_[0]);
  if (!upper_.empty()) {
    first_ = firstOther_ = static_cast<unsigned char>(upper_[0]);
    for (int b = 1; b < 256; ++b)
      if (b != first_ && OemUpperChar(static_cast<unsigned char>(b)) == first_)
        firstOther_ = static_cast<unsigned char>(b);
  }
}

bool TextPattern::MatchesBeyondLead(const char* field) const {
  if (all_) return true;
  if (!field) return false;
  bool found = substring_ ? ContainsUpper(field, upper_, first_, firstOther_)
                          : WildMatchUpperText(field, upper_.c_str());
  return found != negated_;
}

bool TextMatch(const char* field, const char* pattern) {
  if (!pattern) return false;
  return TextMatch(field, TextPattern(pattern));
}
