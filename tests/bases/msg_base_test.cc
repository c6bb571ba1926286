// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "bases/msg_base.h"

#include <gtest/gtest.h>

#include "bases/msg_dir_base.h"

namespace {

// Names with no prefix character, including an empty one, give a MsgDirBase and an empty error;
// '$', '@' and '#' give null and an error that names the base kind.
TEST(MakeBaseTest, FirstCharacterPicksTheKind) {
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
      {"#inbound", "PKT bases are not available yet."},
      {"##inbound!2:5020/*", "PKT bases are not available yet."},
  };
  for (const auto& r : rows) {
    std::string error;
    std::unique_ptr<MsgBase> base = MakeBase(r.name, &error);
    if (r.error) {
      EXPECT_EQ(nullptr, base) << r.name;
      EXPECT_EQ(r.error, error) << r.name;
    } else {
      EXPECT_NE(nullptr, dynamic_cast<MsgDirBase*>(base.get())) << r.name;
      // On success the error string must stay empty, not just be ignored.
      EXPECT_EQ("", error) << r.name;
    }
  }
}

}  // namespace
