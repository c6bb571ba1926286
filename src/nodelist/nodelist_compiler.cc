// Molvex: netmail tracker and router for FidoNet-technology networks.
// The nodelist record parser and the tree it builds. What is built is kept
// lean: nodes are found through chains threaded through the nodes
// themselves, points are runs of bare values, and the Elems go out a piece
// at a time; a fresh process pays for every page it touches.
#include "nodelist/nodelist_compiler.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/coding.h"
#include "core/oem.h"
#include "nodelist/node_value.h"

namespace nodelist {

namespace {

constexpr uint64_t kEmptyKey = ~0ull;
// The map of zones and nets starts small and grows: lists hold a few
// thousand nets at most.
constexpr size_t kFirstSlots = 64;

bool KeywordIs(const char* s, size_t n, const char* word) {
  return EqualsNoCaseAscii(std::string_view(s, n), word);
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

// The end of the field at p: a comma, or the end of the line.
const char* FieldEnd(const char* p, const char* end) {
  while (p < end && *p != ',' && *p != '\r' && *p != '\0') ++p;
  return p;
}

}  // namespace

RecordParse ParseRecord(const char* line, size_t len, Record* rec) {
  const char* end = line + len;
  const char* keyEnd = FieldEnd(line, end);
  if (!KeywordKind(line, static_cast<size_t>(keyEnd - line), &rec->kind))
    return RecordParse::kUnknownKeyword;
  bool comma = keyEnd < end && *keyEnd == ',';
  const char* field = comma ? keyEnd + 1 : keyEnd;
  const char* fieldEnd = FieldEnd(field, end);
  if (rec->kind == RecordKind::kBoss) {
    rec->number = 0;
    rec->bossOk = comma && ParseBossAddress(field, fieldEnd, rec);
    return RecordParse::kOk;
  }
  return comma && ParseNumber(field, fieldEnd, &rec->number) ? RecordParse::kOk
                                                             : RecordParse::kBadField;
}

// ---------------------------------------------------------------------------

size_t NodelistCompiler::KeyMap::Home(uint64_t key) const {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 24) &
         (slots_.size() - 1);
}

int32_t* NodelistCompiler::KeyMap::Find(uint64_t key) {
  if (slots_.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  for (size_t i = Home(key);; i = (i + 1) & mask) {
    if (slots_[i].key == key) return &slots_[i].value;
    if (slots_[i].key == kEmptyKey) return nullptr;
  }
}

int32_t* NodelistCompiler::KeyMap::FindOrInsert(uint64_t key, int32_t value,
                                                bool* inserted) {
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  size_t mask = slots_.size() - 1;
  size_t i = Home(key);
  for (; slots_[i].key != kEmptyKey; i = (i + 1) & mask) {
    if (slots_[i].key == key) {
      *inserted = false;
      return &slots_[i].value;
    }
  }
  slots_[i] = Slot{key, value};
  ++used_;
  *inserted = true;
  return &slots_[i].value;
}

void NodelistCompiler::KeyMap::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, Slot{kEmptyKey, 0});
  used_ = 0;
  bool inserted;
  for (const Slot& s : old)
    if (s.key != kEmptyKey) FindOrInsert(s.key, s.value, &inserted);
}

void NodelistCompiler::KeyMap::Clear() {
  slots_.clear();
  used_ = 0;
}

// ---------------------------------------------------------------------------

NodelistCompiler::NodelistCompiler() { Clear(); }

void NodelistCompiler::Clear() {
  entries_.assign(1, Entry{0, -1, -1, -1});
  nets_.Clear();
  nodes_.clear();
  buckets_.clear();
  chained_ = 0;
  points_.clear();
  runs_.clear();
  zone_ = net_ = insertAfter_ = boss_ = bossRun_ = -1;
  pointMode_ = false;
}

void NodelistCompiler::BeginFile(uint32_t defaultZone) {
  zone_ = net_ = insertAfter_ = boss_ = bossRun_ = -1;
  pointMode_ = false;
  line_ = 0;
  ended_ = false;
  started_ = false;
  carry_.clear();
  skipped_.clear();
  skippedCount_ = 0;
  if (defaultZone != 0) StartZone(defaultZone);
}

