// Molvex: netmail tracker and router for FidoNet-technology networks.
// Loading the Elems of the index file into the tree of arrays.
#include "nodelist/node_tree.h"

#include "core/coding.h"

namespace nodelist {

namespace {

// Zones, nets, nodes and points carry values; the blocks below points are
// always empty.
constexpr int kValueLevels = 4;

}  // namespace

void NodeTree::Clear() {
  entries_.assign(1, NodeEntry{NONODE, 0});
  zones_ = 0;
}

uint32_t NodeTree::LookUp(uint32_t array, uint32_t number) const {
  if (array == 0) return 0;
  number &= 0xFFFFu;
  for (uint32_t i = array; entries_[i].value != NONODE; ++i)
    if (NumberOf(entries_[i].value) == number) return i;
  return 0;
}

bool NodeTree::DecodeElems(const uint8_t* data, size_t size, const char** err) {
  Clear();
  // A non-empty block of c values takes c + 1 words (count and values) and
  // becomes c + 1 entries (values and terminator), so the word count bounds
  // the whole tree.
  entries_.reserve(1 + size / 4);
  ByteReader in(data, size);
  uint32_t zones = 0;
  if (!DecodeBlock(&in, 0, &zones, err)) {
    Clear();
    return false;
  }
  if (in.Remaining() != 0) {
    Clear();
    *err = "bytes after the end of the tree";
    return false;
  }
  zones_ = zones;
  return true;
}

bool NodeTree::DecodeBlock(ByteReader* in, int depth, uint32_t* array,
                           const char** err) {
  uint32_t count = 0;
  if (!in->GetFixed32(&count)) {
    *err = "short read";
    return false;
  }
  *array = 0;
  if (count == 0) return true;
  if (depth >= kValueLevels) {
    *err = "entries below a point";
    return false;
  }
  // Each value needs its own 4 bytes and the 4-byte count of its children.
  if (count > in->Remaining() / 8) {
    *err = "count does not fit the file";
    return false;
  }
  uint32_t start = static_cast<uint32_t>(entries_.size());
  entries_.resize(entries_.size() + count + 1);
  const uint8_t* values = in->Position();
  in->Skip(static_cast<size_t>(count) * 4);  // cannot fail: checked above
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = DecodeFixed32(values + 4 * static_cast<size_t>(i));
    if (v == NONODE) {
      *err = "value with all bits set";
      return false;
    }
    entries_[start + i] = NodeEntry{v, 0};
  }
  entries_[start + count] = NodeEntry{NONODE, 0};
  for (uint32_t i = 0; i < count; ++i) {
    // Most blocks are empty (every point has one): read those in place.
    if (in->Remaining() >= 4 && DecodeFixed32(in->Position()) == 0) {
      in->Skip(4);
      continue;
    }
    uint32_t child = 0;
    if (!DecodeBlock(in, depth + 1, &child, err)) return false;
    entries_[start + i].children = child;
  }
  *array = start;
  return true;
}

}  // namespace nodelist
