// Molvex: netmail tracker and router for FidoNet-technology networks.
// The version the banner, Via lines, tear lines and templates name.
#ifndef MOLVEX_CORE_VERSION_H_
#define MOLVEX_CORE_VERSION_H_

constexpr const char kVersion[] = "3.1.1-qz7/W32";

#endif  // MOLVEX_CORE_VERSION_H_
