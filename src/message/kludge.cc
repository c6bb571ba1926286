// Molvex: netmail tracker and router for FidoNet-technology networks.
// Lines are held in std::string, so a control line of any length is kept
// whole and written back unchanged.
#include "message/kludge.h"

#include "core/checkpoint.h"
#include "core/oem.h"

namespace {

constexpr char kOriginMark[] = "* Origin:";  // exact spelling
constexpr size_t kOriginMarkLen = sizeof kOriginMark - 1;

// The line minus trailing blanks; the first character always stays.
std::string_view TrimTrailing(std::string_view line) {
  size_t end = line.size();
  while (end > 1 && line[end - 1] == ' ') --end;
  return line.substr(0, end);
}

// First word and the rest after the blank run that follows it.
KludgeLineSplit SplitWords(std::string_view line) {
  KludgeLineSplit r;
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    r.word = line;
    return r;
  }
  r.word = line.substr(0, blank);
  r.hasBlank = true;
  size_t v = line.find_first_not_of(' ', blank);
  r.rest = v == std::string_view::npos ? std::string_view() : line.substr(v);
  return r;
}

// The name and value a split line is stored as.
struct LineParts {
  std::string_view name;
  std::optional<std::string_view> value;
};

LineParts PartsOf(const KludgeLineSplit& s) {
  if (s.hasBlank && s.rest.substr(0, kOriginMarkLen) == kOriginMark) {
    // The text after "* Origin:" and the one blank that follows it. A text
    // glued to the colon stays whole rather than losing its first byte.
    std::string_view text = s.rest.substr(kOriginMarkLen);
    if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
    return {kOriginName, text};
  }
  if (s.hasBlank) return {s.word, s.rest};
  return {s.word, std::nullopt};
}

bool IsTrailingName(std::string_view name) {
  if (name == "---") return true;
  static constexpr const char* kTrailing[] = {
      kOriginName, "SEEN-BY:", "\x01PATH:", "\x01VIA", "\x01Recd",
      "\x01" "Forwarded"};
  for (const char* t : kTrailing)
    if (EqualsNoCase(name, t)) return true;
  return false;
}

}  // namespace

KludgeLineSplit SplitKludgeLine(std::string_view line) {
  return SplitWords(TrimTrailing(line));
}

Kludge::Kludge(const char* n, const char* v) { Set(n, v); }

Kludge::Kludge(std::string_view line) { SetLine(line); }

void Kludge::SetLine(std::string_view line) {
  CrashCheckpoint = 315020;
  if (line.empty()) {
    MakeCleared();
    return;
  }
  AssignSplit(SplitKludgeLine(line));
}

void Kludge::AssignSplit(const KludgeLineSplit& split) {
  LineParts parts = PartsOf(split);
  Assign(parts.name, parts.value);
}

void Kludge::Assign(std::string_view newName, std::optional<std::string_view> newValue) {
  // Assigning into a string that is already there keeps its buffer: a
  // message read into recycled entries allocates nothing.
  if (name)
    name->assign(newName);
  else
    name.emplace(newName);
  if (!newValue)
    value.reset();
  else if (value)
    value->assign(*newValue);
  else
    value.emplace(*newValue);
}

void Kludge::Set(const char* n, const char* v) {
  CrashCheckpoint = 315021;
  if (n)
    name.emplace(n);
  else
    name.reset();
  if (v)
    value.emplace(v);
  else
    value.reset();
}

void Kludge::Recode(const std::array<unsigned char, 256>& table) {
  CrashCheckpoint = 315022;
  auto recode = [&table](std::optional<std::string>& s) {
    if (!s) return;
    for (size_t i = 0; i < s->size(); ++i) {
      unsigned char c = static_cast<unsigned char>((*s)[i]);
      (*s)[i] = static_cast<char>(c ? table[c] : 0);
      if ((*s)[i] == '\0') {
        s->resize(i);
        break;
      }
    }
  };
  recode(value);
  recode(name);
}

bool KludgeGroupOf(const Kludge& k, KludgeGroup* group) {
  if (k.name && !k.name->empty()) {
    *group = IsTrailingName(*k.name) ? KludgeGroup::kTrailing
                                     : KludgeGroup::kLeading;
    return true;
  }
  if (k.value) {
    *group = KludgeGroup::kLeading;
    return true;
  }
  return false;
}

