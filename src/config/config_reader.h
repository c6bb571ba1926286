// Molvex: netmail tracker and router for FidoNet-technology networks.
// Reading the configuration file.
#ifndef MOLVEX_CONFIG_CONFIG_READER_H_
#define MOLVEX_CONFIG_CONFIG_READER_H_

#include <string>

/// The file being read (shown in error reports); set by `-c`, else
/// "molvex.cfg".
extern std::string ConfigFileName;

/// 0 when the whole file was accepted; nonzero after the reason was logged.
int ReadConfig(const char* name);

#endif  // MOLVEX_CONFIG_CONFIG_READER_H_
