// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the configuration lexer and parser. The input is split at its
// first NUL into the main file and "inc.cfg", which either may include (so
// nesting and include loops are reached); no other file exists. Bases live
// in a file system in memory, new for each input, holding only the
// directory "."; block headers naming it reach options and schedules, and
// CreateMissingBase makes whatever bases the input names there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/config_reader.h"
#include "config/run_config.h"
#include "core/log.h"
#include "platform/memory_file_system.h"
#include "quiet_log.h"

namespace {

std::string g_main;
std::string g_inc;

int LoadFromInput(const char* name, std::string* text, std::string* identity) {
  if (strcmp(name, "main.cfg") == 0) {
    *text = g_main;
  } else if (strcmp(name, "inc.cfg") == 0) {
    *text = g_inc;
  } else {
    return kConfigNotReadable;
  }
  *identity = name;
  return 0;
}

// The log and the timestamp file are opened on the host's file system
// wherever they point, so inputs naming them are left out: a run never
// writes outside its own memory.
bool WritesFiles(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("logfile:") != std::string::npos ||
         lower.find("timestampfile:") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t nul = in.find('\0');
  g_main = in.substr(0, nul);
  g_inc = nul == std::string::npos ? "" : in.substr(nul + 1);
  if (WritesFiles(g_main) || WritesFiles(g_inc)) return 0;
  TheLog.SetLevel(0);
  platform::MemoryFileSystem fs;
  RunConfig config(fs);
  ConfigReader reader(&config, LoadFromInput);
  if (reader.ReadText("main.cfg", g_main) == 0) config.Finish();
  return 0;
}