bool NodelistCompiler::Feed(const char* data, size_t size,
                            CompileError* error) {
  if (ended_) return true;
  const char* p = data;
  const char* end = data + size;
  if (!started_ && size > 0) {
    // A list saved by an editor that marks UTF-8 starts with EF BB BF.
    // It must arrive whole in the first piece to be recognised; a
    // list's first piece is never that short.
    started_ = true;
    if (size >= 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
  }
  if (const void* eof = memchr(data, 0x1A, size)) {
    end = static_cast<const char*>(eof);
    ended_ = true;
  }
  while (p < end) {
    const char* nl =
        static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    if (!nl || !carry_.empty()) {
      size_t room = kLineKept - std::min(kLineKept, carry_.size());
      carry_.append(p, std::min(room, static_cast<size_t>(lineEnd - p)));
      if (!nl) break;
      p = nl + 1;
      bool ok = Line(carry_.data(), carry_.size(), error);
      carry_.clear();
      if (!ok) return false;
      continue;
    }
    if (!Line(p, static_cast<size_t>(lineEnd - p), error)) return false;
    p = nl + 1;
  }
  return !ended_ || Finish(error);
}

bool NodelistCompiler::Finish(CompileError* error) {
  if (carry_.empty()) return true;
  bool ok = Line(carry_.data(), carry_.size(), error);
  carry_.clear();
  return ok;
}

// A carriage return or NUL ends the line: the parser stops at either, so
// the line need not be searched for them here.
bool NodelistCompiler::Line(const char* s, size_t len, CompileError* error) {
  ++line_;
  const char* end = s + std::min(len, kLineKept);
  while (s < end && IsBlank(*s)) ++s;
  if (s == end || *s == '\r' || *s == '\0' || *s == ';') return true;
  if (CompileLine(s, static_cast<size_t>(end - s), &error->message,
                  &error->plain))
    return true;
  error->line = line_;
  return false;
}

bool NodelistCompiler::CompileLine(const char* line, size_t len,
                                   std::string* message, bool* plain) {
  *plain = false;
  Record r;
  switch (ParseRecord(line, len, &r)) {
    case RecordParse::kOk:
      break;
    case RecordParse::kUnknownKeyword:
      if (skipped_.size() < kSkippedKept) skipped_.push_back(line_);
      ++skippedCount_;
      return true;
    case RecordParse::kBadField:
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
        AddPoint(r.number);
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
      AddPoint(r.number);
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

int32_t NodelistCompiler::AppendEntry(int32_t parent, uint32_t value) {
  const int32_t e = static_cast<int32_t>(entries_.size());
  entries_.push_back(Entry{value, -1, -1, -1});
  Entry& p = entries_[parent];
  if (p.last >= 0)
    entries_[p.last].next = e;
  else
    p.first = e;
  p.last = e;
  return e;
}

void NodelistCompiler::StartZone(uint32_t zone) {
  bool inserted;
  int32_t* slot = nets_.FindOrInsert(Key(0, zone), -1, &inserted);
  int32_t zi = *slot;
  if (inserted) {
    zi = *slot = AppendEntry(0, MakeValue(ORDINARY, zone));
    // The zone's own nodes live in the net that has the zone's number.
    int32_t ni = AppendEntry(zi, MakeValue(ORDINARY, zone));
    *nets_.FindOrInsert(Key(zi, zone), ni, &inserted) = ni;
  }
  zone_ = zi;
  net_ = *nets_.Find(Key(zi, zone));
  insertAfter_ = -1;
}

void NodelistCompiler::MakeNetCurrent(uint32_t kind, uint32_t net) {
  bool inserted;
  int32_t* slot = nets_.FindOrInsert(Key(zone_, net), -1, &inserted);
  if (inserted) *slot = AppendEntry(zone_, MakeValue(kind, net));
  net_ = *slot;
  insertAfter_ = -1;
}

// ---------------------------------------------------------------------------
// Nodes. The chains are sized by the nodes they hold, at most one per
// bucket on the average: a point list adds none, however long.

size_t NodelistCompiler::Bucket(int32_t net, uint32_t number) const {
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(net)) << 16) | number;
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (buckets_.size() - 1);
}

void NodelistCompiler::FindNode(int32_t net, uint32_t number, int32_t* hub,
                                int32_t* plain) const {
  *hub = *plain = -1;
  if (buckets_.empty()) return;
  for (int32_t e = buckets_[Bucket(net, number)]; e >= 0; e = nodes_[e].chain) {
    const Node& n = nodes_[e];
    if (n.net != net || NumberOf(n.value) != number) continue;
    (KindOf(n.value) == HUB ? *hub : *plain) = e;
  }
}

void NodelistCompiler::Unchain(int32_t e) {
  int32_t* link = &buckets_[Bucket(nodes_[e].net, NumberOf(nodes_[e].value))];
  while (*link != e) link = &nodes_[*link].chain;
  *link = nodes_[e].chain;
  --chained_;
}

void NodelistCompiler::GrowBuckets() {
  buckets_.assign(buckets_.empty() ? 1024 : buckets_.size() * 2, -1);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    if (n.value == NONODE) continue;
    int32_t& head = buckets_[Bucket(n.net, NumberOf(n.value))];
    n.chain = head;
    head = static_cast<int32_t>(i);
  }
}

