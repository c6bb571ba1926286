// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/config_reader.h"

#include "core/log.h"
#include "platform/files.h"

std::string ConfigFileName;

int ReadConfig(const char* name) {
  if (!platform::CanRead(name)) {
    TheLog.SetMsgLevel(100) << "Configuration file '" << name
                            << "' not found.\n";
    return -1;
  }
  FILE* f = platform::OpenFile(name, "rt");
  if (!f) {
    TheLog.SetMsgLevel(100) << "Unable to open configuration file '" << name
                            << "'.\n";
    return -1;
  }
  fclose(f);
  TheLog.SetMsgLevel(100) << "The configuration reader is not available yet.\n";
  return -1;
}
