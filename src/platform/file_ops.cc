// Molvex: netmail tracker and router for FidoNet-technology networks.
// Every write here goes to a temporary file first, whatever file system
// is underneath, so a test file system that fails or dies mid-write shows
// what a real disk would be left with.
#include "platform/file_ops.h"

#include <cerrno>
#include <memory>
#include <strings.h>

namespace platform {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// Syncs, closes and names a finished temporary file; removes it on failure.
// *made, when given, describes the file once synced.
int Commit(FileSystem& fs, std::unique_ptr<File> file, const std::string& tmp,
           const std::string& target, int err, bool replace, FileStat* made = nullptr) {
  if (!err) err = file->Sync();
  if (!err && made) err = file->Stat(made);
  // Renamed while still open, so its lock keeps a leftover cleaner away
  // until it has its name. Once synced and renamed it is stored, whatever
  // the close says.
  if (!err) err = replace ? fs.Rename(tmp, target) : fs.RenameNoReplace(tmp, target);
  if (err) fs.Remove(tmp);
  file->Close();
  return err;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  if (i == 0) return std::string();
  if (i == 1) return path.substr(0, 1);
  return path.substr(0, i - 1);
}

bool PathExists(FileSystem& fs, const std::string& path) {
  return fs.Access(path, false, false) == 0;
}

int MakeDirectories(FileSystem& fs, const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && IsSep(d.back())) d.pop_back();
  if (d.empty()) return 0;
  FileStat st;
  if (fs.Stat(d, &st) == 0) return st.is_dir ? 0 : ENOTDIR;
  std::string parent = DirectoryOf(d);
  if (!parent.empty() && parent != d) {
    if (int err = MakeDirectories(fs, parent)) return err;
  }
  int err = fs.MakeDirectory(d);
  // Another program may make it meanwhile.
  return err == EEXIST ? 0 : err;
}

int ListDirectory(FileSystem& fs, const std::string& dir,
                  std::vector<std::string>* names) {
  names->clear();
  return fs.ForEachName(dir, [names](const char* n) { names->emplace_back(n); });
}

std::string FindCaseBlind(FileSystem& fs, const std::string& dir,
                          const std::string& name) {
  std::string d = dir.empty() ? std::string(".") : dir;
  std::string exact = d + (IsSep(d.back()) ? "" : "/") + name;
  if (PathExists(fs, exact)) return name;
  std::string found;
  fs.ForEachName(d, [&](const char* n) {
    if (found.empty() && strcasecmp(n, name.c_str()) == 0) found = n;
  });
  return found;
}

int ReadFileInto(FileSystem& fs, const std::string& path, std::string* out,
                 bool* opened, size_t max_size, Links links) {
  *opened = false;
  std::unique_ptr<File> f;
  int err = fs.Open(path, OpenMode::kRead, &f, links);
  if (err) {
    out->clear();
    return err;
  }
  *opened = true;
  FileStat st;
  if ((err = f->Stat(&st)) != 0) {
    out->clear();
    return err;
  }
  // The size taken once decides how much is read: one read for the whole
  // file, as a message that changes while it is read is damaged anyway.
  size_t want = st.size > 0 ? static_cast<size_t>(st.size) : 0;
  if (want > max_size) {
    out->clear();
    return EFBIG;
  }
  // The text of the file read before is overwritten, not cleared first: a
  // string only grows by zero-filling, and filling every file's bytes
  // before the read fills them again costs as much as a tenth of a scan.
  out->resize(want);
  size_t got = 0;
  err = f->Read(out->data(), want, &got);
  out->resize(err ? 0 : got);
  return err;
}

