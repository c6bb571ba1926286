// Molvex: netmail tracker and router for FidoNet-technology networks.
// The nodelist record parser and the tree it builds.
#include "nodelist/nodelist_compiler.h"

#include <cstring>

#include "core/coding.h"
#include "nodelist/node_value.h"

namespace NodeLists {

namespace {

constexpr uint64_t kEmptyKey = ~0ull;

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool KeywordIs(const char* s, size_t n, const char* word) {
  for (size_t i = 0; i < n; ++i)
    if (Lower(s[i]) != word[i]) return false;
  return word[n] == '\0';
}

// Keywords are compared whole and blind to case: "Hub", "HUB" and "hub" are
// the same record, and a word that merely starts like one is not.
bool KeywordKind(const char* s, size_t n, RecordKind* kind) {
  static const struct {
    const char* word;
    RecordKind kind;
  } kWords[] = {
      {"hub", RecordKind::kHub},       {"pvt", RecordKind::kPvt},
      {"boss", RecordKind::kBoss},     {"down", RecordKind::kDown},
      {"hold", RecordKind::kHold},     {"host", RecordKind::kHost},
      {"zone", RecordKind::kZone},     {"point", RecordKind::kPoint},
      {"region", RecordKind::kRegion},
  };
  if (n == 0) {
    *kind = RecordKind::kNode;
    return true;
  }
  for (const auto& w : kWords) {
    if (KeywordIs(s, n, w.word)) {
      *kind = w.kind;
      return true;
    }
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Digits with optional blanks around them, 0-65535, filling [p, end).
bool ParseNumber(const char* p, const char* end, uint32_t* out) {
  while (p < end && IsBlank(*p)) ++p;
  uint32_t v = 0;
  int digits = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    if (v > 0xFFFFu) return false;
    ++p;
    ++digits;
  }
  while (p < end && IsBlank(*p)) ++p;
  if (digits == 0 || p != end) return false;
  *out = v;
  return true;
}

// A number ending at `stop`: advances *p past it.
bool ParsePart(const char** p, const char* end, char stop, uint32_t* out) {
  const char* s = *p;
  const char* e = s;
  while (e < end && *e != stop) ++e;
  if (e == end || !ParseNumber(s, e, out)) return false;
  *p = e + 1;
  return true;
}

// zone:net/node and nothing else (no point, no domain).
bool ParseBossAddress(const char* p, const char* end, Record* rec) {
  return ParsePart(&p, end, ':', &rec->bossZone) &&
         ParsePart(&p, end, '/', &rec->bossNet) &&
         ParseNumber(p, end, &rec->bossNode);
}

}  // namespace

bool ParseRecord(const char* line, size_t len, Record* rec) {
  const char* end = line + len;
  const char* comma = static_cast<const char*>(memchr(line, ',', len));
  const char* keyEnd = comma ? comma : end;
  if (!KeywordKind(line, static_cast<size_t>(keyEnd - line), &rec->kind))
    return false;
  const char* field = comma ? comma + 1 : end;
  const char* fieldEnd = static_cast<const char*>(
      memchr(field, ',', static_cast<size_t>(end - field)));
  if (!fieldEnd) fieldEnd = end;
  if (rec->kind == RecordKind::kBoss) {
    rec->number = 0;
    rec->bossOk = comma && ParseBossAddress(field, fieldEnd, rec);
    return true;
  }
  return comma && ParseNumber(field, fieldEnd, &rec->number);
}

// ---------------------------------------------------------------------------

int32_t* NodelistCompiler::KeyMap::Find(uint64_t key) {
  if (keys_.empty()) return nullptr;
  size_t mask = keys_.size() - 1;
  for (size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;;
       i = (i + 1) & mask) {
    if (keys_[i] == key) return &values_[i];
    if (keys_[i] == kEmptyKey) return nullptr;
  }
}

int32_t* NodelistCompiler::KeyMap::Insert(uint64_t key, int32_t value) {
  if ((used_ + 1) * 2 > keys_.size()) Grow();
  size_t mask = keys_.size() - 1;
  size_t i = (key * 0x9E3779B97F4A7C15ull) >> 20 & mask;
  while (keys_[i] != kEmptyKey) i = (i + 1) & mask;
  keys_[i] = key;
  values_[i] = value;
  ++used_;
  return &values_[i];
}

void NodelistCompiler::KeyMap::Grow() {
  std::vector<uint64_t> keys;
  std::vector<int32_t> values;
  keys.swap(keys_);
  values.swap(values_);
  size_t size = keys.empty() ? 1024 : keys.size() * 2;
  keys_.assign(size, kEmptyKey);
  values_.assign(size, 0);
  used_ = 0;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] != kEmptyKey) Insert(keys[i], values[i]);
}

