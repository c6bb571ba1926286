// Molvex: netmail tracker and router for FidoNet-technology networks.
// Passwords of packets per link.
#ifndef MOLVEX_BASES_PKT_PASSWORD_H_
#define MOLVEX_BASES_PKT_PASSWORD_H_

/// Releases the password list (shutdown).
void ReleasePktPasswords();

#endif  // MOLVEX_BASES_PKT_PASSWORD_H_
