// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the nodelist compiler: the input is compiled as a nodelist (the
// first byte picks a default zone and a piece size), then again as a second
// list extending the first. Fed whole or in pieces (the first at least
// three bytes) it must give the same tree and the same error; the written
// Elems must always load back, and lookups on the result must stay inside
// it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ftn_address.h"
#include "nodelist/lookup.h"
#include "nodelist/node_tree.h"
#include "nodelist/nodelist_compiler.h"

namespace {

struct Result {
  std::string elems;
  int line1 = 0, line2 = 0;
};

Result Compile(const char* text, size_t len, uint32_t zone, size_t piece) {
  Result r;
  nodelist::NodelistCompiler compiler;
  for (int pass = 0; pass < 2; ++pass) {
    compiler.BeginFile(pass == 0 ? zone : (zone ? 0 : 2));
    nodelist::CompileError error;
    bool ok = true;
    // A byte-order mark is only known in a first piece of three bytes or
    // more, as a file's first read always is.
    for (size_t at = 0, n = std::max<size_t>(piece, 3); ok && at < len; at += n, n = piece)
      ok = compiler.Feed(text + at, std::min(n, len - at), &error);
    ok = ok && compiler.Finish(&error);
    (pass == 0 ? r.line1 : r.line2) = ok ? 0 : error.line;
  }
  compiler.WriteElems(&r.elems);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t zone = data[0] & 3;  // 0: none
  size_t piece = 1 + (data[0] >> 2);
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t len = size - 1;

  Result whole = Compile(text, len, zone, len ? len : 1);
  Result pieces = Compile(text, len, zone, piece);
  if (whole.elems != pieces.elems || whole.line1 != pieces.line1 ||
      whole.line2 != pieces.line2)
    abort();

  nodelist::NodeTree tree;
  const char* err = "";
  if (!tree.DecodeElems(reinterpret_cast<const uint8_t*>(whole.elems.data()),
                        whole.elems.size(), &err))
    abort();  // what the compiler writes must load

  nodelist::LookupSettings s;
  for (int mode = 0; mode < 3; ++mode) {
    s.checkPoints = mode;
    s.softCheck = mode == 1;
    for (uint32_t i = 0; i < 8; ++i) {
      FtnAddress a(static_cast<int32_t>(i & 3), static_cast<int32_t>(i),
                   static_cast<int32_t>(i * 7 % 5),
                   static_cast<int32_t>(i & 1));
      FtnAddress m(static_cast<int32_t>(i & 3), static_cast<int32_t>(i), 0, 0);
      nodelist::FindInTree(tree, s, a);
      nodelist::StatusInTree(tree, s, a);
      nodelist::MatchInTree(tree, s, a, m);
    }
  }
  return 0;
}
