// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "nodelist/node_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/coding.h"
#include "nodelist/index_file.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_fixture.h"

namespace {

using nodelist::NodeTree;

// Each word goes through PutFixed32. The byte checks below show that the words come out low byte
// first.
std::string Words(const std::vector<uint32_t>& words) {
  std::string out;
  for (uint32_t w : words) PutFixed32(&out, w);
  return out;
}

// Hands the bytes to DecodeElems. On failure, err is set to the reason.
bool Decode(NodeTree* tree, const std::string& bytes, const char** err) {
  return tree->DecodeElems(reinterpret_cast<const uint8_t*>(bytes.data()),
                           bytes.size(), err);
}

// Zone 2 with nets 2 (empty) and 450: hub 100, node 1 with point 3.
const std::vector<uint32_t> kSmallElems = {
    1, 2,                // zones
    2, 2,          450,  // nets of zone 2
    0,                   //   nodes of net 2
    2, 0x03000064, 1,    //   nodes of net 450: Hub 100, 1
    0,                   //     points of hub 100
    1, 3,                //     points of 1
    0,                   //       below point 3
};

TEST(NodeTreeTest, ElemsLayoutIsDepthFirstLittleEndian) {
  nodelist::NodelistCompiler c;
  c.BeginFile(0);
  // Boss,2:450/1 starts point-list mode, so the following ,3 becomes point 3 of node 1.
  std::string text = "Zone,2\nHost,450\nHub,100\n,1\nBoss,2:450/1\n,3\n";
  nodelist::CompileError e;
  ASSERT_TRUE(c.CompileText(text.data(), text.size(), &e));
  std::string elems;
  // Each level is written as a count and its values, then the child block of each value in the
  // same order. Thirteen words give 52 bytes.
  c.WriteElems(&elems);
  EXPECT_EQ(Words(kSmallElems), elems);
  EXPECT_EQ(std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8),
            elems.substr(0, 8));
  // Offset 28 is word 7, the hub entry, low byte first.
  EXPECT_EQ(std::string("\x64\x00\x00\x03", 4), elems.substr(28, 4));

  NodeTree tree;
  const char* err = "";
  ASSERT_TRUE(Decode(&tree, elems, &err)) << err;
  // Dump marks hubs with U and gives braces only to entries that have children. Net 2 and hub 100
  // have none.
  EXPECT_EQ("2{2 450{U100 1{3}}}", nodelist_test::Dump(tree));
}

TEST(NodeTreeTest, NodelistInfoRecord) {
  nodelist::NodelistInfo r;
  r.NName = "/fido/nodelist/NODELIST.065";
  r.NTime = 1078444800;
  r.Zone = 2;
  std::string bytes;
  r.EncodeTo(&bytes);
  // The record is 520 bytes: the name padded with NULs to 512, then NTime and Zone as four
  // little-endian bytes each.
  ASSERT_EQ(520u, bytes.size());
  EXPECT_EQ(r.NName, bytes.substr(0, r.NName.size()));
  EXPECT_EQ(std::string(512 - r.NName.size(), '\0'),
            bytes.substr(r.NName.size(), 512 - r.NName.size()));
  EXPECT_EQ(std::string("\x00\xc3\x47\x40\x02\x00\x00\x00", 8),
            bytes.substr(512));
  nodelist::NodelistInfo back;
  ByteReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(back.DecodeFrom(&in));
  EXPECT_EQ(r.NName, back.NName);
  EXPECT_EQ(r.NTime, back.NTime);
  EXPECT_EQ(2, back.Zone);
  // For three files, the elems begin after 8 bytes plus three such records.
  EXPECT_EQ(8u + 520u * 3u, nodelist::ElemsOffset(3));
}

TEST(NodeTreeTest, DamagedElemsAreRefused) {
  // Each damaged input must fail with its own message and leave the tree empty. The row for
  // entries below a point lays out zone 2, net 450, node 1 and point 3, then puts a count of 1
  // with value 5 below the point.
  struct Row {
    const char* name;
    std::string bytes;
    const char* err;
  } rows[] = {
      {"empty", "", "short read"},
      {"count far beyond the file", Words({0xFFFFFFFF, 2}),
       "count does not fit the file"},
      {"count one too many", Words({2, 2, 0}), "count does not fit the file"},
      {"values present, child blocks missing", Words({1, 2}),
       "count does not fit the file"},
      {"a child block cut short", Words({1, 2, 1, 450}),
       "count does not fit the file"},
      {"a terminator value", Words({1, 0xFFFFFFFF, 0}),
       "value with all bits set"},
      {"entries below a point", Words({1, 2, 1, 450, 1, 1, 1, 3, 1, 5, 0}),
       "entries below a point"},
      {"bytes after the tree", Words({0}) + "x",
       "bytes after the end of the tree"},
  };
  for (const Row& r : rows) {
    NodeTree tree;
    const char* err = "";
    EXPECT_FALSE(Decode(&tree, r.bytes, &err)) << r.name;
    EXPECT_STREQ(r.err, err) << r.name;
    EXPECT_TRUE(tree.empty()) << r.name;
  }

  // Every truncation of a good tree fails cleanly; every single-byte change
  // either loads or fails, never reads outside the input.
  std::string good = Words(kSmallElems);
  // Each proper prefix fails, since the tree is only complete at the last of its 52 bytes.
  for (size_t n = 0; n < good.size(); ++n) {
    NodeTree tree;
    const char* err = "";
    EXPECT_FALSE(Decode(&tree, good.substr(0, n), &err)) << n;
  }
  // All 416 one-bit flips are decoded. The result is not checked; the loop only has to run to its
  // end.
  for (size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string bad = good;
      bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
      NodeTree tree;
      const char* err = "";
      Decode(&tree, bad, &err);
    }
  }
}

}  // namespace