void NodelistCompiler::KeyMap::Clear() {
  keys_.clear();
  values_.clear();
  used_ = 0;
}

// ---------------------------------------------------------------------------

NodelistCompiler::NodelistCompiler() { Clear(); }

void NodelistCompiler::Clear() {
  pool_.assign(1, Entry{0, -1, -1, -1});
  nets_.Clear();
  nodes_.Clear();
  slots_.clear();
  zone_ = net_ = insertAfter_ = boss_ = -1;
  pointMode_ = false;
}

void NodelistCompiler::BeginFile(uint32_t defaultZone) {
  zone_ = net_ = insertAfter_ = boss_ = -1;
  pointMode_ = false;
  if (defaultZone != 0) StartZone(defaultZone);
}

bool NodelistCompiler::CompileText(const char* data, size_t size,
                                   CompileError* error) {
  const char* p = data;
  const char* end = data + size;
  if (const void* eof = memchr(data, 0x1A, size))
    end = static_cast<const char*>(eof);
  int line = 0;
  while (p < end) {
    const char* nl =
        static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    ++line;
    const char* s = p;
    p = nl ? nl + 1 : end;
    while (s < lineEnd && IsBlank(*s)) ++s;
    size_t len = static_cast<size_t>(lineEnd - s);
    if (const void* cr = memchr(s, '\r', len))
      len = static_cast<size_t>(static_cast<const char*>(cr) - s);
    if (const void* nul = memchr(s, '\0', len))
      len = static_cast<size_t>(static_cast<const char*>(nul) - s);
    if (len == 0 || *s == ';') continue;
    if (!CompileLine(s, len, &error->message, &error->plain)) {
      error->line = line;
      return false;
    }
  }
  return true;
}

bool NodelistCompiler::CompileLine(const char* line, size_t len,
                                   std::string* message, bool* plain) {
  *plain = false;
  Record r;
  if (!ParseRecord(line, len, &r)) {
    *message = "Unknown format!";
    return false;
  }
  auto fail = [message](const char* text) {
    *message = text;
    return false;
  };
  switch (r.kind) {
    case RecordKind::kBoss:
      if (!r.bossOk) return fail("Bad BOSS record");
      pointMode_ = true;
      SetBoss(r.bossZone, r.bossNet, r.bossNode);
      return true;
    case RecordKind::kNode:
      if (pointMode_) {
        if (boss_ >= 0) Append(boss_, MakeValue(ORDINARY, r.number));
        return true;
      }
      if (zone_ < 0) return fail("Node record without HOST!");
      AddNode(ORDINARY, r.number);
      return true;
    case RecordKind::kDown:
      if (pointMode_) return fail("DOWN record in pointlist!");
      if (zone_ < 0) return fail("Node record without HOST!");
      AddNode(DOWN, r.number);
      return true;
    case RecordKind::kHold:
      if (pointMode_) return fail("Node or point with HOLD flag!");
      if (zone_ < 0) return fail("HOLD record without Zone record!");
      AddNode(HOLD, r.number);
      return true;
    case RecordKind::kHub:
      if (pointMode_) return fail("HUB record in pointlist!");
      if (zone_ < 0) return fail("HUB record without Zone record!");
      AddNode(HUB, r.number);
      return true;
    case RecordKind::kPvt:
      if (pointMode_) return fail("PVT record in pointlist!");
      if (zone_ < 0) return fail("Node record without HOST!");
      AddNode(PVT, r.number);
      return true;
    case RecordKind::kPoint:
      if (!pointMode_) return fail("POINT record not in pointlist!");
      if (boss_ >= 0) Append(boss_, MakeValue(ORDINARY, r.number));
      return true;
    case RecordKind::kHost:
    case RecordKind::kRegion:
      if (zone_ < 0) {
        *plain = true;
        return fail(
            "Error: You must define default Zone for Regional and Network "
            "verisons of nodelist.");
      }
      pointMode_ = false;
      MakeNetCurrent(r.kind == RecordKind::kRegion ? REGION : ORDINARY,
                     r.number);
      return true;
    case RecordKind::kZone:
      pointMode_ = false;
      StartZone(r.number);
      return true;
  }
  return fail("Unknown format!");
}

