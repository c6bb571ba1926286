// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "process/expand_text.h"

#include <gtest/gtest.h>

#include "config/config_reader.h"
#include "config/settings.h"
#include "message/kludge.h"
#include "message/message.h"

namespace {

// The rows check that variable names match in any case ("@fromname"), that a name ends where a
// known one does ("@FromZone2" gives zone 2 then a literal "2"), that unknown words like "@Foo"
// and a lone "@" stay as written, and that "@FromName@@host" keeps the second "@".
TEST(ExpandTextTest, Variables) {
  // Globals such as OurAddress and SysopName are reset first, so values left by earlier tests
  // cannot change the expansions.
  ResetConfigForTesting();
  OurAddress = FtnAddress::FromText("2:5020/1");
  SysopName = "Demo Sysop";
  Message m;
  // The MSGID control line supplies @MsgID, and the two text lines after it are what @MsgLines
  // counts as 2.
  SetText(m, "\x01MSGID: 2:450/12.1 abcd1234\rone\rtwo\r");
  m.fromAddr = FtnAddress::FromText("2:450/12.1");
  m.toAddr = FtnAddress::FromText("2:5020/1");
  m.SetFromName("Ivan");
  m.SetToName("Sysop");
  m.SetSubject("Hello");
  m.Set(Message::kPvt | Message::kKS);
  const struct {
    const char* text;
    const char* want;
  } rows[] = {
      {"Hello @FromName@@host @Foo.", "Hello Ivan@host @Foo."},
      {"@fromname/@TONAME", "Ivan/Sysop"},
      {"@FromZone2", "22"},
      {"@FromAddr @ToAddr @FromPoint @ToPoint", "2:450/12.1 2:5020/1 1 0"},
      {"@InetFromAddr @InetToAddr", "p1.f12.n450.z2 f1.n5020.z2"},
      {"@MsgAttr|@MsgSize|@MsgLines", "Pvt K/S|8|2"},
      {"@MsgID @MsgReply", "2:450/12.1 abcd1234 Unknown"},
      {"@Sysop @MyAddr @MaxAge", "Demo Sysop 2:5020/1 NA"},
      {"@MsgAreaName @Subject", "Unknown Hello"},
      {"a @ b @", "a @ b @"},
  };
  for (const auto& r : rows) EXPECT_EQ(r.want, ExpandText(r.text, &m)) << r.text;
  // Without a message, message variables expand to "Unknown" and @FromZone to -1.
  EXPECT_EQ("Unknown -1", ExpandText("@FromName @FromZone", nullptr));
  // The reset is repeated so the address and sysop name set here do not reach later tests.
  ResetConfigForTesting();
}

}  // namespace
