// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "core/file_utils.h"

#include <cstring>
#include <memory>

#include "core/log.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "platform/process.h"

using platform::IsSeparator;

bool DirExists(const char* path, platform::FileSystem& fs) {
  // One trailing separator is removed before stat; a lone "/" stays. A stat error and a
  // non-directory are each logged at level 105, with the error or the mode.
  std::string p = StripSlash(path);
  platform::FileStat st;
  int err = fs.Stat(p, &st);
  if (err) {
    TheLog.SetMsgLevel(105) << "DirExists: stat return -1. Errno: " << err
                            << "\n";
    return false;
  }
  if (!st.is_dir) {
    TheLog.SetMsgLevel(105) << "DirExists: dd.st_mode:" << st.mode << "\n";
    return false;
  }
  return true;
}

bool IsDigits(const char* s) {
  // A null pointer ends the loop at once and counts as true, like the empty string.
  for (; s && *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

bool IsHexDigits(const char* s) {
  for (; s && *s; ++s)
    if (!strchr("0123456789abcdefABCDEF", *s)) return false;
  return true;
}

namespace {

// Two names of one file (the same path written twice, a link, or a name
// that differs only in case on a case-blind file system).
bool SameFile(platform::FileSystem& fs, const char* a, const char* b) {
  platform::FileStat sa, sb;
  // Both names must stat successfully. Equal device and inode means one file, so a missing file
  // never counts as the same.
  return fs.Stat(a, &sa) == 0 && fs.Stat(b, &sb) == 0 && sa.dev == sb.dev &&
         sa.ino == sb.ino;
}

}  // namespace

int FileCopy(const char* dst, const char* src, platform::FileSystem& fs) {
  if (SameFile(fs, dst, src)) return 0;
  return platform::CopyFileAtomic(fs, dst, src);
}

int FileMove(const char* dst, const char* src, platform::FileSystem& fs) {
  // Moving a file onto itself must not end by deleting it.
  if (SameFile(fs, dst, src)) return 0;
  if (int err = FileCopy(dst, src, fs)) return err;
  // The copy's name must survive a power loss before the source goes.
  if (int err = fs.SyncDirectory(platform::DirectoryOf(dst))) return err;
  // The source goes only after the copy and the directory sync succeed. If Remove fails, both
  // files exist and its error is returned.
  return fs.Remove(src);
}

int CreateEmptyWithPath(platform::FileSystem& fs, const char* path) {
  std::string dir;
  std::string p = path ? path : "";
  size_t last = p.find_last_of("/\\");
  if (last != std::string::npos) {
    // Every prefix up to a separator, from the left; "exists" and a drive
    // prefix fail harmlessly.
    for (size_t i = 0; i < last; ++i) {
      // i > 0 skips a leading root separator. For "a/b/c.txt" this loop makes "a" and the next
      // line makes "a/b". Their results are ignored, and only Open below decides the answer.
      if (IsSeparator(p[i]) && i > 0)
        fs.MakeDirectory(p.substr(0, i));
    }
    if (last > 0) fs.MakeDirectory(p.substr(0, last));
  }
  std::unique_ptr<platform::File> f;
  if (int err = fs.Open(p, platform::OpenMode::kTruncate, &f)) return err;
  // Once the file opens, the answer is Close's result.
  return f->Close();
}

int RunCommand(const char* command) { return platform::RunShell(command); }

bool DirPart(const char* path, std::string* out) {
  out->clear();
  if (!path || !*path) return false;
  std::string p = path;
  // Examples: "x/y/" gives itself, "x/y.txt" gives "x/", "C:y.txt" gives "C:", and "y.txt" gives
  // false.
  if (IsSeparator(p.back())) {
    *out = p;
    return true;
  }
  size_t last = p.find_last_of("/\\");
  if (last != std::string::npos) {
    *out = p.substr(0, last + 1);
    return true;
  }
  size_t colon = p.find(':');
  if (colon != std::string::npos) {
    *out = p.substr(0, colon + 1);
    return true;
  }
  return false;
}

bool NamePart(const char* path, std::string* out) {
  out->clear();
  if (!path || !*path) return false;
  std::string p = path;
  if (IsSeparator(p.back())) return false;
  size_t last = p.find_last_of("/\\");
  if (last != std::string::npos) *out = p.substr(last + 1);
  // The path does not end in a separator, so an empty result here means no separator was found.
  // Then a drive prefix such as "C:" is cut off; failing that, the whole path is the name.
  if (out->empty()) {
    size_t colon = p.find(':');
    if (colon != std::string::npos) *out = p.substr(colon + 1);
  }
  if (out->empty()) *out = p;
  return true;
}

int UtcOffsetHours() {
  int64_t now = platform::Now();
  struct tm local {}, utc {};
  platform::LocalTime(now, &local);
  platform::UtcTime(now, &utc);
  // Clock times are subtracted as HHMM. Local 01:00 and UTC 23:00 give 100-2300 = -2200, which
  // wraps to 200 and yields 2. Minutes are lost in the truncating division.
  int diff = (local.tm_hour * 100 + local.tm_min) - (utc.tm_hour * 100 + utc.tm_min);
  if (diff < -1200) diff += 2400;
  if (diff > 1200) diff -= 2400;
  return diff / 100;
}

std::string StripSlash(const char* path) {
  std::string p = path ? path : "";
  if (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  return p;
}

std::string WithSlash(const char* path) {
  std::string p = path ? path : "";
  // An empty path becomes "/".
  if (p.empty() || !IsSeparator(p.back())) p += '/';
  return p;
}
