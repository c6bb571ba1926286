// Molvex: netmail tracker and router for FidoNet-technology networks.
// Test helper: a netmail from our node as a mail editor stores it, for the
// end-to-end tests that route it, unpack it or hand it to real peers.
#ifndef MOLVEX_TESTS_SUPPORT_NETMAIL_FIXTURE_H_
#define MOLVEX_TESTS_SUPPORT_NETMAIL_FIXTURE_H_

#include <cstdint>
#include <string>

/// Stores a netmail from Demo Sysop, 2:5020/9999 to `to` as the next *.MSG
/// file of `dir`: Pvt, Loc and `flags`, INTL (and TOPT for a point),
/// MSGID, then `rest` (more kludges and the body, CR-ended lines).
void StoreEditorNetmail(const std::string& dir, const char* to, const std::string& toName,
                        const char* subject, uint32_t flags, const std::string& rest);

#endif  // MOLVEX_TESTS_SUPPORT_NETMAIL_FIXTURE_H_
