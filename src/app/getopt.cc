// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "app/getopt.h"

#include <cstring>

// Returns one option per call and keeps its place across calls in st->index (the word) and
// st->charIndex (the letter within it), so callers loop until -1. Only at charIndex 1, a new word,
// are the end, "--" and long options checked; otherwise scanning goes on inside a group such as
// "-ab".
int GetOpt(int argc, char* const argv[], const char* options, GetOptState* st,
           const LongOption* longOptions) {
  st->arg = nullptr;
  if (st->charIndex == 1) {
    if (st->index >= argc) return -1;
    const char* a = argv[st->index];
    if (a[0] != '-') return -1;
    if (a[1] == '\0') {  // a lone "-"
      st->failed = true;
      return '?';
    }
    if (a[1] == '-' && a[2] == '\0') {
      ++st->index;
      return -1;
    }
    if (a[1] == '-') {
      ++st->index;
      for (const LongOption* o = longOptions; o && o->name; ++o)
        if (strcmp(a + 2, o->name) == 0) return o->code;
      fprintf(st->err, "%s: unrecognized option '%s'\n", argv[0], a);
      st->failed = true;
      return '?';
    }
  }
  const char* a = argv[st->index];
  char c = a[st->charIndex];
  // ':' marks arguments in the option string, so it is never matched as an option letter.
  const char* optionAt = (c != ':') ? strchr(options, c) : nullptr;
  auto advance = [&] {
    if (a[++st->charIndex] == '\0') {
      ++st->index;
      st->charIndex = 1;
    }
  };
  if (!optionAt || c == '\0') {
    fprintf(st->err, "%s: illegal option -- %c\n", argv[0], c);
    st->failed = true;
    advance();
    return '?';
  }
  // The value is the rest of this word ("-cfile") or else the next word ("-c file"); either way
  // scanning resumes at the next word.
  if (optionAt[1] == ':') {
    if (a[st->charIndex + 1] != '\0') {
      st->arg = a + st->charIndex + 1;
      ++st->index;
      st->charIndex = 1;
    } else if (st->index + 1 < argc) {
      st->arg = argv[st->index + 1];
      st->index += 2;
      st->charIndex = 1;
    } else {
      fprintf(st->err, "%s: option requires an argument -- %c\n", argv[0], c);
      st->failed = true;
      ++st->index;
      st->charIndex = 1;
      return '?';
    }
    return c;
  }
  advance();
  return c;
}
