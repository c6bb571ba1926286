// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the message text round trip. The first byte switches UseOwnZone,
// ForceINTL and our address; the rest (up to a NUL) is a stored text.
// Reading and storing a text normalises it (line ends, trailing blanks,
// lines regrouped before and after the body, header lines rebuilt and
// added), and one store may take a second to settle: a MSGID made by the
// first store gives the recipient its zone when read back, which can then
// call for the INTL line of ForceINTL. So with R(t) = WriteText(SetText(t)),
// the property is stated on n = R(R(x)): R(n) == n, and the read of n and
// the read of R(n) hold the same body, kludges, area, flags and addresses.
// And the addresses and flags found without splitting the text, when that
// does not give up, are those of the whole read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ftn_address.h"
#include "core/own_addresses.h"
#include "message/header_fields.h"
#include "message/message_text.h"
#include "message/message.h"

namespace {

std::string Read(Message& m, const std::string& text, const MessageOptions& opts) {
  m.Clear();
  SetText(m, text.c_str(), opts);
  std::string out;
  WriteText(m, opts, &out);
  return out;
}

bool SameKludges(const Message& a, const Message& b) {
  auto ka = a.kludges.begin();
  auto kb = b.kludges.begin();
  for (;;) {
    while (ka != a.kludges.end() && ka->Cleared()) ++ka;
    while (kb != b.kludges.end() && kb->Cleared()) ++kb;
    if (ka == a.kludges.end() || kb == b.kludges.end())
      return ka == a.kludges.end() && kb == b.kludges.end();
    if (ka->name != kb->name || ka->value != kb->value) return false;
    ++ka;
    ++kb;
  }
}

bool SameAddress(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node &&
         a.point == b.point;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  OwnAddresses own;
  own.AddAka(FtnAddress(1, 100, 1, 0), FtnAddress(AF_ANY, 100, AF_ANY, AF_ANY));
  if (data[0] & 4) own.SetMain(FtnAddress(2, 5020, 1, 0));
  MessageOptions opts;
  opts.own = &own;
  opts.useOwnZone = data[0] & 1;
  opts.forceIntl = (data[0] >> 1) & 1;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text.resize(text.find('\0') == std::string::npos ? text.size()
                                                   : text.find('\0'));

  Message m0, m1, m2, m3;
  HeaderFields lazy;
  lazy.fromAddr.net = lazy.toAddr.node = 7;  // as a stored header gives them
  lazy.flags = Message::kEmpty;
  m0.Clear();
  m0.fromAddr = lazy.fromAddr;
  m0.toAddr = lazy.toAddr;
  SetText(m0, text.c_str(), opts);
  if (HeaderFromText(text, opts, &lazy) &&
      (lazy.flags != m0.flags || !SameAddress(lazy.fromAddr, m0.fromAddr) ||
       !SameAddress(lazy.toAddr, m0.toAddr)))
    abort();
  std::string n = Read(m0, Read(m1, text, opts), opts);
  std::string n2 = Read(m2, n, opts);
  std::string n3 = Read(m3, n2, opts);
  if (n2 != n || n3 != n) abort();
  if (m2.body != m3.body || !SameKludges(m2, m3) || m2.flags != m3.flags ||
      std::string(m2.area) != m3.area || !SameAddress(m2.fromAddr, m3.fromAddr) ||
      !SameAddress(m2.toAddr, m3.toAddr))
    abort();
  return 0;
}
