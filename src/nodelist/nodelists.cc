// Molvex: netmail tracker and router for FidoNet-technology networks.
// The configured nodelists: their statements, the decision to recompile,
// the compile into the index file, loading it, and the lookups on it.
#include "nodelist/nodelists.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/checkpoint.h"
#include "core/coding.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/wild_match.h"
#include "nodelist/index_file.h"
#include "nodelist/lookup.h"
#include "nodelist/node_tree.h"
#include "nodelist/nodelist_compiler.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/files.h"

using nodelist::CompileError;
using nodelist::kIndexHeaderSize;
using nodelist::kIndexSignature;
using nodelist::NodelistCompiler;
using nodelist::NodelistInfo;

namespace {

// The extension after the last dot when it is all digits, else empty.
std::string NumericExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return "";
  std::string ext = name.substr(dot + 1);
  if (!IsDigits(ext.c_str())) return "";
  size_t nz = ext.find_first_not_of('0');
  return nz == std::string::npos ? "0" : ext.substr(nz);
}

// Compares digit strings without leading zeros, however long.
bool NumericGreater(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  return a > b;
}

void LogInfo(const NodelistInfo& r) {
  TheLog.SetMsgLevel(105) << "NName : " << r.NName << "\n";
  TheLog.SetMsgLevel(105) << "NTime : " << static_cast<int32_t>(r.NTime)
                          << "\n";
  TheLog.SetMsgLevel(105) << "Zone  : " << r.Zone << "\n";
}

}  // namespace

// NODELIST.* names the newest of NODELIST.nnn: the largest number wins.
bool NodeLists::NewestMatch(const std::string& dir, const std::string& pattern,
                            std::string* name) {
  if (dir.empty()) return false;
  std::vector<std::string> names;
  if (platform::ListDirectory(*fs_, dir, &names) != 0) return false;
  std::string best, bestExt;
  for (const std::string& n : names) {
    std::string ext = NumericExtension(n);
    if (ext.empty() || !WildMatchNoCase(n.c_str(), pattern.c_str())) continue;
    if (best.empty() || NumericGreater(ext, bestExt)) {
      best = n;
      bestExt = ext;
    }
  }
  *name = best;
  return !best.empty();
}

// Once a nodelist is found too old, checking stays off for the run and no
// further ages are looked at.
void NodeLists::AgeCheck(const NodelistInfo& r, bool inCompile) {
  if (lookup_.checkingOff || maxNodelistAge_ < 0) return;
  int64_t now = platform::Now();
  int64_t age = now - r.NTime;
  if (age <= maxNodelistAge_) return;
  TheLog.SetMsgLevel(102) << "Nodelist '" << r.NName << "' too old.\n";
  TheLog.SetMsgLevel(102) << "Checking existance in nodelists turned off.\n";
  lookup_.checkingOff = true;
  if (!inCompile) {
    TheLog.SetMsgLevel(105) << "Time  : " << now << "\n";
    TheLog.SetMsgLevel(105) << "NTime : " << r.NTime << "\n";
  }
  TheLog.SetMsgLevel(105) << "Age   : " << age << "\n";
  TheLog.SetMsgLevel(105) << "MaxAge: " << maxNodelistAge_ << "\n";
}

