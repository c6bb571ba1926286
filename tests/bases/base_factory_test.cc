// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/base_factory.h"

#include <gtest/gtest.h>

#include "bases/msg_dir_base.h"
#include "bases/pkt_base.h"

namespace {

TEST(BaseKindTest, FirstCharacterPicksTheKind) {
  const struct {
    const char* name;
    const char* error;  // null: a *.MSG directory base
  } rows[] = {
      {"C:\\FIDO\\NETMAIL", nullptr},
      {"\\fido\\netmail", nullptr},
      {"/var/spool/ftn/netmail", nullptr},
      {"netmail", nullptr},
      {"", nullptr},
      {"$C:\\FIDO\\NETMAIL", "Squish bases are not available yet."},
      {"@netmail", "JAM bases are not available yet."},
  };
  for (const auto& r : rows) {
    const BaseKind& kind = BaseKindOf(r.name);
    if (r.error) {
      EXPECT_EQ(nullptr, kind.make) << r.name;
      EXPECT_STREQ(r.error, kind.unavailable) << r.name;
      std::unique_ptr<MsgBase> base;
      Status s = OpenBase(r.name, BaseUse::kScan, BaseOptions(), &base);
      EXPECT_EQ(r.error, s.message()) << r.name;
      EXPECT_EQ(nullptr, base) << r.name;
    } else {
      ASSERT_NE(nullptr, kind.make) << r.name;
      EXPECT_TRUE(kind.takesRawCopies) << r.name;
      EXPECT_NE(nullptr, dynamic_cast<MsgDirBase*>(kind.make(BaseOptions()).get()))
          << r.name;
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