int ReadWholeFile(FileSystem& fs, const std::string& path, std::string* out) {
  out->clear();
  std::unique_ptr<File> f;
  int err = fs.Open(path, OpenMode::kRead, &f);
  if (err) return err;
  // Read to the end, however the file grows meanwhile.
  FileStat st;
  size_t want = 65536;
  if (f->Stat(&st) == 0 && st.size > 0) want = static_cast<size_t>(st.size) + 1;
  size_t have = 0;
  for (;;) {
    out->resize(have + want);
    size_t got = 0;
    if ((err = f->Read(out->data() + have, want, &got)) != 0) {
      out->clear();
      return err;
    }
    have += got;
    if (got < want) break;
    want = 65536;
  }
  out->resize(have);
  return 0;
}

int WriteFileAtomic(FileSystem& fs, const std::string& path, const void* data,
                    size_t size) {
  std::unique_ptr<File> f;
  std::string tmp;
  int err = fs.CreateTemp(DirectoryOf(path), &f, &tmp);
  if (err) return err;
  FileStat old;
  if (fs.Stat(path, &old) == 0) f->SetMode(old.mode & 07777);
  err = f->Write(data, size);
  return Commit(fs, std::move(f), tmp, path, err, true);
}

int WriteFileExclusive(FileSystem& fs, const std::string& path,
                       const void* data, size_t size) {
  if (PathExists(fs, path)) return EEXIST;
  return WriteViaTemporary(fs, path, std::string_view(static_cast<const char*>(data), size),
                           false, nullptr);
}

int WriteViaTemporary(FileSystem& fs, const std::string& path, std::string_view data,
                      bool replace, FileStat* made) {
  std::unique_ptr<File> f;
  std::string tmp;
  int err = fs.CreateTemp(DirectoryOf(path), &f, &tmp);
  if (err) return err;
  err = f->Write(data.data(), data.size());
  return Commit(fs, std::move(f), tmp, path, err, replace, made);
}

int CopyFileAtomic(FileSystem& fs, const std::string& dst, const std::string& src) {
  std::unique_ptr<File> in;
  int err = fs.Open(src, OpenMode::kRead, &in);
  if (err) return err;
  FileStat st;
  if ((err = in->Stat(&st)) != 0) return err;
  std::unique_ptr<File> out;
  std::string tmp;
  if ((err = fs.CreateTemp(DirectoryOf(dst), &out, &tmp)) != 0) return err;
  out->SetMode(st.mode & 07777);
  std::string buf(65536, '\0');
  for (;;) {
    size_t got = 0;
    if ((err = in->Read(buf.data(), buf.size(), &got)) != 0) break;
    if (got == 0) break;
    if ((err = out->Write(buf.data(), got)) != 0) break;
    if (got < buf.size()) break;
  }
  return Commit(fs, std::move(out), tmp, dst, err, true);
}

int CreateExclusive(FileSystem& fs, const std::string& path,
                    const std::string& content) {
  std::unique_ptr<File> f;
  int err = fs.Open(path, OpenMode::kCreateExclusive, &f);
  if (err) return err;
  err = f->Write(content.data(), content.size());
  int closed = f->Close();
  return err ? err : closed;
}

int RemoveLeftoverTemps(FileSystem& fs, const std::string& dir,
                        std::vector<std::string>* removed) {
  std::vector<std::string> names;
  int err = ListDirectory(fs, dir.empty() ? std::string(".") : dir, &names);
  if (err) return err;
  const std::string prefix = dir.empty() ? std::string() : dir + (IsSep(dir.back()) ? "" : "/");
  for (const std::string& name : names) {
    if (name.rfind(kTempPrefix, 0) != 0) continue;
    const std::string path = prefix + name;
    if (RemoveIfLeftoverTemp(fs, path) && removed) removed->push_back(path);
  }
  return 0;
}

bool RemoveIfLeftoverTemp(FileSystem& fs, const std::string& path) {
  std::unique_ptr<File> f;
  // A temporary file being written is locked by its writer; only one
  // nobody holds is a leftover.
  if (fs.Open(path, OpenMode::kReadWrite, &f, Links::kRefuse) != 0) return false;
  if (f->Lock(0, 0) != 0) return false;
  return fs.Remove(path) == 0;
}

}  // namespace platform
