// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/netmail_fixture.h"

#include <gtest/gtest.h>

#include "bases/msg_dir_base.h"
#include "core/ftn_address.h"
#include "message/message.h"
#include "message/message_text.h"

// ASSERT_TRUE in a void helper returns only from the helper, so callers must check for fatal
// failures themselves. INTL carries the destination's zone:net/node and the fixed origin, while a
// point goes only in TOPT. The fixed date keeps the stored files the same on every run.
void StoreEditorNetmail(const std::string& dir, const char* to, const std::string& toName,
                        const char* subject, uint32_t flags, const std::string& rest) {
  MsgDirBase base;
  ASSERT_TRUE(base.Set(dir.c_str(), BaseUse::kStore));
  base.Rewind();
  Message m;
  m.fromAddr = FtnAddress(2, 5020, 9999, 0);
  m.toAddr = FtnAddress::FromText(to);
  m.SetFromName("Demo Sysop");
  m.SetToName(toName);
  m.SetSubject(subject);
  m.Set(Message::kPvt | Message::kLoc | flags);
  m.date = 1078466822;
  std::string text = "\x01INTL " + std::to_string(m.toAddr.zone) + ":" +
                     std::to_string(m.toAddr.net) + "/" + std::to_string(m.toAddr.node) +
                     " 2:5020/9999\r";
  if (m.toAddr.point) text += "\x01TOPT " + std::to_string(m.toAddr.point) + "\r";
  text += "\x01MSGID: 2:5020/9999 0000abcd\r" + rest;
  SetText(m, text, MessageOptions());
  ASSERT_TRUE(base.WriteNewMsg(&m));
}
