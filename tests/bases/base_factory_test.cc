// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/base_factory.h"

#include <gtest/gtest.h>

#include "bases/msg_dir_base.h"
#include "bases/pkt/pkt_base.h"
#include "bases/squish_base.h"

namespace {

TEST(BaseKindTest, FirstCharacterPicksTheKind) {
  const struct {
    const char* name;
    char area;  // 0: a *.MSG directory base, else the area prefix
  } rows[] = {
      {"C:\\FIDO\\NETMAIL", 0},
      {"\\fido\\netmail", 0},
      {"/var/spool/ftn/netmail", 0},
      {"netmail", 0},
      {"", 0},
      {"$C:\\FIDO\\NETMAIL", '$'},
      {"@netmail", '@'},
  };
  for (const auto& r : rows) {
    const BaseKind& kind = BaseKindOf(r.name);
    ASSERT_NE(nullptr, kind.make) << r.name;
    std::unique_ptr<MsgBase> made = kind.make(BaseOptions());
    if (r.area) {
      // An area gives no raw copies, so it may not receive bad mail.
      EXPECT_FALSE(kind.takesRawCopies) << r.name;
      EXPECT_NE(nullptr, dynamic_cast<SQUISH*>(made.get())) << r.name;
    } else {
      EXPECT_TRUE(kind.takesRawCopies) << r.name;
      EXPECT_NE(nullptr, dynamic_cast<MsgDirBase*>(made.get())) << r.name;
    }
  }
}

// A packet base reads and deletes only: it gives no raw copies, so it may
// not receive bad mail.
TEST(BaseKindTest, HashMakesAPacketBase) {
  for (const char* name : {"#inbound", "##inbound!2:5020/*"}) {
    const BaseKind& kind = BaseKindOf(name);
    ASSERT_NE(nullptr, kind.make) << name;
    EXPECT_FALSE(kind.takesRawCopies) << name;
    EXPECT_NE(nullptr, dynamic_cast<PKTBASE*>(kind.make(BaseOptions()).get())) << name;
  }
}

}  // namespace