int32_t NodelistCompiler::NewNode(uint32_t value) {
  if (chained_ >= buckets_.size()) GrowBuckets();
  const int32_t e = static_cast<int32_t>(nodes_.size());
  int32_t& head = buckets_[Bucket(net_, NumberOf(value))];
  nodes_.push_back(Node{value, -1, net_, head, -1});
  head = e;
  ++chained_;
  return e;
}

void NodelistCompiler::AppendNode(int32_t e) {
  Entry& net = entries_[net_];
  if (net.last >= 0)
    nodes_[net.last].next = e;
  else
    net.first = e;
  net.last = e;
}

// A repeated ordinary node replaces the earlier entry. A repeated Hub line
// adds nothing but sends the nodes after it into that hub's run, so a later
// list can extend a run the earlier one started.
void NodelistCompiler::AddNode(uint32_t kind, uint32_t node) {
  const uint32_t value = MakeValue(kind, node);
  int32_t hub, plain;
  FindNode(net_, NumberOf(value), &hub, &plain);
  if (kind == HUB && hub >= 0) {
    insertAfter_ = hub;
    return;
  }
  if (plain >= 0) {
    Unchain(plain);
    nodes_[plain].value = NONODE;
  }
  const int32_t e = NewNode(value);
  if (kind == HUB) {
    // A new hub starts its own run at the end of the net; linked in behind
    // a repeated hub it would split that hub's run and take its nodes.
    AppendNode(e);
    insertAfter_ = -1;
    return;
  }
  if (insertAfter_ >= 0) {
    Node& after = nodes_[insertAfter_];
    nodes_[e].next = after.next;
    after.next = e;
    if (entries_[net_].last == insertAfter_) entries_[net_].last = e;
    insertAfter_ = e;  // the next node follows this one: file order kept
  } else {
    AppendNode(e);
  }
}

void NodelistCompiler::SetBoss(uint32_t zone, uint32_t net, uint32_t node) {
  boss_ = bossRun_ = -1;
  int32_t* z = nets_.Find(Key(0, zone));
  if (!z) return;
  int32_t* n = nets_.Find(Key(*z, net));
  if (!n) return;
  int32_t hub, plain;
  FindNode(*n, node & 0xFFFFu, &hub, &plain);
  if (hub < 0 || plain < 0) {
    boss_ = hub >= 0 ? hub : plain;
    return;
  }
  // A hub and a node of the same number: the boss is the one listed first,
  // the one a lookup finds.
  for (int32_t e = entries_[*n].first; e >= 0; e = nodes_[e].next) {
    if (e == hub || e == plain) {
      boss_ = e;
      return;
    }
  }
}

void NodelistCompiler::AddPoint(uint32_t number) {
  if (boss_ < 0) return;
  const int32_t at = static_cast<int32_t>(points_.size());
  points_.push_back(MakeValue(ORDINARY, number));
  if (bossRun_ >= 0 && runs_[bossRun_].start + runs_[bossRun_].count == at) {
    ++runs_[bossRun_].count;
    return;
  }
  bossRun_ = static_cast<int32_t>(runs_.size());
  runs_.push_back(Run{at, 1, nodes_[boss_].runs});
  nodes_[boss_].runs = bossRun_;
}

