// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/ftn_address.h"

#include <gtest/gtest.h>

namespace {

// U is the value every field holds after text that Parse rejects, and the value of parts the text
// leaves out.
constexpr int32_t U = AF_UNDEF;

struct ParseRow {
  const char* text;
  int32_t zone, net, node, point;
  const char* rest;  // what the cursor points at afterwards
};

// Some rows yield partial or fallback addresses. A bare "450/12" fills only net and node. An
// out-of-range point such as 70000 after a full node becomes 0. A high byte right after the node
// rejects the whole address but leaves the cursor on that byte.
TEST(FtnAddressTest, Parse) {
  const ParseRow rows[] = {
      {"2:450/12", 2, 450, 12, 0, ""},
      {"2:450/12.3", 2, 450, 12, 3, ""},
      {"2:450", U, U, U, U, ""},
      {"!2:*/*", 2 | AF_NOT, AF_ANY, AF_ANY, 0, ""},
      {"#", AF_LISTED, AF_LISTED, AF_LISTED, AF_LISTED, ""},
      {"*", AF_ANY, AF_ANY, AF_ANY, AF_ANY, ""},
      {"2:450/12.&", 2, 450, 12, AF_BELOW, ""},
      {"&", U, U, U, U, ""},
      {"70000", U, U, U, U, ""},
      {"2:450/12x", U, U, U, U, ""},
      {"2:450/12@fidonet rest", 2, 450, 12, 0, " rest"},
      {"450/12", U, 450, 12, U, ""},
      {"12", U, U, 12, U, ""},
      {"2:450/*", 2, 450, AF_ANY, 0, ""},
      {"2:450/*.*", 2, 450, AF_ANY, AF_ANY, ""},
      {"%.0", AF_TO, AF_TO, AF_TO, 0, ""},
      {"  1:2/3 next", 1, 2, 3, 0, " next"},
      {"2:450/12.70000", 2, 450, 12, 0, ""},
      {"2:450/12\xB0", U, U, U, U, "\xB0"},
      {"2:450/12.1\xB0", 2, 450, 12, 1, "\xB0"},
  };
  for (const ParseRow& r : rows) {
    FtnAddress a;
    const char* c = r.text;
    // Parse returns 1 for every row above, even those it rejects with all fields U. It returns 0
    // only for the empty text below.
    EXPECT_EQ(1, a.Parse(&c)) << r.text;
    EXPECT_EQ(r.zone, a.zone) << r.text;
    EXPECT_EQ(r.net, a.net) << r.text;
    EXPECT_EQ(r.node, a.node) << r.text;
    EXPECT_EQ(r.point, a.point) << r.text;
    EXPECT_STREQ(r.rest, c) << r.text;
  }
  FtnAddress empty;
  const char* e = "";
  EXPECT_EQ(0, empty.Parse(&e));
  // Empty input returns 0, and the address stays undefined.
  EXPECT_FALSE(empty.IsDefined());
}

TEST(FtnAddressTest, ToStr) {
  struct Row {
    const char* text;
    const char* printed;
  } rows[] = {
      {"2:450/12.0", "2:450/12"},  {"2:450/12.3", "2:450/12.3"},
      {"", "?:?/?"},               {"!2:*/*.*", "!2:*/*.*"},
      {"#", "#:#/#.#"},            {"2:450/12.&", "2:450/12.&"},
      {"H", "H:H/H.H"},            {"2:*/*", "2:*/*"},
  };
  // The printed form drops a zero point and shows undefined parts as "?". Special markers print
  // with their own characters, and "H" sets the same marker in all four fields.
  for (const auto& r : rows)
    EXPECT_STREQ(r.printed, FtnAddress::FromText(r.text).ToStr().c_str()) << r.text;
}

TEST(FtnAddressTest, EqualsAndMasks) {
  auto A = FtnAddress::FromText;
  EXPECT_TRUE(Equals(A("2:450/12"), A("2:450/12.0")));
  EXPECT_FALSE(Equals(A("2:450/12"), A("!2:*/*.*")));
  EXPECT_TRUE(Equals(A("3:1/1"), A("!2:*/*.*")));
  EXPECT_TRUE(Equals(A("2:5020/1.7"), A("*")));
  EXPECT_TRUE(NotEquals(A("2:450/12.1"), A("2:450/*")));
  EXPECT_TRUE(A("2:*/*").IsMask());
  EXPECT_FALSE(A("2:450/12").IsMask());
  // A node number alone, with zone and net U, still counts as defined.
  EXPECT_TRUE(A("12").IsDefined());
}


}  // namespace
