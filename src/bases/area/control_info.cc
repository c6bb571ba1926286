// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/area/control_info.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <string_view>

namespace {

/// The value after "KEYWORD " of the first such line, or npos.
size_t FindLine(const std::string& ctrl, std::string_view keyword, size_t* end) {
  // Each line runs from its ^A to the next ^A or the end. The keyword must end the line or be
  // followed by a space, so "INTL" never matches "INTLX". The return is the ^A's position, and
  // *end is where the next line starts.
  size_t pos = 0;
  while ((pos = ctrl.find('\x01', pos)) != std::string::npos) {
    const size_t next = ctrl.find('\x01', pos + 1);
    const size_t stop = next == std::string::npos ? ctrl.size() : next;
    std::string_view line(ctrl.data() + pos + 1, stop - pos - 1);
    if (line.substr(0, keyword.size()) == keyword &&
        (line.size() == keyword.size() || line[keyword.size()] == ' ')) {
      *end = stop;
      return pos;
    }
    pos = stop;
  }
  return std::string::npos;
}

void SkipBlanks(std::string_view* s) {
  while (!s->empty() && s->front() == ' ') s->remove_prefix(1);
}

bool Number(std::string_view* s, uint16_t* v) {
  uint32_t n = 0;
  size_t i = 0;
  // At most six digits, so n stays below 1000000 without overflow. Seven digits such as "1234567"
  // read as 123456, which then fails the 0xFFFF limit.
  while (i < s->size() && (*s)[i] >= '0' && (*s)[i] <= '9' && i < 6) {
    n = n * 10 + static_cast<uint32_t>((*s)[i] - '0');
    ++i;
  }
  if (i == 0 || n > 0xFFFF) return false;
  *v = static_cast<uint16_t>(n);
  s->remove_prefix(i);
  return true;
}

/// "zone:net/node", ignoring a point or domain after it.
bool ZoneNetNode(std::string_view* s, AreaAddress* a) {
  SkipBlanks(s);
  // For example, "2:5020/1" gives zone 2, net 5020 and node 1.
  if (!Number(s, &a->zone) || s->empty() || s->front() != ':') return false;
  s->remove_prefix(1);
  if (!Number(s, &a->net) || s->empty() || s->front() != '/') return false;
  s->remove_prefix(1);
  if (!Number(s, &a->node)) return false;
  while (!s->empty() && s->front() != ' ') s->remove_prefix(1);
  return true;
}

}  // namespace

void ConvertControlInfo(std::string* ctrl, AreaAddress* orig, AreaAddress* dest) {
  size_t end = 0;
  size_t pos = FindLine(*ctrl, "INTL", &end);
  if (pos != std::string::npos) {
    // pos + 5 skips the ^A and the four keyword letters; the min keeps a bare "INTL" line in
    // range. Cutting the view at end stops parsing at the next line.
    std::string_view value =
        std::string_view(ctrl->data(), end).substr(std::min(pos + 5, end));
    AreaAddress to, from;
    // INTL names the destination first, then the origin.
    if (ZoneNetNode(&value, &to) && ZoneNetNode(&value, &from) && to.net == dest->net &&
        to.node == dest->node && from.net == orig->net && from.node == orig->node) {
      dest->zone = to.zone;
      orig->zone = from.zone;
      // Erases from this line's ^A up to the next ^A, so the whole line goes.
      ctrl->erase(pos, end - pos);
    }
  }
  // FMPT and TOPT are also four letters, so the same pos + 5 offset applies.
  for (auto [keyword, addr] : {std::pair<std::string_view, AreaAddress*>{"FMPT", orig},
                               {"TOPT", dest}}) {
    pos = FindLine(*ctrl, keyword, &end);
    if (pos == std::string::npos) continue;
    std::string_view value =
        std::string_view(ctrl->data(), end).substr(std::min(pos + 5, end));
    SkipBlanks(&value);
    uint16_t point = 0;
    // A point that does not parse leaves addr->point as it was, yet the line is still erased.
    if (Number(&value, &point)) addr->point = point;
    ctrl->erase(pos, end - pos);
  }
}