// The text goes through one small buffer: a full-size nodelist never needs
// to be in memory at once.
bool NodeLists::CompileOne(NodelistCompiler* compiler, const NodelistInfo& r,
                           std::vector<char>* buffer) {
  CrashCheckpoint = 61020;
  TheLog.SetMsgLevel(102) << "Compile nodelist '" << r.NName << "'...\n";
  compiler->BeginFile(static_cast<uint32_t>(r.Zone));
  std::unique_ptr<platform::File> f;
  if (fs_->Open(r.NName, platform::OpenMode::kRead, &f) != 0) {
    TheLog.SetMsgLevel(100) << "Unable to open nodelist '" << r.NName << "'\n";
    return false;
  }
  CrashCheckpoint = 61021;
  CompileError e;
  bool ok = true;
  bool readError = false;
  for (;;) {
    size_t n = 0;
    if (f->Read(buffer->data(), buffer->size(), &n) != 0) {
      readError = true;
      break;
    }
    if (n == 0) break;
    if (!(ok = compiler->Feed(buffer->data(), n, &e))) break;
  }
  f.reset();
  if (ok && readError) {
    TheLog.SetMsgLevel(100) << "Unable to open nodelist '" << r.NName << "'\n";
    return false;
  }
  if (!ok || !compiler->Finish(&e)) {
    if (!e.plain)
      TheLog.SetMsgLevel(100)
          << "Error in line " << e.line << ", Incorrect nodelist format.\n";
    TheLog.SetMsgLevel(100) << e.message << "\n";
    return false;
  }
  for (int line : compiler->SkippedLines())
    TheLog.SetMsgLevel(101) << "Unknown keyword in line " << line
                            << " of nodelist '" << r.NName << "'. Line skipped.\n";
  int more = compiler->SkippedCount() - static_cast<int>(compiler->SkippedLines().size());
  if (more > 0)
    TheLog.SetMsgLevel(101) << more << " more lines with unknown keywords skipped in nodelist '"
                            << r.NName << "'.\n";
  TheLog.SetMsgLevel(102) << "Done\n";
  return true;
}

NodeLists::LoadResult NodeLists::LoadIndex(const char** why) {
  CrashCheckpoint = 61040;
  std::string data;
  if (platform::ReadWholeFile(*fs_, indexFile_, &data) != 0) {
    *why = "Unable to open index file.";
    return LoadResult::kCannotOpen;
  }
  // The count is the file's own: a previous index kept after a failed
  // compile may describe other lists than the statements now name.
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (data.size() < kIndexHeaderSize || DecodeFixed32(bytes) != kIndexSignature) {
    *why = "Unable to load index file.";
    return LoadResult::kDamaged;
  }
  size_t offset = nodelist::ElemsOffset(DecodeFixed32(bytes + 4));
  if (data.size() < offset) {
    *why = "Unable to seek in index file.";
    return LoadResult::kDamaged;
  }
  CrashCheckpoint = 61041;
  const char* err = "";
  if (!zones_.DecodeElems(bytes + offset,
                         data.size() - offset, &err)) {
    TheLog.SetMsgLevel(105)
        << "Index file '" << indexFile_ << "': " << err << "\n";
    *why = "Unable to load index file.";
    return LoadResult::kDamaged;
  }
  return LoadResult::kOk;
}

::Status NodeLists::Add(const char* name, int zone, const std::string& nodelistPath) {
  if (!name || !*name) return ::Status::Error("Missed parameter: nodelist name or mask.");
  if (zone == -3) {
    zone = 0;
  } else if (zone < 1 || zone > 65535) {
    return ::Status::Error("Zone number must be between 1 and 65535");
  }
  std::string dir, file;
  DirPart(name, &dir);
  NamePart(name, &file);
  if (!nodelistPath.empty() && !platform::IsAbsolutePath(dir.c_str()))
    dir = WithSlash(nodelistPath.c_str()) + dir;
  if (file.find_first_of("*?") != std::string::npos) {
    std::string found;
    if (!NewestMatch(dir, file, &found)) return ::Status::Error("Nodelist not found.");
    file = found;
  } else if (!file.empty() && !platform::PathExists(*fs_, dir + file)) {
    // FTN files are read case-blind: NODELIST.123 finds nodelist.123.
    std::string found = platform::FindCaseBlind(*fs_, dir, file);
    if (!found.empty()) file = found;
  }
  std::string path = dir + file;

  platform::FileStat st;
  std::unique_ptr<platform::File> f;
  if (fs_->Open(path, platform::OpenMode::kRead, &f) != 0)
    return ::Status::Error("Unable to open Nodelist.");
  if (f->Stat(&st) != 0)
    return ::Status::Error("Unable to get information about nodelist '" + path + "'.");

  NodelistInfo r;
  r.NName = path;
  r.NTime = st.mtime;
  r.Zone = zone;
  TheLog.SetMsgLevel(105) << "NTime : " << r.NTime << "\n";
  records_.push_back(r);
  return ::Status();
}