// ---------------------------------------------------------------------------
// The Elems, depth first: a block is a count, the values, then the block
// of each value's children. Removed nodes and what hangs below them are
// left out.

namespace {

// Collects words and hands them to the sink a piece at a time.
class ElemsOut {
 public:
  explicit ElemsOut(const std::function<bool(const char*, size_t)>& sink)
      : sink_(sink), buf_(new char[NodelistCompiler::kElemsPiece]),
        at_(buf_.get()), end_(buf_.get() + NodelistCompiler::kElemsPiece) {}
  void Put(uint32_t word) {
    if (at_ == end_) Flush();
    EncodeFixed32(reinterpret_cast<uint8_t*>(at_), word);
    at_ += 4;
  }
  /// n words 0.
  void Zeros(size_t n) {
    while (n > 0) {
      if (at_ == end_) Flush();
      const size_t k = std::min(n, static_cast<size_t>(end_ - at_) / 4);
      memset(at_, 0, 4 * k);
      at_ += 4 * k;
      n -= k;
    }
  }
  bool Flush() {
    const size_t used = static_cast<size_t>(at_ - buf_.get());
    if (ok_ && used > 0) ok_ = sink_(buf_.get(), used);
    at_ = buf_.get();
    return ok_;
  }

 private:
  static_assert(NodelistCompiler::kElemsPiece % 4 == 0);
  const std::function<bool(const char*, size_t)>& sink_;
  std::unique_ptr<char[]> buf_;
  char* at_;
  char* const end_;
  bool ok_ = true;
};

}  // namespace

bool NodelistCompiler::WriteElems(
    const std::function<bool(const char*, size_t)>& sink) const {
  ElemsOut out(sink);
  // The children of one parent, gathered once for their count, their
  // values and their own blocks; reused from block to block.
  std::vector<int32_t> nets, live, runs;
  auto entryBlock = [&](int32_t parent, std::vector<int32_t>* list) {
    list->clear();
    for (int32_t e = entries_[parent].first; e >= 0; e = entries_[e].next) list->push_back(e);
    out.Put(static_cast<uint32_t>(list->size()));
    for (int32_t e : *list) out.Put(entries_[e].value);
  };
  auto pointBlock = [&](const Node& node) {
    runs.clear();
    uint32_t count = 0;
    for (int32_t r = node.runs; r >= 0; r = runs_[r].older) {
      runs.push_back(r);
      count += static_cast<uint32_t>(runs_[r].count);
    }
    out.Put(count);
    for (size_t i = runs.size(); i-- > 0;) {
      const Run& r = runs_[runs[i]];
      for (int32_t k = 0; k < r.count; ++k) out.Put(points_[r.start + k]);
    }
    out.Zeros(count);  // nothing below a point
  };
  std::vector<int32_t> zones;
  entryBlock(0, &zones);
  for (int32_t zone : zones) {
    entryBlock(zone, &nets);
    for (int32_t net : nets) {
      live.clear();
      for (int32_t e = entries_[net].first; e >= 0; e = nodes_[e].next)
        if (nodes_[e].value != NONODE) live.push_back(e);
      out.Put(static_cast<uint32_t>(live.size()));
      for (int32_t e : live) out.Put(nodes_[e].value);
      for (int32_t e : live) pointBlock(nodes_[e]);
    }
  }
  return out.Flush();
}

void NodelistCompiler::WriteElems(std::string* out) const {
  WriteElems([out](const char* data, size_t n) {
    out->append(data, n);
    return true;
  });
}

void NodelistCompiler::Reserve(size_t bytes) {
  // Nodelist and point-list lines run to some 60 bytes and more. Reserved
  // room that no line fills is never touched, and costs nothing.
  const size_t lines = std::min<size_t>(bytes / 48, size_t{1} << 20);
  nodes_.reserve(lines);
  points_.reserve(lines);
  runs_.reserve(lines / 4);
}

}  // namespace nodelist
