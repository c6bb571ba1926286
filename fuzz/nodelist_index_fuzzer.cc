// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the index file loader: the input is a whole index file. Its header
// and records are decoded as far as they fit, the Elems loaded, and the
// loaded tree walked by lookups built from the values it holds.
#include <cstddef>
#include <cstdint>

#include "core/coding.h"
#include "core/ftn_address.h"
#include "nodelist/index_file.h"
#include "nodelist/lookup.h"
#include "nodelist/node_tree.h"

namespace {

int32_t Part(const nodelist::NodeTree& tree, uint32_t i) {
  return static_cast<int32_t>(nodelist::NumberOf(tree.at(i).value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  uint32_t signature = 0, count = 0;
  if (!in.GetFixed32(&signature) || !in.GetFixed32(&count)) return 0;
  nodelist::NodelistInfo info;
  uint32_t records = 0;
  while (records < count && info.DecodeFrom(&in)) ++records;
  if (records < count) return 0;

  nodelist::NodeTree tree;
  const char* err = "";
  if (!tree.DecodeElems(in.Position(), in.Remaining(), &err)) return 0;

  // Addresses that exist in the tree, and their neighbours.
  nodelist::LookupSettings s;
  for (uint32_t z = tree.zones(); z && tree.at(z).value != nodelist::NONODE;
       ++z) {
    for (uint32_t n = tree.at(z).children;
         n && tree.at(n).value != nodelist::NONODE; ++n) {
      for (uint32_t f = tree.at(n).children;
           f && tree.at(f).value != nodelist::NONODE; ++f) {
        uint32_t p = tree.at(f).children;
        FtnAddress a(Part(tree, z), Part(tree, n), Part(tree, f),
                     p ? Part(tree, p) : 1);
        for (int mode = 0; mode < 3; ++mode) {
          s.checkPoints = mode;
          nodelist::FindInTree(tree, s, a);
          nodelist::StatusInTree(tree, s, a);
          nodelist::MatchInTree(tree, s, a, FtnAddress(a.zone, a.net, 0, 0));
          nodelist::MatchInTree(tree, s, a,
                                 FtnAddress(a.zone, a.net, a.node + 1, 0));
          nodelist::MatchInTree(tree, s, FtnAddress(a.zone, a.net + 1, 1, 0),
                                 FtnAddress(a.zone, a.net, 0, 0));
        }
      }
    }
  }
  return 0;
}
