// Molvex: netmail tracker and router for FidoNet-technology networks.
// Address parsing is forgiving: text that is not an address yields
// undefined parts, and callers decide what an undefined part means.
#include "core/ftn_address.h"


namespace {

// Compared as signed char, so bytes of 0x80 and above count as blank and end a word.
inline bool AboveBlank(char c) { return static_cast<signed char>(c) > ' '; }

// Each mask character yields one flag and advances one position. Digits are read to the first
// non-digit, and a number above 65535 is still consumed but gives AF_UNDEF. Any other character
// gives AF_UNDEF without moving the cursor.
int32_t ParsePart(const char** cursor) {
  const char* p = *cursor;
  switch (*p) {
    case '*': ++*cursor; return AF_ANY;
    case '#': ++*cursor; return AF_LISTED;
    case '%': ++*cursor; return AF_TO;
    case '$': ++*cursor; return AF_FROM;
    case '@': ++*cursor; return AF_OURS;
    case '&': ++*cursor; return AF_BELOW;
    case 'H': ++*cursor; return AF_HOLD;
    case 'U': ++*cursor; return AF_HUB;
    case 'P': ++*cursor; return AF_PVT;
    case 'D': ++*cursor; return AF_DOWN;
    default: break;
  }
  if (*p < '0' || *p > '9') return AF_UNDEF;
  uint32_t v = 0;
  bool big = false;
  while (*p >= '0' && *p <= '9') {
    if (!big) {
      v = v * 10 + static_cast<uint32_t>(*p - '0');
      if (v > 65535) big = true;
    }
    ++p;
  }
  *cursor = p;
  return big ? AF_UNDEF : static_cast<int32_t>(v);
}

bool Undef(int32_t part) { return (part & AF_UNDEF) != 0; }

void SkipWord(const char** cursor) {
  while (AboveBlank(**cursor)) ++*cursor;
}

void AppendPart(std::string* s, int32_t part) {
  if (part & AF_NOT) *s += '!';
  if (part & AF_ANY) *s += '*';
  else if (part & AF_UNDEF) *s += '?';
  else if (part & AF_LISTED) *s += '#';
  else if (part & AF_FROM) *s += '$';
  else if (part & AF_TO) *s += '%';
  else if (part & AF_OURS) *s += '@';
  else if (part & AF_BELOW) *s += '&';
  else if (part & AF_HOLD) *s += 'H';
  else if (part & AF_PVT) *s += 'P';
  else if (part & AF_DOWN) *s += 'D';
  else if (part & AF_HUB) *s += 'U';
  else *s += std::to_string(part & 0xffff);
}

}  // namespace

int FtnAddress::Parse(const char** cursor) {
  const char* c = *cursor;
  // Null or empty input leaves all four parts undefined and returns 0; every other input returns
  // 1.
  if (!c || !*c) {
    zone = net = node = point = AF_UNDEF;
    return 0;
  }
  while (*c == ' ') ++c;
  bool negate = false;
  if (*c == '!') {
    negate = true;
    ++c;
  }

  // Trace of "2:5020/100.3": zone 2 before ':', net 5020 before '/', node 100 stopping at '.',
  // then point 3. A failed part leaves c unmoved, so the next part retries at the same place.
  const char* t = c;
  zone = ParsePart(&t);
  if (Undef(zone) || zone == AF_BELOW || *t != ':') {
    zone = AF_UNDEF;
  } else {
    c = t + 1;
  }

  t = c;
  net = ParsePart(&t);
  if (Undef(net) || net == AF_BELOW || *t != '/') {
    net = AF_UNDEF;
  } else {
    c = t + 1;
  }

  if (*c == '.') {
    ++c;
    node = AF_UNDEF;
  } else {
    t = c;
    node = ParsePart(&t);
    // '&' is refused as zone, net or node. c does not move past it, so the trailing-text check
    // below makes the whole address undefined. Only the point may be '&'.
    if (node == AF_BELOW) {
      node = AF_UNDEF;
    } else if (!Undef(node) && *t != '.' && *t != '\0' && *t != ' ' && *t != '@') {
      node = AF_UNDEF;
      c = t;
    } else {
      c = t;
    }
  }

  if (*c == '.') {
    ++c;
    point = ParsePart(&c);
  } else {
    point = AF_UNDEF;
  }

  // A lone word that parsed as a node, with the other three parts undefined, is copied to all four
  // when it carries a mask bit.
  if ((node & AF_MASKBITS) && Undef(zone) && Undef(net) && Undef(point))
    zone = net = point = node;

  // A zone without a net, or a net without a node, makes the whole address undefined and skips the
  // rest of the word.
  if (!Undef(zone) && Undef(net)) {
    zone = net = node = point = AF_UNDEF;
    SkipWord(&c);
  } else if (!Undef(net) && Undef(node)) {
    zone = net = node = point = AF_UNDEF;
    SkipWord(&c);
  }

  // A domain after '@' is skipped without being stored.
  if (*c == '@') {
    ++c;
    SkipWord(&c);
  }

  // Any non-blank text left after the address makes all four parts undefined.
  if (AboveBlank(*c)) {
    zone = net = node = point = AF_UNDEF;
    SkipWord(&c);
  }

  // A node carrying AF_TO spreads it to zone and net unless the point carries it too.
  if ((node & AF_TO) && !(point & AF_TO)) zone = net = AF_TO;
  // A complete zone:net/node with no point gets point 0.
  if (Undef(point) && !Undef(zone) && !Undef(net) && !Undef(node)) point = 0;
  // Negation is kept only as the AF_NOT bit on the zone.
  if (negate) zone |= AF_NOT;
  *cursor = c;
  return 1;
}

FtnAddress FtnAddress::FromText(const char* text) {
  FtnAddress a;
  const char* c = text ? text : "";
  a.Parse(&c);
  return a;
}

std::string FtnAddress::ToStr() const {
  std::string s;
  AppendPart(&s, zone);
  s += ':';
  AppendPart(&s, net);
  s += '/';
  AppendPart(&s, node);
  // Point 0 and an undefined point are both left out, so "2:5020/100.0" prints as "2:5020/100".
  if (point != 0 && !Undef(point)) {
    s += '.';
    AppendPart(&s, point);
  }
  return s;
}

bool FtnAddress::IsDefined() const {
  // Defined when any one of the four parts is defined.
  return !(Undef(zone) && Undef(net) && Undef(node) && Undef(point));
}

bool FtnAddress::IsMask() const {
  return ((zone | net | node | point) & AF_MASKBITS) != 0;
}

