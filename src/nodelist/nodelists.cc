// Molvex: netmail tracker and router for FidoNet-technology networks.
// The configured nodelists: their statements, the decision to recompile,
// the compile into the index file, loading it, and the lookups on it.
#include "nodelist/nodelists.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "config/settings.h"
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
#include "platform/files.h"

namespace NodeLists {

namespace {

const char kDefaultIndexFile[] = "molvex.ndl";

std::vector<NodelistInfo> records;
std::string indexFile = kDefaultIndexFile;
NodeTree zones;
int64_t maxNodelistAge = -1;  // seconds; -1 when not given
bool checkingOff = false;

LookupSettings Settings() {
  LookupSettings s;
  s.checkingOff = checkingOff;
  s.softCheck = SoftCheckInNodelists != 0;
  s.checkPoints = CheckPointsMode;
  return s;
}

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

// NODELIST.* names the newest of NODELIST.nnn: the largest number wins.
bool NewestMatch(const std::string& dir, const std::string& pattern,
                 std::string* name) {
  if (dir.empty()) return false;
  std::vector<std::string> names;
  if (platform::ListDirectory(dir.c_str(), &names) != 0) return false;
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
void AgeCheck(const NodelistInfo& r, bool inCompile) {
  if (checkingOff || maxNodelistAge < 0) return;
  int64_t now = platform::Now();
  int64_t age = now - r.NTime;
  if (age <= maxNodelistAge) return;
  TheLog.SetMsgLevel(102) << "Nodelist '" << r.NName << "' too old.\n";
  TheLog.SetMsgLevel(102) << "Checking existance in nodelists turned off.\n";
  checkingOff = true;
  if (!inCompile) {
    TheLog.SetMsgLevel(105) << "Time  : " << now << "\n";
    TheLog.SetMsgLevel(105) << "NTime : " << r.NTime << "\n";
  }
  TheLog.SetMsgLevel(105) << "Age   : " << age << "\n";
  TheLog.SetMsgLevel(105) << "MaxAge: " << maxNodelistAge << "\n";
}

void LogInfo(const NodelistInfo& r) {
  TheLog.SetMsgLevel(105) << "NName : " << r.NName << "\n";
  TheLog.SetMsgLevel(105) << "NTime : " << static_cast<int32_t>(r.NTime)
                          << "\n";
  TheLog.SetMsgLevel(105) << "Zone  : " << r.Zone << "\n";
}

// The text goes through one small buffer: a full-size nodelist never needs
// to be in memory at once.
bool CompileOne(NodelistCompiler* compiler, const NodelistInfo& r,
                std::vector<char>* buffer) {
  CrashCheckpoint = 61020;
  TheLog.SetMsgLevel(102) << "Compile nodelist '" << r.NName << "'...\n";
  compiler->BeginFile(static_cast<uint32_t>(r.Zone));
  FILE* f = platform::OpenFile(r.NName.c_str(), "rb");
  if (!f) {
    TheLog.SetMsgLevel(100) << "Unable to open nodelist '" << r.NName << "'\n";
    return false;
  }
  CrashCheckpoint = 61021;
  CompileError e;
  bool ok = true;
  size_t n;
  while (ok && (n = fread(buffer->data(), 1, buffer->size(), f)) > 0)
    ok = compiler->Feed(buffer->data(), n, &e);
  bool readError = ferror(f) != 0;
  fclose(f);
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
  TheLog.SetMsgLevel(102) << "Done\n";
  return true;
}

enum class LoadResult { kOk, kCannotOpen, kDamaged };

LoadResult LoadIndex(const char** why) {
  CrashCheckpoint = 61040;
  std::string data;
  if (platform::ReadWholeFile(indexFile.c_str(), &data) != 0) {
    *why = "Unable to open index file.";
    return LoadResult::kCannotOpen;
  }
  size_t offset = ElemsOffset(records.size());
  if (data.size() < offset) {
    *why = "Unable to seek in index file.";
    return LoadResult::kDamaged;
  }
  CrashCheckpoint = 61041;
  const char* err = "";
  if (!zones.DecodeElems(reinterpret_cast<const uint8_t*>(data.data()) + offset,
                         data.size() - offset, &err)) {
    TheLog.SetMsgLevel(105)
        << "Index file '" << indexFile << "': " << err << "\n";
    *why = "Unable to load index file.";
    return LoadResult::kDamaged;
  }
  return LoadResult::kOk;
}

}  // namespace

std::string Add(const char* name, int zone) {
  if (!name || !*name) return "Missed parameter: nodelist name or mask.";
  if (zone == -3) {
    zone = 0;
  } else if (zone < 1 || zone > 65535) {
    return "Zone number must be between 1 and 65535";
  }
  std::string dir, file;
  DirPart(name, &dir);
  NamePart(name, &file);
  if (!NodelistPath.empty() && !platform::IsAbsolutePath(dir.c_str()))
    dir = WithSlash(NodelistPath.c_str()) + dir;
  if (file.find_first_of("*?") != std::string::npos) {
    std::string found;
    if (!NewestMatch(dir, file, &found)) return "Nodelist not found.";
    file = found;
  } else if (!file.empty() && !platform::PathExists((dir + file).c_str())) {
    // FTN files are read case-blind: NODELIST.123 finds nodelist.123.
    std::string found = platform::FindCaseBlind(dir.c_str(), file.c_str());
    if (!found.empty()) file = found;
  }
  std::string path = dir + file;

  platform::FileStat st;
  FILE* f = platform::OpenFile(path.c_str(), "rb");
  if (!f) return "Unable to open Nodelist.";
  fclose(f);
  if (platform::StatPath(path.c_str(), &st) != 0)
    return "Unable to get information about nodelist '" + path + "'.";
  if (st.is_dir) return "Unable to open Nodelist.";

  NodelistInfo r;
  r.NName = path;
  r.NTime = st.mtime;
  r.Zone = zone;
  TheLog.SetMsgLevel(105) << "NTime : " << r.NTime << "\n";
  records.push_back(r);
  return "";
}

void SetIndexFile(const char* name) { indexFile = name ? name : ""; }

std::string SetMaxAge(uint32_t days) {
  if (maxNodelistAge != -1) return "Max nodelists age already set.";
  // Above 2^31 - 1 the caller's signed number was negative.
  if (days < 1 || days > 0x7FFFFFFFu)
    return "Parameter must be a number great than 0.";
  maxNodelistAge = static_cast<int64_t>(days) * 86400;
  return "";
}

int Count() { return static_cast<int>(records.size()); }

const std::string& IndexFileName() { return indexFile; }

std::string NamesList() {
  std::string out;
  for (const NodelistInfo& r : records) {
    std::string name;
    NamePart(r.NName.c_str(), &name);
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

bool CompileNeed() {
  CrashCheckpoint = 61000;
  if (!platform::PathExists(indexFile.c_str())) {
    TheLog.SetMsgLevel(102) << "Index file not found. Create new index file.\n";
    return true;
  }
  FILE* f = platform::OpenFile(indexFile.c_str(), "r+b");
  if (!f) {
    TheLog.SetMsgLevel(100) << "Unable to open index file.\n";
    return true;
  }
  auto readError = [f]() {
    fclose(f);
    TheLog.SetMsgLevel(100) << "Error reading index file.\n";
    return true;
  };
  uint8_t header[kIndexHeaderSize];
  if (fread(header, 1, sizeof header, f) != sizeof header) return readError();
  if (DecodeFixed32(header) != kIndexSignature) {
    fclose(f);
    TheLog.SetMsgLevel(100)
        << "Index file from old version of Molvex. Recompile need.\n";
    return true;
  }
  if (DecodeFixed32(header + 4) != records.size()) {
    fclose(f);
    TheLog.SetMsgLevel(102) << "Some nodelists is changed. Recompile need.\n";
    return true;
  }
  CrashCheckpoint = 61001;
  for (const NodelistInfo& r : records) {
    AgeCheck(r, false);
    uint8_t stored[NodelistInfo::kEncodedSize];
    if (fread(stored, 1, sizeof stored, f) != sizeof stored) return readError();
    std::string wanted;
    r.EncodeTo(&wanted);
    if (memcmp(wanted.data(), stored, sizeof stored) != 0) {
      fclose(f);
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
  fclose(f);
  return false;
}

bool Compile() {
  CrashCheckpoint = 61010;
  FILE* f = platform::OpenFile(indexFile.c_str(), "wb");
  if (!f) {
    TheLog.SetMsgLevel(100) << "Unable to create index file.\n";
    return false;
  }
  auto fail = [f](const char* message) {
    fclose(f);
    TheLog.SetMsgLevel(100) << message << "\n";
    return false;
  };
  // The real header goes in last, so an index left half-written by a failed
  // compile carries no signature and is rebuilt by the next run.
  std::string header(ElemsOffset(records.size()), '\0');
  if (fwrite(header.data(), 1, header.size(), f) != header.size())
    return fail("Unable to write temporary header to index file.");

  NodelistCompiler compiler;
  size_t bytes = 0;
  for (const NodelistInfo& r : records) {
    platform::FileStat st;
    if (platform::StatPath(r.NName.c_str(), &st) == 0 && st.size > 0)
      bytes += static_cast<size_t>(st.size);
  }
  compiler.Reserve(bytes);
  std::vector<char> buffer(1 << 16);
  for (const NodelistInfo& r : records) {
    if (!CompileOne(&compiler, r, &buffer)) {
      fclose(f);
      return false;
    }
  }
  CrashCheckpoint = 61011;
  std::string elems;
  compiler.WriteElems(&elems);
  compiler.Clear();
  if (fwrite(elems.data(), 1, elems.size(), f) != elems.size())
    return fail("Unable to write Elems");

  CrashCheckpoint = 61012;
  if (fseek(f, 0, SEEK_SET) != 0)
    return fail("Unable to set pointer to begin of index file.");
  uint8_t word[4];
  EncodeFixed32(word, kIndexSignature);
  if (fwrite(word, 1, 4, f) != 4)
    return fail("Unable to write signature to index file.");
  EncodeFixed32(word, static_cast<uint32_t>(records.size()));
  if (fwrite(word, 1, 4, f) != 4)
    return fail("Unable to write Nodelist counter to index file.");
  for (const NodelistInfo& r : records) {
    AgeCheck(r, true);
    std::string info;
    r.EncodeTo(&info);
    if (fwrite(info.data(), 1, info.size(), f) != info.size())
      return fail("Unable to write Nodelist information to index file.");
  }
  if (fclose(f) != 0) {
    TheLog.SetMsgLevel(100)
        << "Unable to write Nodelist information to index file.\n";
    return false;
  }
  return true;
}

bool Load() {
  zones.Clear();
  if (records.empty()) return true;
  bool compiled = false;
  if (CompileNeed()) {
    if (!Compile()) return false;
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

bool Prepare() { return Load(); }

uint32_t Find(const FtnAddress& address) {
  return FindInTree(zones, Settings(), address);
}

uint32_t Status(const FtnAddress& address) {
  return StatusInTree(zones, Settings(), address);
}

bool Match(const FtnAddress& address, const FtnAddress& mask) {
  return MatchInTree(zones, Settings(), address, mask);
}

bool CheckingOff() { return checkingOff; }

void Reset() {
  records.clear();
  indexFile = kDefaultIndexFile;
  zones.Clear();
  maxNodelistAge = -1;
  checkingOff = false;
}

}  // namespace NodeLists
