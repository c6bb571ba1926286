// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/jam_kludges.h"

#include <cstdint>

using namespace jamfmt;

namespace {

// substr clamps to the string's size, so a string shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

/// True when the line is this keyword alone or the keyword and a blank.
bool IsKeyword(std::string_view line, std::string_view keyword) {
  return line == keyword || StartsWith(line, std::string(keyword) + " ");
}

struct Route {
  std::string_view prefix;
  uint16_t lo_id;
};
// Values are stored without the keyword and its separator.
constexpr Route kRoutes[] = {
    {"MSGID: ", kMsgId}, {"REPLY: ", kReplyId}, {"PID: ", kPid},
    {"FLAGS ", kFlags},  {"TZUTC: ", kTzUtc},  {"Via ", kTrace},
    {"PATH: ", kPath},
};

/// One kludge line without its ^A and line end.
void RouteKludge(std::string_view line, std::vector<JamSubfield>* out) {
  // Empty lines add nothing. INTL, FMPT and TOPT are dropped because JoinFromJam rebuilds them
  // from the addresses for netmail.
  if (line.empty()) return;
  if (IsKeyword(line, "INTL") || IsKeyword(line, "FMPT") || IsKeyword(line, "TOPT"))
    return;
  // The first prefix that matches wins, and each prefix ends in its separator, so a line such as
  // "MSGIDX" falls through and is kept whole as FTSKLUDGE.
  for (const Route& r : kRoutes) {
    if (StartsWith(line, r.prefix)) {
      std::string_view value = line.substr(r.prefix.size());
      // Only MSGID and REPLY values lose surrounding blanks and tabs; the other values keep them
      // as written.
      if (r.lo_id == kMsgId || r.lo_id == kReplyId) value = Trim(value);
      out->push_back({r.lo_id, 0, std::string(value)});
      return;
    }
  }
  out->push_back({kFtsKludge, 0, std::string(line)});
}

std::string_view StripLineEnd(std::string_view s) {
  // Trailing CR, LF and 0x8d bytes are all stripped, but at the front only CR and LF are.
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' ||
                        static_cast<unsigned char>(s.back()) == 0x8d))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  return s;
}

void AppendNumber(std::string* out, unsigned v) { *out += std::to_string(v); }

void AppendNet(std::string* out, const AreaAddress& a) {
  AppendNumber(out, a.zone);
  *out += ':';
  AppendNumber(out, a.net);
  *out += '/';
  AppendNumber(out, a.node);
}

// Digits are read up to the first non-digit, and the overflow check runs after each digit, so
// "65536" fails. On any failure neither *v nor *s changes.
bool ParsePart(std::string_view* s, uint16_t* v) {
  uint32_t n = 0;
  size_t i = 0;
  while (i < s->size() && (*s)[i] >= '0' && (*s)[i] <= '9') {
    n = n * 10 + static_cast<uint32_t>((*s)[i] - '0');
    if (n > 0xFFFF) return false;
    ++i;
  }
  if (i == 0) return false;
  *v = static_cast<uint16_t>(n);
  s->remove_prefix(i);
  return true;
}

}  // namespace

void SplitForJam(std::string_view ctrl, std::string_view text,
                 std::vector<JamSubfield>* subfields, std::string* body) {
  // Anything after the first NUL in the control lines is ignored.
  const size_t nul = ctrl.find('\0');
  if (nul != std::string_view::npos) ctrl = ctrl.substr(0, nul);
  while (!ctrl.empty()) {
    // Searching from 1 keeps the ^A at the start of the current piece from matching itself, so
    // "^APID: X^AMSGID: Y" splits into two pieces.
    const size_t soh = ctrl.find('\x01', 1);
    std::string_view piece = ctrl.substr(0, soh);
    ctrl = soh == std::string_view::npos ? std::string_view() : ctrl.substr(soh);
    if (!piece.empty() && piece.front() == '\x01') piece.remove_prefix(1);
    RouteKludge(StripLineEnd(piece), subfields);
  }

  body->clear();
  while (!text.empty()) {
    // Each line runs through its CR, so an LF that followed the previous CR starts the next line.
    // bare drops both only to classify the line; the body gets the line as it came.
    const size_t cr = text.find('\r');
    const size_t end = cr == std::string_view::npos ? text.size() : cr + 1;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end);
    std::string_view bare = line;
    if (!bare.empty() && bare.front() == '\n') bare.remove_prefix(1);
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    if (!bare.empty() && bare.front() == '\x01') {
      RouteKludge(bare.substr(1), subfields);
    } else if (StartsWith(bare, "SEEN-BY: ")) {
      subfields->push_back({kSeenBy, 0, std::string(bare.substr(9))});
    } else {
      body->append(line);
    }
  }
  // An empty body stays empty; otherwise a final line without a CR gets one.
  if (!body->empty() && body->back() != '\r') *body += '\r';
}

