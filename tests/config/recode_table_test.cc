// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/recode_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

TEST(RecodeTableTest, Lines) {
  const struct {
    const char* text;
    int from, to;       // one entry checked
    const char* error;  // "" for none
  } rows[] = {
      {"128 0x41\n", 128, 'A', ""},
      {"0x80 0101\n", 128, 'A', ""},                 // hex and octal
      {"128\t65 trailing words\r\n", 128, 'A', ""},
      {"128#65\n", 128, 'A', ""},                    // "#" separates words
      {"# 128 65\n", 128, 'A', ""},                  // and does not comment out
      {"128 321\n", 128, 'A', ""},                   // low 8 bits of the target
      {"128 -191\n", 128, 'A', ""},
      {"; map 128 65\n", 128, 128, ""},              // ";" is 0: line ignored
      {"128\n", 128, 128, ""},                       // one word: ignored
      {"0 65\n", 0, 0, ""},                          // a 0 in the pair: ignored
      {"65 0\n", 65, 65, ""},
      {"65 x\n", 65, 65, ""},                        // not a number: 0
      {"65 08\n", 65, 65, ""},                       // a bad octal is 0 too
      {"\n\n", 65, 65, ""},
      {"300 65\n", 0, 0, "t.tbl: Error in line 1."},
      {"1 2\n\n-1 2\n", 0, 0, "t.tbl: Error in line 3."},
      {"99999999999999999999999 1\n", 0, 0, "t.tbl: Error in line 1."},
      // A target byte 0 would cut every recoded text at that character.
      {"65 256\n", 0, 0, "t.tbl: Error in line 1."},
  };
  for (const auto& r : rows) {
    RecodeTable t{};
    std::string error = ParseRecodeTable("t.tbl", r.text, &t);
    EXPECT_EQ(r.error, error) << r.text;
    if (!*r.error) {
      EXPECT_EQ(r.to, t[r.from]) << r.text;
    }
  }
}

TEST(RecodeTableTest, IdentityWhereNothingIsSaid) {
  RecodeTable t{};
  EXPECT_EQ("", ParseRecodeTable("t", "1 2\n", &t));
  EXPECT_EQ(2, t[1]);
  for (int i = 2; i < 256; ++i) ASSERT_EQ(i, t[i]);
  EXPECT_EQ(0, t[0]);
}

TEST(RecodeTableTest, LongLinesAndTooManyPairs) {
  RecodeTable t{};
  // A line is read in pieces of 511 bytes, each counted as a line.
  std::string piece = std::string(511, ' ');
  EXPECT_EQ("t: Error in line 2.", ParseRecodeTable("t", piece + "300 1\n", &t));
  std::string all;
  for (int i = 1; i <= 255; ++i) all += std::to_string(i) + " 1\n";
  EXPECT_EQ("", ParseRecodeTable("t", all + "1 2\n", &t));  // 256 pairs
  EXPECT_EQ("Char map table \"t\" is big",
            ParseRecodeTable("t", all + "1 2\n2 3\n", &t));
  // Ignored lines do not count.
  EXPECT_EQ("", ParseRecodeTable("t", all + "0 1\n1 0\nx y\n1 2\n", &t));
}

TEST(RecodeTableTest, File) {
  TempDir dir;
  dir.Write("koi.tbl", "0xE1 0xA0\n");
  RecodeTable t{};
  EXPECT_EQ("", ReadRecodeTable(platform::HostFileSystem(), dir.File("koi.tbl").c_str(), &t));
  EXPECT_EQ(0xA0, t[0xE1]);
  EXPECT_EQ("Unable to open file", ReadRecodeTable(platform::HostFileSystem(), dir.File("none").c_str(), &t));
}

}  // namespace
