// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the nodelist compiler: the input is compiled as a nodelist (the
// first byte picks a default zone), then again as a second list extending
// the first; the written Elems must always load back, and lookups on the
// result must stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ftn_address.h"
#include "nodelist/lookup.h"
#include "nodelist/node_tree.h"
#include "nodelist/nodelist_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t zone = data[0] & 3;  // 0: none
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t len = size - 1;

  NodeLists::NodelistCompiler compiler;
  NodeLists::CompileError error;
  compiler.BeginFile(zone);
  compiler.CompileText(text, len, &error);
  compiler.BeginFile(zone ? 0 : 2);
  compiler.CompileText(text, len, &error);

  std::string elems;
  compiler.WriteElems(&elems);
  NodeLists::NodeTree tree;
  const char* err = "";
  if (!tree.DecodeElems(reinterpret_cast<const uint8_t*>(elems.data()),
                        elems.size(), &err))
    abort();  // what the compiler writes must load

  NodeLists::LookupSettings s;
  for (int mode = 0; mode < 3; ++mode) {
    s.checkPoints = mode;
    s.softCheck = mode == 1;
    for (uint32_t i = 0; i < 8; ++i) {
      FtnAddress a(static_cast<int32_t>(i & 3), static_cast<int32_t>(i),
                   static_cast<int32_t>(i * 7 % 5),
                   static_cast<int32_t>(i & 1));
      FtnAddress m(static_cast<int32_t>(i & 3), static_cast<int32_t>(i), 0, 0);
      NodeLists::FindInTree(tree, s, a);
      NodeLists::StatusInTree(tree, s, a);
      NodeLists::MatchInTree(tree, s, a, m);
    }
  }
  return 0;
}
