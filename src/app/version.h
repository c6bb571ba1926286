// Molvex: netmail tracker and router for FidoNet-technology networks.
#ifndef MOLVEX_APP_VERSION_H_
#define MOLVEX_APP_VERSION_H_

constexpr const char kVersion[] = "3.1.1-qz7/W32";

#endif  // MOLVEX_APP_VERSION_H_
