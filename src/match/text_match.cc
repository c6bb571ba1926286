// Molvex: netmail tracker and router for FidoNet-technology networks.
// The field is upper-cased character by character as it is compared, so a
// scan over thousands of messages never copies a subject or a body.
#include "match/text_match.h"

#include <cstring>

#include "core/oem.h"
#include "core/wild_match.h"

namespace {

// Whether the upper-cased needle occurs in the field read upper-cased.
bool ContainsUpper(const char* field, const std::string& needle) {
  if (needle.empty()) return true;
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  const size_t rest = needle.size() - 1;
  for (const char* f = field; *f; ++f) {
    if (OemUpperChar(static_cast<unsigned char>(*f)) != first) continue;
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
}

bool TextMatch(const char* field, const TextPattern& pattern) {
  if (pattern.all_) return true;
  if (!field) return false;
  bool found = pattern.substring_
                   ? ContainsUpper(field, pattern.upper_)
                   : WildMatchUpperText(field, pattern.upper_.c_str());
  return found != pattern.negated_;
}

bool TextMatch(const char* field, const char* pattern) {
  if (!pattern) return false;
  return TextMatch(field, TextPattern(pattern));
}