void JoinFromJam(const std::vector<JamSubfield>& subfields, bool netmail,
                 const AreaAddress& orig, const AreaAddress& dest,
                 std::string_view body, std::string* ctrl, std::string* text) {
  ctrl->clear();
  if (netmail) {
    *ctrl += "\x01INTL ";
    AppendNet(ctrl, dest);
    *ctrl += ' ';
    AppendNet(ctrl, orig);
    if (orig.point) {
      *ctrl += "\x01" "FMPT ";
      AppendNumber(ctrl, orig.point);
    }
    if (dest.point) {
      *ctrl += "\x01TOPT ";
      AppendNumber(ctrl, dest.point);
    }
  }
  struct Lead {
    uint16_t lo_id;
    const char* prefix;
  };
  // The kinds come out grouped in this order, not in stored order. FTSKLUDGE data already holds
  // the whole line, so it gets no prefix.
  static constexpr Lead kLeading[] = {
      {kMsgId, "MSGID: "}, {kReplyId, "REPLY: "}, {kPid, "PID: "},
      {kFlags, "FLAGS "},  {kTzUtc, "TZUTC: "},  {kFtsKludge, ""},
  };
  for (const Lead& l : kLeading) {
    for (const JamSubfield& s : subfields) {
      if (s.LoID != l.lo_id) continue;
      // A FTSKLUDGE line that starts with "Via " belongs with the trailing Via lines of the text,
      // so it is skipped here.
      if (s.LoID == kFtsKludge && StartsWith(s.data, "Via ")) continue;
      *ctrl += '\x01';
      *ctrl += l.prefix;
      *ctrl += s.data;
    }
  }

  // After the body come all SEEN-BY lines, then all PATH lines, then the Via lines, whatever order
  // the subfields were stored in across those kinds.
  text->assign(body);
  for (const JamSubfield& s : subfields) {
    if (s.LoID == kSeenBy) *text += "SEEN-BY: " + s.data + "\r";
  }
  for (const JamSubfield& s : subfields) {
    if (s.LoID == kPath) *text += "\x01PATH: " + s.data + "\r";
  }
  // TRACE subfields and Via FTSKLUDGE lines share one loop so that they keep their stored order
  // among themselves.
  for (const JamSubfield& s : subfields) {
    if (s.LoID == kTrace) *text += "\x01Via " + s.data + "\r";
    if (s.LoID == kFtsKludge && StartsWith(s.data, "Via ")) *text += "\x01" + s.data + "\r";
  }
}

// Zone 2, net 5020, node 1 gives "2:5020/1"; with point 3 it gives "2:5020/1.3".
std::string FormatJamAddress(const AreaAddress& a) {
  std::string s;
  AppendNet(&s, a);
  if (a.point) {
    s += '.';
    AppendNumber(&s, a.point);
  }
  return s;
}

// *a is set only on success. For example, "2:5020/1.3@x" reads zone 2, net 5020, node 1, point 3
// and stops at '@', while "5020/1" reads with zone 0.
bool ParseJamAddress(std::string_view s, AreaAddress* a) {
  AreaAddress r;
  s = Trim(s);
  const size_t colon = s.find(':');
  if (colon != std::string_view::npos) {
    std::string_view z = s.substr(0, colon);
    if (!ParsePart(&z, &r.zone) || !z.empty()) return false;
    s.remove_prefix(colon + 1);
  }
  if (!ParsePart(&s, &r.net) || s.empty() || s.front() != '/') return false;
  s.remove_prefix(1);
  if (!ParsePart(&s, &r.node)) return false;
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    if (!ParsePart(&s, &r.point)) return false;
  }
  // After the node or point only the end, '@' or a blank may follow; nothing after that is
  // checked.
  if (!s.empty() && s.front() != '@' && s.front() != ' ') return false;
  *a = r;
  return true;
}