void NodeLists::SetIndexFile(const char* name) { indexFile_ = name ? name : ""; }

::Status NodeLists::SetMaxAge(uint32_t days) {
  if (maxNodelistAge_ != -1) return ::Status::Error("Max nodelists age already set.");
  // Above 2^31 - 1 the caller's signed number was negative.
  if (days < 1 || days > 0x7FFFFFFFu)
    return ::Status::Error("Parameter must be a number great than 0.");
  maxNodelistAge_ = static_cast<int64_t>(days) * 86400;
  return ::Status();
}

void NodeLists::SetLookup(bool softCheck, int checkPoints) {
  lookup_.softCheck = softCheck;
  lookup_.checkPoints = checkPoints;
}

std::string NodeLists::NamesList() const {
  std::string out;
  for (const NodelistInfo& r : records_) {
    std::string name;
    NamePart(r.NName.c_str(), &name);
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

bool NodeLists::CompileNeed() {
  CrashCheckpoint = 61000;
  if (!platform::PathExists(*fs_, indexFile_)) {
    TheLog.SetMsgLevel(102) << "Index file not found. Create new index file.\n";
    return true;
  }
  std::unique_ptr<platform::File> f;
  if (fs_->Open(indexFile_, platform::OpenMode::kRead, &f) != 0) {
    TheLog.SetMsgLevel(100) << "Unable to open index file.\n";
    return true;
  }
  auto read = [&f](uint8_t* buf, size_t n) {
    size_t got = 0;
    return f->Read(buf, n, &got) == 0 && got == n;
  };
  auto readError = []() {
    TheLog.SetMsgLevel(100) << "Error reading index file.\n";
    return true;
  };
  uint8_t header[kIndexHeaderSize];
  if (!read(header, sizeof header)) return readError();
  if (DecodeFixed32(header) != kIndexSignature) {
    TheLog.SetMsgLevel(100)
        << "Index file from old version of Molvex. Recompile need.\n";
    return true;
  }
  if (DecodeFixed32(header + 4) != records_.size()) {
    TheLog.SetMsgLevel(102) << "Some nodelists is changed. Recompile need.\n";
    return true;
  }
  CrashCheckpoint = 61001;
  for (const NodelistInfo& r : records_) {
    AgeCheck(r, false);
    uint8_t stored[NodelistInfo::kEncodedSize];
    if (!read(stored, sizeof stored)) return readError();
    std::string wanted;
    r.EncodeTo(&wanted);
    if (memcmp(wanted.data(), stored, sizeof stored) != 0) {
      NodelistInfo old;
      ByteReader in(stored, sizeof stored);
      old.DecodeFrom(&in);
      TheLog.SetMsgLevel(105)
          << "NodeLists::CompileNeed. memcmp failed. Nodelist changed.\n";
      TheLog.SetMsgLevel(105) << "--Information should be:\n";
      LogInfo(r);
      TheLog.SetMsgLevel(105) << "--Information in index file:\n";
      LogInfo(old);
      TheLog.SetMsgLevel(102) << "Some nodelists is changed. Recompile need.\n";
      return true;
    }
  }
  return false;
}

bool NodeLists::Compile() {
  CrashCheckpoint = 61010;
  // The new index is built beside the old one and replaces it only when
  // complete: a list that does not compile leaves the previous index to
  // run on instead of a file of zeros.
  std::unique_ptr<platform::File> f;
  std::string temp;
  if (fs_->CreateTemp(platform::DirectoryOf(indexFile_), &f, &temp) != 0) {
    TheLog.SetMsgLevel(100) << "Unable to create index file.\n";
    return false;
  }
  auto discard = [&]() {
    f.reset();
    fs_->Remove(temp);
    return false;
  };
  auto fail = [&](const char* message) {
    TheLog.SetMsgLevel(100) << message << "\n";
    return discard();
  };
  auto write = [&f](const void* data, size_t n) { return f->Write(data, n) == 0; };
  std::string header(nodelist::ElemsOffset(records_.size()), '\0');
  if (!write(header.data(), header.size()))
    return fail("Unable to write temporary header to index file.");

  NodelistCompiler compiler;
  size_t bytes = 0;
  for (const NodelistInfo& r : records_) {
    platform::FileStat st;
    if (fs_->Stat(r.NName, &st) == 0 && st.size > 0)
      bytes += static_cast<size_t>(st.size);
  }
  compiler.Reserve(bytes);
  std::vector<char> buffer(1 << 16);
  for (const NodelistInfo& r : records_) {
    if (!CompileOne(&compiler, r, &buffer)) return discard();
  }
  CrashCheckpoint = 61011;
  // Written a piece at a time: the Elems are never whole in memory.
  if (!compiler.WriteElems(write)) return fail("Unable to write Elems");
  compiler.Clear();

  CrashCheckpoint = 61012;
  if (f->Seek(0) != 0) return fail("Unable to set pointer to begin of index file.");
  uint8_t word[4];
  EncodeFixed32(word, kIndexSignature);
  if (!write(word, 4)) return fail("Unable to write signature to index file.");
  EncodeFixed32(word, static_cast<uint32_t>(records_.size()));
  if (!write(word, 4)) return fail("Unable to write Nodelist counter to index file.");
  for (const NodelistInfo& r : records_) {
    AgeCheck(r, true);
    std::string info;
    r.EncodeTo(&info);
    if (!write(info.data(), info.size()))
      return fail("Unable to write Nodelist information to index file.");
  }
  // Not synced: the index is derived data, and one cut short by a power
  // loss fails its checks at the next start and is compiled again.
  if (f->Close() != 0) return fail("Unable to write Nodelist information to index file.");
  f.reset();
  if (fs_->Rename(temp, indexFile_) != 0) {
    fs_->Remove(temp);
    TheLog.SetMsgLevel(100) << "Unable to create index file.\n";
    return false;
  }
  return true;
}

bool NodeLists::Load() {
  zones_.Clear();
  if (records_.empty()) return true;
  bool compiled = false;
  if (CompileNeed()) {
    if (!Compile()) {
      // One bad line in a list from outside must not stop the netmail:
      // the index of the last good compile still routes it.
      if (!platform::PathExists(*fs_, indexFile_)) return false;
      const char* why = "";
      if (LoadIndex(&why) != LoadResult::kOk) {
        TheLog.SetMsgLevel(100) << why << "\n";
        return false;
      }
      TheLog.SetMsgLevel(100)
          << "Nodelists not compiled. Working with the previous index file.\n";
      return true;
    }
    compiled = true;
  }
  const char* why = "";
  LoadResult r = LoadIndex(&why);
  if (r == LoadResult::kDamaged && !compiled) {
    // The header matched, so CompileNeed trusted the file; a tree that does
    // not fit it is as stale as a changed nodelist.
    TheLog.SetMsgLevel(100) << "Index file is damaged. Recompile need.\n";
    if (!Compile()) return false;
    r = LoadIndex(&why);
  }
  if (r != LoadResult::kOk) {
    TheLog.SetMsgLevel(100) << why << "\n";
    return false;
  }
  CrashCheckpoint = 61042;
  return true;
}

bool NodeLists::Prepare() { return Load(); }

uint32_t NodeLists::Find(const FtnAddress& address) const {
  return FindInTree(zones_, lookup_, address);
}

uint32_t NodeLists::Status(const FtnAddress& address) const {
  return StatusInTree(zones_, lookup_, address);
}

bool NodeLists::Match(const FtnAddress& address, const FtnAddress& mask) const {
  return MatchInTree(zones_, lookup_, address, mask);
}
