// Molvex: netmail tracker and router for FidoNet-technology networks.
// The loaded nodelist index: zones hold nets and regions, nets hold nodes
// (hubs followed by their runs), nodes hold points. Each level is an array
// ending in a NONODE terminator; all arrays share one vector.
#ifndef MOLVEX_NODELIST_NODE_TREE_H_
#define MOLVEX_NODELIST_NODE_TREE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nodelist/node_value.h"

class ByteReader;

namespace nodelist {

struct NodeEntry {
  uint32_t value;
  /// Index of the first entry of the children's array; 0 when none.
  uint32_t children;
};

class NodeTree {
 public:
  NodeTree() { Clear(); }

  /// Forgets everything: no zones.
  void Clear();
  bool empty() const { return zones_ == 0; }

  /// The zone array (0 when there are no zones).
  uint32_t zones() const { return zones_; }
  const NodeEntry& at(uint32_t i) const { return entries_[i]; }
  /// The first entry of the array starting at `array` whose number equals
  /// the low 16 bits of `number`; 0 when none or when `array` is 0.
  uint32_t LookUp(uint32_t array, uint32_t number) const;

  /// Reads the depth-first Elems of an index file (the whole rest of the
  /// file). Counts are checked against the bytes left before anything is
  /// allocated, so damaged input costs at most its own size. False with a
  /// reason in *err (the tree is then empty).
  bool DecodeElems(const uint8_t* data, size_t size, const char** err);

 private:
  bool DecodeBlock(ByteReader* in, int depth, uint32_t* array,
                   const char** err);

  // entries_[0] is a lone terminator, so index 0 can mean "no array".
  std::vector<NodeEntry> entries_;
  uint32_t zones_ = 0;
};

}  // namespace nodelist

#endif  // MOLVEX_NODELIST_NODE_TREE_H_