int32_t NodelistCompiler::Append(int32_t parent, uint32_t value) {
  int32_t e = static_cast<int32_t>(pool_.size());
  pool_.push_back(Entry{value, -1, -1, -1});
  Entry& p = pool_[parent];
  if (p.last >= 0)
    pool_[p.last].next = e;
  else
    p.first = e;
  p.last = e;
  return e;
}

void NodelistCompiler::LinkAfter(int32_t parent, int32_t after, int32_t e) {
  pool_[e].next = pool_[after].next;
  pool_[after].next = e;
  if (pool_[parent].last == after) pool_[parent].last = e;
}

void NodelistCompiler::StartZone(uint32_t zone) {
  int32_t zi;
  if (int32_t* found = nets_.Find(Key(0, zone))) {
    zi = *found;
  } else {
    zi = Append(0, MakeValue(ORDINARY, zone));
    nets_.Insert(Key(0, zone), zi);
    // The zone's own nodes live in the net that has the zone's number.
    nets_.Insert(Key(zi, zone), Append(zi, MakeValue(ORDINARY, zone)));
  }
  zone_ = zi;
  net_ = *nets_.Find(Key(zi, zone));
  insertAfter_ = -1;
}

void NodelistCompiler::MakeNetCurrent(uint32_t kind, uint32_t net) {
  if (int32_t* found = nets_.Find(Key(zone_, net))) {
    net_ = *found;
  } else {
    net_ = Append(zone_, MakeValue(kind, net));
    nets_.Insert(Key(zone_, net), net_);
  }
  insertAfter_ = -1;
}

// A repeated ordinary node replaces the earlier entry. A repeated Hub line
// adds nothing but sends the nodes after it into that hub's run, so a later
// list can extend a run the earlier one started.
void NodelistCompiler::AddNode(uint32_t kind, uint32_t node) {
  uint32_t value = MakeValue(kind, node);
  uint64_t key = Key(net_, node);
  int32_t slotIndex;
  if (int32_t* found = nodes_.Find(key)) {
    slotIndex = *found;
  } else {
    slotIndex = static_cast<int32_t>(slots_.size());
    slots_.push_back(NodeSlot{});
    nodes_.Insert(key, slotIndex);
  }
  NodeSlot& slot = slots_[slotIndex];
  if (kind == HUB && slot.hub >= 0) {
    insertAfter_ = slot.hub;
    return;
  }
  if (slot.plain >= 0) {
    pool_[slot.plain].value = NONODE;
    slot.plain = -1;
  }
  if (kind == HUB) {
    // A new hub starts its own run at the end of the net; linked in behind
    // a repeated hub it would split that hub's run and take its nodes.
    slot.hub = Append(net_, value);
    insertAfter_ = -1;
    return;
  }
  if (insertAfter_ >= 0) {
    int32_t e = static_cast<int32_t>(pool_.size());
    pool_.push_back(Entry{value, -1, -1, -1});
    LinkAfter(net_, insertAfter_, e);
    insertAfter_ = e;  // the next node follows this one: file order kept
    slot.plain = e;
  } else {
    slot.plain = Append(net_, value);
  }
}

void NodelistCompiler::SetBoss(uint32_t zone, uint32_t net, uint32_t node) {
  boss_ = -1;
  int32_t* z = nets_.Find(Key(0, zone));
  if (!z) return;
  int32_t* n = nets_.Find(Key(*z, net));
  if (!n) return;
  for (int32_t e = pool_[*n].first; e >= 0; e = pool_[e].next) {
    uint32_t v = pool_[e].value;
    if (v != NONODE && NumberOf(v) == node) {
      boss_ = e;
      return;
    }
  }
}

void NodelistCompiler::WriteElems(std::string* out) const {
  out->reserve(out->size() + pool_.size() * 8 + 4);
  WriteBlock(0, out);
}

void NodelistCompiler::WriteBlock(int32_t parent, std::string* out) const {
  uint32_t count = 0;
  for (int32_t e = pool_[parent].first; e >= 0; e = pool_[e].next)
    if (pool_[e].value != NONODE) ++count;
  PutFixed32(out, count);
  for (int32_t e = pool_[parent].first; e >= 0; e = pool_[e].next)
    if (pool_[e].value != NONODE) PutFixed32(out, pool_[e].value);
  for (int32_t e = pool_[parent].first; e >= 0; e = pool_[e].next)
    if (pool_[e].value != NONODE) WriteBlock(e, out);
}

}  // namespace NodeLists
