// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helpers: a small realistic nodelist and point list, compiling text
// into a loaded tree, and printing a tree compactly.
#ifndef MOLVEX_TESTS_NODELIST_NODELIST_FIXTURE_H_
#define MOLVEX_TESTS_NODELIST_NODELIST_FIXTURE_H_

#include <string>
#include <utility>
#include <vector>

#include "nodelist/node_tree.h"
#include "nodelist/nodelist_compiler.h"

namespace nodelist_test {

/// Lines joined with CR LF, ending in the EOF mark, as distributed.
std::string Dos(const std::vector<std::string>& lines);

/// Zone 2 with its own node, two regions (24 with nets 450 and 451, 25
/// with net 460), hubs 100 and 200 in net 450; zone 3 with net 3000.
std::string SampleNodelist();
/// Boss form: points of 2:450/1 and 2:451/1, and of an unlisted 2:450/999.
std::string SamplePointlist();

/// Compiles the files in order (text, default zone 0 for none) and loads
/// the written Elems back. Fails the test on a compile error.
nodelist::NodeTree TreeOf(
    const std::vector<std::pair<std::string, unsigned>>& files);

/// "2{2{1} R24{100} 450{5 U100 1{1 2} P2 H3 D4}}": numbers with their kind
/// (U hub, H hold, D down, P pvt, R region), children in braces.
std::string Dump(const nodelist::NodeTree& tree);

}  // namespace nodelist_test

#endif  // MOLVEX_TESTS_NODELIST_NODELIST_FIXTURE_H_
