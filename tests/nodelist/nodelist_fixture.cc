// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "nodelist/nodelist_fixture.h"

#include <gtest/gtest.h>

#include "nodelist/node_value.h"

namespace nodelist_test {

using nodelist::NodeTree;

// Each line gets its own CR LF, and a single EOF character follows the last one, so an empty
// vector gives just that character; for example {"a", "b"} becomes "a\r\nb\r\n\x1A".
std::string Dos(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out + "\x1A";
}

std::string SampleNodelist() {
  // The Pvt, Hold and Down entries under hub 100 supply the P, H and D kinds that Dump prints.
  // Node 201 under hub 200 is the one entry with a listed phone number and modem flags.
  return Dos({
      ";A FidoNet Nodelist for Friday, March 5, 2004 -- Day number 065 : 12345",
      ";",
      ";S Sample for the tests",
      "Zone,2,Zone_2,Somewhere,Zone_Coordinator,-Unpublished-,300,CM,IBN:zc."
      "example",
      ",1,Zone_Node,Town,Sysop,-Unpublished-,300,CM",
      "Region,24,Region_24,Somewhere,RC_Name,-Unpublished-,300,CM",
      ",100,Independent_Node,Town,Sysop,-Unpublished-,300,CM,IBN",
      "Host,450,Net_450,City,NC_Name,-Unpublished-,300,CM,IBN",
      ",5,Host_Node,City,Sysop_Five,-Unpublished-,300,MO",
      "Hub,100,Hub_100,City,Hub_Sysop,-Unpublished-,300,CM,IBN",
      ",1,Node_One,City,Sysop_One,-Unpublished-,300,CM,IBN",
      "Pvt,2,Node_Two,City,Sysop_Two,-Unpublished-,300",
      "Hold,3,Node_Three,City,Sysop_Three,-Unpublished-,300,IBN",
      "Down,4,Node_Four,City,Sysop_Four,-Unpublished-,300",
      "Hub,200,Hub_200,City,Hub_Sysop_2,-Unpublished-,300,CM",
      ",201,Node_201,City,Sysop_201,7-812-555-0101,33600,V34,U,ENC",
      "Host,451,Net_451,Village,NC_451,-Unpublished-,300,CM",
      ",1,Node_451_1,Village,Sysop_451,-Unpublished-,300",
      "Region,25,Region_25,Elsewhere,RC_25,-Unpublished-,300",
      "Host,460,Net_460,Far,NC_460,-Unpublished-,300",
      ",1,Node_460_1,Far,Sysop_460,-Unpublished-,300",
      "Zone,3,Zone_3,Over_There,ZC_3,-Unpublished-,300,CM",
      "Host,3000,Net_3000,Town,NC_3000,-Unpublished-,300",
      ",1,Node_3000_1,Town,Sysop_3000,-Unpublished-,300",
  });
}

std::string SamplePointlist() {
  // Point lines count within the Boss line above them, so 2:450/1 gets points 1 and 2 and 2:451/1
  // gets point 7.
  return Dos({
      ";A Sample pointlist for Friday, March 5, 2004 -- Day number 065 : 00000",
      "Boss,2:450/1",
      ",1,First_point,Somewhere,John_Doe,-Unpublished-,300",
      ",2,Second_point,Cybercity,Jane_Doe,-Unpublished-,300,MO",
      "Boss,2:450/999",
      ",1,Lost_point,Nowhere,Nobody,-Unpublished-,300",
      "Boss,2:451/1",
      ",7,Seventh,Village,Someone,-Unpublished-,300",
  });
}

NodeTree TreeOf(const std::vector<std::pair<std::string, unsigned>>& files) {
  nodelist::NodelistCompiler c;
  // All files go through one compiler, so every file ends up in the single tree written below.
  // Each file gets its own BeginFile with its zone before its text is compiled.
  for (const auto& [text, zone] : files) {
    c.BeginFile(zone);
    nodelist::CompileError e;
    // EXPECT rather than ASSERT, so a bad file is reported with the line and message from the
    // CompileError and the remaining files are still compiled.
    EXPECT_TRUE(c.CompileText(text.data(), text.size(), &e))
        << "line " << e.line << ": " << e.message;
  }
  std::string elems;
  c.WriteElems(&elems);
  NodeTree tree;
  // Set before the call so the failure message streams a valid string even if DecodeElems leaves
  // it untouched.
  const char* err = "";
  // The written Elems go back through DecodeElems, so a test sees the tree a loaded index would
  // give rather than the compiler's own state.
  EXPECT_TRUE(tree.DecodeElems(reinterpret_cast<const uint8_t*>(elems.data()),
                               elems.size(), &err))
      << err;
  return tree;
}

namespace {

void DumpArray(const NodeTree& tree, uint32_t array, std::string* out) {
  static const char kKinds[] = {'\0', 'D', 'H', 'U', '?', 'P', 'R'};
  bool first = true;
  // A sibling array has no stored length and ends at the first entry whose value is NONODE.
  for (uint32_t i = array; tree.at(i).value != nodelist::NONODE; ++i) {
    uint32_t v = tree.at(i).value;
    if (!first) *out += ' ';
    first = false;
    uint32_t kind = nodelist::KindOf(v);
    // The kind is an index into kKinds. A kind past the end of the table, or one whose slot holds
    // '\0', prints no letter, so plain nodes show only their number.
    if (kind < sizeof kKinds && kKinds[kind]) *out += kKinds[kind];
    *out += std::to_string(nodelist::NumberOf(v));
    // A children index of zero means the entry has no child array, so no braces are printed.
    if (tree.at(i).children) {
      *out += '{';
      DumpArray(tree, tree.at(i).children, out);
      *out += '}';
    }
  }
}

}  // namespace

std::string Dump(const NodeTree& tree) {
  std::string out;
  // A zones() of zero is an empty tree, which dumps as an empty string.
  if (tree.zones()) DumpArray(tree, tree.zones(), &out);
  return out;
}

}  // namespace nodelist_test
