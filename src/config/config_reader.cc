// Molvex: netmail tracker and router for FidoNet-technology networks.
// A file is read whole, then cut into lines by the lexer. The files being
// read form a stack (the main file and its open includes): the top one is
// where errors are reported, and an include of a file already on the stack
// is a loop that is refused instead of followed.
#include "config/config_reader.h"

#include <vector>

#include "bases/bad_message.h"
#include "config/lexer.h"
#include "config/parser.h"
#include "config/settings.h"
#include "core/checkpoint.h"
#include "core/ftn_address.h"
#include "core/log.h"
#include "nodelist/nodelists.h"
#include "platform/files.h"
#include "platform/process.h"
#include "process/scan_dir.h"

std::string ConfigFileName;

namespace {

struct ActiveFile {
  const Lexer* lexer;
  std::string identity;
};

std::vector<ActiveFile> g_files;

int LoadFromDisk(const char* name, std::string* text, std::string* identity) {
  if (!platform::CanRead(name)) return kConfigNotReadable;
  if (platform::ReadWholeFile(name, text) != 0) return kConfigOpenFailed;
  platform::FileStat st;
  if (platform::StatPath(name, &st) == 0)
    *identity = std::to_string(st.dev) + ":" + std::to_string(st.ino);
  else
    *identity = platform::NativePath(name);
  return 0;
}

ConfigLoader g_loader = LoadFromDisk;

bool SameNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

int ParseLoaded(const char* name, std::string text, std::string identity) {
  Lexer lexer(name, std::move(text));
  g_files.push_back({&lexer, std::move(identity)});
  CrashCheckpoint = 1005;
  int r = ParseConfig(&lexer);
  g_files.pop_back();
  if (lexer.FatalText())
    TheLog.SetMsgLevel(100) << lexer.FatalText() << "\n";
  return r;
}

// The whole read of one file, without ending the program.
int ReadConfigFile(const char* name) {
  CrashCheckpoint = 1003;
  std::string text, identity;
  int r = g_loader(name, &text, &identity);
  if (r == kConfigNotReadable) {
    TheLog.SetMsgLevel(100) << "Configuration file '" << name
                            << "' not found.\n";
    return -1;
  }
  if (r != 0) {
    TheLog.SetMsgLevel(100) << "Unable to open configuration file '" << name
                            << "'.\n";
    return -1;
  }
  CrashCheckpoint = 1004;
  return ParseLoaded(name, std::move(text), std::move(identity));
}

}  // namespace

int ReadConfig(const char* name) {
  int r = ReadConfigFile(name);
  if (r == kConfigFatal) platform::ExitProcess(-1);
  CrashCheckpoint = 1007;
  return r;
}

int ParseConfigText(const char* name, const std::string& text) {
  return ParseLoaded(name, text, std::string("text:") + name);
}

int ConfigError(const std::string& message) {
  std::string file = ConfigFileName;
  int line_no = 0;
  std::string line;
  int pos = 0;
  if (!g_files.empty()) {
    const Lexer* lx = g_files.back().lexer;
    file = lx->FileName();
    line_no = lx->LineNo();
    line = lx->Line();
    pos = lx->Pos();
  }
  TheLog.SetMsgLevel(100) << "\nError in '" << file << "' Line: " << line_no
                          << "\n";
  TheLog.SetMsgLevel(100) << line << "\n";
  TheLog.SetMsgLevel(100) << std::string(static_cast<size_t>(pos), ' ') << "^ ";
  if (SameNoCase(message, "parse error"))
    TheLog.SetMsgLevel(100) << "Syntax error. Please, refer to documentation.\n";
  else
    TheLog.SetMsgLevel(100) << message << "\n";
  return -1;
}

int IncludeFile(const char* name) {
  CrashCheckpoint = 1006;
  if (!name || !*name) return ConfigError("Missed parameter: Include file name.");
  std::string text, identity;
  int r = g_loader(name, &text, &identity);
  if (r == kConfigNotReadable) return ConfigError("File is not exists.");
  if (r != 0) {
    TheLog.SetMsgLevel(100) << "Unable to open configuration file '" << name
                            << "'.\n";
    return -1;
  }
  for (const ActiveFile& f : g_files) {
    if (f.identity == identity)
      return ConfigError(std::string("Include loop: file '") + name +
                         "' is already being read.");
  }
  std::string saved = ConfigFileName;
  ConfigFileName = name;
  r = ParseLoaded(name, std::move(text), std::move(identity));
  if (r != 0) return r == kConfigFatal ? r : -1;
  ConfigFileName = saved;
  return 0;
}

void SetConfigLoaderForTesting(ConfigLoader loader) {
  g_loader = loader ? loader : LoadFromDisk;
}

void ResetConfigForTesting() {
  ResetSettingsForTesting();
  ReleaseScanDirs();
  NodeLists::Reset();
  ResetBadMessagesForTesting();
  g_files.clear();
}
