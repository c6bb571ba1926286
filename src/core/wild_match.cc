// Molvex: netmail tracker and router for FidoNet-technology networks.
// The matcher answers match, no match or give up; "give up" stops the star
// search early once the text is used up, which keeps patterns with many
// stars from going exponential on a miss. The text's characters pass through
// a fold (identity or upper-casing) as they are compared, so a case-blind
// comparison needs no copy of the text.
#include "core/wild_match.h"

#include <string>

#include "core/oem.h"

namespace {

enum Answer { kMatch, kNoMatch, kGiveUp };

struct SameChar {
  unsigned char operator()(unsigned char c) const { return c; }
};
struct UpperChar {
  unsigned char operator()(unsigned char c) const { return OemUpperChar(c); }
};

template <class Fold>
Answer Match(const unsigned char* t, const unsigned char* p, Fold fold) {
  for (; *p; ++t, ++p) {
    if (!*t && *p != '*') return kGiveUp;
    const unsigned char tc = fold(*t);
    switch (*p) {
      case '?':
        break;
      case '#':
        if (tc < '0' || tc > '9') return kNoMatch;
        break;
      case '$':
        if (tc < 33 || tc > 127) return kNoMatch;
        break;
      case '\\':
        // A backslash in the text is a path separator and matches the
        // pattern's backslash as it stands ("c:\mail\*.msg"); elsewhere the
        // backslash takes the next pattern character literally ("a\*").
        if (tc == '\\') break;
        if (p[1]) ++p;
        if (tc != *p) return kNoMatch;
        break;
      case '[': {
        const unsigned char* q = p + 1;
        bool negate = false;
        if (*q == '!') {
          negate = true;
          ++q;
        }
        if (!*q) return kNoMatch;  // "[" or "[!" at the end: nothing to match
        bool member = false;
        signed char c = static_cast<signed char>(tc);
        signed char prev = static_cast<signed char>(*q);
        if (*q == tc) member = true;
        ++q;
        while (*q && *q != ']') {
          if (*q == '-' && q[1] && q[1] != ']') {
            signed char hi = static_cast<signed char>(q[1]);
            if (c >= prev && c <= hi) member = true;
            prev = hi;
            q += 2;
            continue;
          }
          if (*q == tc) member = true;
          prev = static_cast<signed char>(*q);
          ++q;
        }
        if (member == negate) return kNoMatch;
        // Leave p on the "]" (or the last character) so the loop steps past.
        p = *q ? q : q - 1;
        break;
      }
      case '*': {
        while (p[1] == '*') ++p;
        if (!p[1]) return kMatch;
        // A star before a character that stands for itself: only the places
        // where the text has that character can start the rest ("*word*"
        // over a body walks it once, not once per character).
        const unsigned char next = p[1];
        const bool literal = next != '?' && next != '#' && next != '$' && next != '\\' &&
                             next != '[';
        for (; *t; ++t) {
          if (literal && fold(*t) != next) continue;
          Answer a = Match(t, p + 1, fold);
          if (a != kNoMatch) return a;
        }
        return kGiveUp;
      }
      default:
        if (tc != *p) return kNoMatch;
        break;
    }
  }
  return *t ? kNoMatch : kMatch;
}

}  // namespace

bool WildMatch(const char* text, const char* pattern) {
  if (!text || !pattern) return false;
  if (pattern[0] == '*' && pattern[1] == '\0') return true;
  return Match(reinterpret_cast<const unsigned char*>(text),
               reinterpret_cast<const unsigned char*>(pattern),
               SameChar()) == kMatch;
}

bool WildMatchUpperText(const char* text, const char* upperPattern) {
  if (!text || !upperPattern) return false;
  if (upperPattern[0] == '*' && upperPattern[1] == '\0') return true;
  return Match(reinterpret_cast<const unsigned char*>(text),
               reinterpret_cast<const unsigned char*>(upperPattern),
               UpperChar()) == kMatch;
}

bool WildMatchNoCase(const char* text, const char* pattern) {
  if (!text || !pattern) return false;
  std::string p(pattern);
  OemUpper(p.data());
  return WildMatchUpperText(text, p.c_str());
}
