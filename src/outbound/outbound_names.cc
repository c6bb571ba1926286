// Molvex: netmail tracker and router for FidoNet-technology networks.
// Lower case throughout: the mailer on this system creates its own flags
// and directories in lower case and opens zone and point directories by
// their lower-case names only, so files under other spellings may never
// be sent.
#include "outbound/outbound_names.h"

#include <cstdio>
#include <iterator>

#include "core/own_addresses.h"
#include "message/message.h"
#include "platform/file_ops.h"

namespace {

struct FlavourNames {
  const char* packet;
  const char* attachList;
};

constexpr FlavourNames kFlavours[] = {
    {".dut", ".dlo"},  // Direct
    {".cut", ".clo"},  // Crash
    {".hut", ".hlo"},  // Hold
    {".out", ".flo"},  // Normal
    {"", ""},          // the attach packet
};

unsigned Part(int32_t part) { return static_cast<unsigned>(part & 0xffff); }

// `digits` base-32 digits of the value, most significant first; higher
// digits are dropped.
std::string Base32(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    s[static_cast<size_t>(i)] = kDigits[value & 31];
    value >>= 5;
  }
  return s;
}

std::string Dotted(const FtnAddress& a) {
  char buf[48];
  snprintf(buf, sizeof buf, "%u.%u.%u.%u", Part(a.zone), Part(a.net), Part(a.node),
           Part(a.point));
  return buf;
}

// The value in lower-case hexadecimal, at least `digits` of them: every
// message routed builds a name of these.
void AppendHex(std::string* s, unsigned value, size_t digits) {
  static const char kHex[] = "0123456789abcdef";
  size_t n = 1;
  while (n < 8 && (value >> (4 * n)) != 0) ++n;
  if (n < digits) n = digits;
  const size_t at = s->size();
  s->resize(at + n);
  for (size_t i = n; i-- > 0; value >>= 4) (*s)[at + i] = kHex[value & 15];
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

const char* PacketExtension(Flavour flavour) {
  const auto i = static_cast<size_t>(flavour);
  return i < std::size(kFlavours) ? kFlavours[i].packet : "";
}

const char* AttachListExtension(Flavour flavour) {
  const auto i = static_cast<size_t>(flavour);
  return i < std::size(kFlavours) ? kFlavours[i].attachList
                                                          : "";
}

std::string OutboundBase(const FtnAddress& a, const OutboundOptions& opts) {
  if (opts.useAso) return opts.outbound + Dotted(a);
  std::string dir = opts.outbound;
  if (!dir.empty() && dir.back() == '/' && dir.size() > 1) dir.pop_back();
  const unsigned mainZone = opts.own ? Part(opts.own->main().zone) : Part(a.zone);
  dir.reserve(dir.size() + 32);
  if (Part(a.zone) != mainZone) {
    dir += '.';
    AppendHex(&dir, Part(a.zone), 3);
  }
  dir += '/';
  AppendHex(&dir, Part(a.net), 4);
  AppendHex(&dir, Part(a.node), 4);
  if (Part(a.point) != 0) {
    dir += ".pnt/";
    AppendHex(&dir, Part(a.point), 8);
  }
  return dir;
}

std::string FileBoxPath(const FtnAddress& a, Flavour flavour, const OutboundOptions& opts) {
  const bool hold = flavour == Flavour::kHold;
  std::string name;
  switch (opts.fileBoxType) {
    case FileBoxStyle::kLong:
      name = Dotted(a);
      break;
    case FileBoxStyle::kTmlong:
      name = Dotted(a) + (hold ? ".h" : "");
      break;
    case FileBoxStyle::kTmshort:
      name = Base32(Part(a.zone), 2) + Base32(Part(a.net), 3) + Base32(Part(a.node), 3) +
             "." + Base32(Part(a.point), 2) + (hold ? "h" : "");
      break;
  }
  return opts.fileBoxDir + name;
}

std::string NewPacketName(const std::string& dir, platform::FileSystem& fs) {
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (;;) {
    char name[16];
    snprintf(name, sizeof name, "%08x.pkt", NextSerial());
    std::string path = prefix + name;
    if (!platform::PathExists(fs, path)) return path;
  }
}

std::vector<std::string> OtherSpellings(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < start) dot = path.size();
  std::vector<std::string> out;
  auto add = [&](bool upperBase, bool upperExt) {
    std::string s = path;
    for (size_t i = start; i < s.size(); ++i)
      if (i < dot ? upperBase : upperExt) s[i] = Upper(s[i]);
    if (s == path) return;
    for (const std::string& o : out)
      if (o == s) return;
    out.push_back(s);
  };
  add(true, true);
  add(false, true);
  add(true, false);
  return out;
}
