// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "app/getopt.h"

#include <cstring>

int GetOpt(int argc, char* const argv[], const char* options, GetOptState* st) {
  st->arg = nullptr;
  if (st->charIndex == 1) {
    if (st->index >= argc) return -1;
    const char* a = argv[st->index];
    if (a[0] != '-') return -1;
    if (a[1] == '\0') return '?';  // a lone "-"
    if (a[1] == '-' && a[2] == '\0') {
      ++st->index;
      return -1;
    }
  }
  const char* a = argv[st->index];
  char c = a[st->charIndex];
  const char* optionAt = (c != ':') ? strchr(options, c) : nullptr;
  auto advance = [&] {
    if (a[++st->charIndex] == '\0') {
      ++st->index;
      st->charIndex = 1;
    }
  };
  if (!optionAt || c == '\0') {
    fprintf(st->err, "%s: illegal option -- %c\n", argv[0], c);
    advance();
    return '?';
  }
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
      ++st->index;
      st->charIndex = 1;
      return '?';
    }
    return c;
  }
  advance();
  return c;
}
