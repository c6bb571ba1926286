// Molvex: netmail tracker and router for FidoNet-technology networks.
// A file is read whole, then cut into lines by the lexer. The files being
// read form a stack (the main file and its open includes): the top one is
// where errors are reported, and an include of a file already on the stack
// is a loop that is refused instead of followed.
#include "config/config_reader.h"

#include <cerrno>
#include <string>

#include "config/lexer.h"
#include "config/parser.h"
#include "config/run_config.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "core/oem.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

const char* LoadFailure(int r) {
  return r == kConfigNotRegular ? "is not a regular file" : "is larger than 16 MiB";
}

}  // namespace

ConfigReader::ConfigReader(RunConfig* config, ConfigLoader loader)
    : config_(config), loader_(std::move(loader)) {}

int ConfigReader::Load(const char* name, std::string* text, std::string* identity) {
  if (loader_) return loader_(name, text, identity);
  platform::FileSystem& fs = *config_->fs;
  if (fs.Access(name, true, false) != 0) return kConfigNotReadable;
  bool opened = false;
  switch (platform::ReadFileInto(fs, name, text, &opened, kMaxConfigSize)) {
    case 0: break;
    // A FIFO or device would hang the read or never end (/dev/zero).
    case EISDIR:
    case ENODEV: return kConfigNotRegular;
    case EFBIG: return kConfigTooLarge;
    default: return kConfigOpenFailed;
  }
  platform::FileStat st;
  if (fs.Stat(name, &st) == 0)
    *identity = std::to_string(st.dev) + ":" + std::to_string(st.ino);
  else
    *identity = platform::NativePath(name);
  return 0;
}

int ConfigReader::Parse(const std::string& name, std::string text,
                        std::string identity) {
  Lexer lexer(name, std::move(text));
  files_.push_back({&lexer, std::move(identity)});
  CrashCheckpoint = 1005;
  int r = ParseConfig(&lexer, this);
  if (lexer.FatalText()) Report(lexer.FatalText());
  files_.pop_back();
  return r;
}

int ConfigReader::ReadFile(const std::string& name) {
  CrashCheckpoint = 1003;
  fileName_ = name;
  std::string text, identity;
  int r = Load(name.c_str(), &text, &identity);
  if (r == kConfigNotReadable) {
    TheLog.SetMsgLevel(100) << "Configuration file '" << name << "' not found.\n";
    return 1;
  }
  if (r == kConfigNotRegular || r == kConfigTooLarge) {
    TheLog.SetMsgLevel(100) << "Configuration file '" << name << "' " << LoadFailure(r)
                            << ".\n";
    return 1;
  }
  if (r != 0) {
    TheLog.SetMsgLevel(100) << "Unable to open configuration file '" << name
                            << "'.\n";
    return 1;
  }
  CrashCheckpoint = 1004;
  r = Parse(name, std::move(text), std::move(identity));
  CrashCheckpoint = 1007;
  return Finish(r);
}

int ConfigReader::ReadText(const std::string& name, const std::string& text) {
  fileName_ = name;
  return Finish(Parse(name, text, "text:" + name));
}

int ConfigReader::Finish(int r) {
  if (r != 0) return r;
  if (outboundNeeded_ && config_->settings.outbound.empty()) {
    ReportAt(outboundNeededAt_, "Outbound directory not specified.");
    return 1;
  }
  return 0;
}

void ConfigReader::NeedsOutbound() {
  if (outboundNeeded_) return;
  outboundNeeded_ = true;
  outboundNeededAt_ = Here();
}

ConfigReader::Place ConfigReader::Here() const {
  Place p;
  p.file = fileName_;
  if (!files_.empty()) {
    const Lexer* lx = files_.back().lexer;
    p.file = lx->FileName();
    p.lineNo = lx->LineNo();
    p.line = lx->ShownLine();
    p.pos = lx->Pos();
  }
  return p;
}

void ConfigReader::Report(const std::string& message) { ReportAt(Here(), message); }

void ConfigReader::ReportAt(Place place, const std::string& message) {
  std::string& line = place.line;
  int pos = place.pos;
  // A line may be megabytes long: show the part around the place.
  constexpr int kShown = 160;
  if (line.size() > static_cast<size_t>(kShown)) {
    int from = pos > kShown / 2 ? pos - kShown / 2 : 0;
    line = line.substr(static_cast<size_t>(from), kShown);
    pos -= from;
  }
  TheLog.SetMsgLevel(100) << "\nError in '" << place.file << "' Line: " << place.lineNo << "\n";
  TheLog.SetMsgLevel(100) << line << "\n";
  TheLog.SetMsgLevel(100) << std::string(static_cast<size_t>(pos), ' ') << "^ ";
  if (EqualsNoCaseAscii(message, "parse error"))
    TheLog.SetMsgLevel(100) << "Syntax error. Please, refer to documentation.\n";
  else
    TheLog.SetMsgLevel(100) << message << "\n";
}

int ConfigReader::Include(const std::string& name) {
  CrashCheckpoint = 1006;
  if (name.empty()) {
    Report("Missed parameter: Include file name.");
    return 1;
  }
  // Each level holds a file's text and a stack of calls; a chain of
  // includes thousands deep would overflow the stack.
  if (files_.size() >= kMaxIncludeDepth) {
    Report("Include nesting too deep: at most " + std::to_string(kMaxIncludeDepth) +
           " files may be open at once.");
    return 1;
  }
  std::string text, identity;
  int r = Load(name.c_str(), &text, &identity);
  if (r == kConfigNotReadable) {
    Report("File is not exists.");
    return 1;
  }
  if (r == kConfigNotRegular || r == kConfigTooLarge) {
    Report("Include file '" + name + "' " + LoadFailure(r) + ".");
    return 1;
  }
  if (r != 0) {
    TheLog.SetMsgLevel(100) << "Unable to open configuration file '" << name
                            << "'.\n";
    return 1;
  }
  for (const ActiveFile& f : files_) {
    if (f.identity == identity) {
      Report("Include loop: file '" + name + "' is already being read.");
      return 1;
    }
  }
  r = Parse(name, std::move(text), std::move(identity));
  return r == 0 ? 0 : r == kConfigFatal ? r : 1;
}
