// Molvex: netmail tracker and router for FidoNet-technology networks.
// Paths are normalised to "/" separators without a trailing one; "." is
// the working directory and the parent of every relative name.
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

// One entry of the tree, shared between the path map and every MemFile opened on it. mode holds
// only permission bits; Stat adds the type bits.
struct MemoryFileSystem::Node {
  enum Kind { kFile, kDir, kSpecial, kLink } kind = kFile;
  std::string data;    // file content, or a link's target
  int64_t mtime = 0;
  int64_t atime = 0;
  uint64_t ino = 0;
  uint32_t mode = 0666;
};

// An open file over a shared Node. Remove, or a replacing AddFile, drops the path's entry but not
// this file's content, which stays usable until close. The MemoryFileSystem must outlive every
// MemFile, since the destructor's Release reaches into it.
class MemoryFileSystem::MemFile : public File {
 public:
  MemFile(MemoryFileSystem* fs, std::shared_ptr<Node> node, std::string path,
          bool readable, bool writable, bool append)
      : fs_(fs), node_(std::move(node)), path_(std::move(path)),
        readable_(readable), writable_(writable), append_(append) {}

  // Reads from the current position and moves it only by what was read. At or past the end it
  // answers 0 with *got 0.
  int Read(void* buf, size_t n, size_t* got) override {
    int err = ReadAt(pos_, buf, n, got);
    if (!err) pos_ += *got;
    return err;
  }
  int ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (!node_) return EBADF;
    if (!readable_) return EBADF;
    const std::string& d = node_->data;
    if (offset >= d.size()) return 0;
    size_t k = std::min<uint64_t>(n, d.size() - offset);
    memcpy(buf, d.data() + offset, k);
    *got = k;
    return 0;
  }
  int Write(const void* data, size_t n) override {
    if (!node_) return EBADF;
    // In append mode each write goes to the current end, wherever a Seek left pos_.
    if (append_) pos_ = node_->data.size();
    size_t written = 0;
    int err = Put(pos_, data, n, &written);
    // The position moves by the bytes actually stored, also on a fault. With 3 bytes of budget
    // left, writing 5 stores 3, moves pos_ by 3 and returns the fault's errno.
    pos_ += written;
    return err;
  }
  // Leaves pos_ where it was.
  int WriteAt(uint64_t offset, const void* data, size_t n) override {
    size_t written = 0;
    return Put(offset, data, n, &written);
  }
  int Seek(uint64_t offset) override {
    if (!node_) return EBADF;
    // Any offset is allowed. A later write past the end fills the gap with zero bytes.
    pos_ = offset;
    return 0;
  }
  int Stat(FileStat* st) override {
    if (!node_) return EBADF;
    *st = FileStat();
    // Only kFile nodes can be opened, so the type is always regular (0100000).
    st->is_regular = true;
    st->mode = 0100000 | node_->mode;
    st->size = static_cast<int64_t>(node_->data.size());
    st->mtime = node_->mtime;
    st->atime = node_->atime;
    st->ino = node_->ino;
    return 0;
  }
  int Truncate(uint64_t size) override {
    if (!node_ || !writable_) return EBADF;
    // Growing pads with zero bytes, and the write fault does not count them.
    node_->data.resize(size);
    return 0;
  }
  int SetMode(uint32_t mode) override {
    if (!node_) return EBADF;
    // Keeps the permission bits plus setuid, setgid and sticky.
    node_->mode = mode & 07777;
    return 0;
  }
  int Sync() override { return node_ ? 0 : EBADF; }
  // Like a lock of the open file: another open of the same file, also in
  // this process, sees it; it follows the file through renames and goes
  // with the close. Byte ranges are not told apart.
  int Lock(uint64_t, uint64_t) override {
    if (!node_) return EBADF;
    // A HoldLock on the path this file was opened under refuses first. After that the node's entry
    // decides, and the file that already holds the lock may lock again.
    if (fs_->held_locks_.count(path_)) return EAGAIN;
    auto it = fs_->locks_.find(node_.get());
    if (it != fs_->locks_.end() && it->second != this) return EAGAIN;
    fs_->locks_[node_.get()] = this;
    return 0;
  }
  // Makes the same checks as Lock but takes nothing.
  int ProbeLock(uint64_t, uint64_t) override {
    if (!node_) return EBADF;
    if (fs_->held_locks_.count(path_)) return EAGAIN;
    auto it = fs_->locks_.find(node_.get());
    return it != fs_->locks_.end() && it->second != this ? EAGAIN : 0;
  }
  int Unlock(uint64_t, uint64_t) override {
    if (!node_) return EBADF;
    // The range is ignored, so the whole lock goes.
    Release();
    return 0;
  }
  int Close() override {
    if (!node_) return EBADF;
    Release();
    // Dropping the node makes every later call answer EBADF and lets the destructor skip Release.
    node_.reset();
    return 0;
  }
  ~MemFile() override {
    if (node_) Release();
  }

 private:
  // Erases the entry only when this file is the holder. Closing another open of the same file
  // therefore leaves the lock in place.
  void Release() {
    auto it = fs_->locks_.find(node_.get());
    if (it != fs_->locks_.end() && it->second == this) fs_->locks_.erase(it);
  }

  // A full disk takes what still fits, as a short write would.
  int Put(uint64_t offset, const void* data, size_t n, size_t* written) {
    if (!node_ || !writable_) return EBADF;
    size_t allowed = n;
    int err = fs_->Charge(n, &allowed);
    std::string& d = node_->data;
    // Writing past the end pads with zeros: 2 bytes at offset 4 into "ab" give "ab", two zero
    // bytes, then the new 2. The length never shrinks here.
    if (offset > d.size()) d.resize(offset, '\0');
    if (offset + allowed > d.size()) d.resize(offset + allowed);
    if (allowed) memcpy(d.data() + offset, data, allowed);
    *written = allowed;
    return err;
  }

  MemoryFileSystem* fs_;
  std::shared_ptr<Node> node_;
  // The path after link resolution; HoldLock entries are matched against it.
  std::string path_;
  bool readable_;
  bool writable_;
  bool append_;
  // Shared by Read, Write and Seek; ReadAt and WriteAt ignore it.
  uint64_t pos_ = 0;
};

// Creates two separate directories: "/" for absolute names and "." for relative ones, with inodes
// 1 and 2. Parent stops at either, so AddDirectory's recursion always ends.
MemoryFileSystem::MemoryFileSystem() {
  auto root = std::make_shared<Node>();
  root->kind = Node::kDir;
  root->ino = next_ino_++;
  nodes_["/"] = root;
  auto cwd = std::make_shared<Node>();
  cwd->kind = Node::kDir;
  cwd->ino = next_ino_++;
  nodes_["."] = cwd;
}

MemoryFileSystem::~MemoryFileSystem() = default;

// Backslashes become "/", runs of "/" collapse, and a trailing "/" goes unless the path is a lone
// "/". Leading "./" goes too. So "a//b/" gives "a/b", "./" gives "." and "" gives "."; ".." stays
// a plain name.
std::string MemoryFileSystem::Normal(const std::string& path) {
  std::string s;
  s.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !s.empty() && s.back() == '/') continue;
    s += c;
  }
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  while (s.size() > 2 && s[0] == '.' && s[1] == '/') s.erase(0, 2);
  if (s.empty()) s = ".";
  return s;
}

// "a/b" gives "a", "a" gives "." and "/a" gives "/". "/" and "." are their own parents.
std::string MemoryFileSystem::Parent(const std::string& normal) {
  if (normal == "/" || normal == ".") return normal;
  size_t slash = normal.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

// Exact lookup of a normal path; links are not followed.
MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& normal) {
  auto it = nodes_.find(normal);
  return it == nodes_.end() ? nullptr : it->second.get();
}

const MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& normal) const {
  auto it = nodes_.find(normal);
  return it == nodes_.end() ? nullptr : it->second.get();
}

// Only the whole path is looked up, so a link in a middle component is not followed. A relative
// target is taken under ".", not beside the link. After 8 hops the path reached is returned, even
// if it is still a link, which ends a loop.
std::string MemoryFileSystem::Resolve(const std::string& normal) const {
  std::string p = normal;
  for (int depth = 0; depth < 8; ++depth) {
    const Node* n = Find(p);
    if (!n || n->kind != Node::kLink) return p;
    p = Normal(n->data);
  }
  return p;
}

// The budget spans all files of this file system. With 10 left, Charge(4) leaves 6 and returns 0.
// Charge(8) then allows 6, leaves 0 and returns the errno, and every later charge allows 0 until
// FailWritesAfter is called again.
int MemoryFileSystem::Charge(size_t n, size_t* allowed) {
  *allowed = n;
  if (!write_fault_) return 0;
  if (n <= write_budget_) {
    write_budget_ -= n;
    return 0;
  }
  *allowed = write_budget_;
  write_budget_ = 0;
  return write_errno_;
}

int MemoryFileSystem::Open(const std::string& path, OpenMode mode,
                           std::unique_ptr<File>* out, Links links) {
  std::string p = Normal(path);
  size_t slash = p.rfind('/');
  std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
  // The fault applies before any lookup, so it also hits files that do not exist yet.
  if (!open_fault_name_.empty() && last == open_fault_name_) return open_fault_errno_;
  const Node* entry = Find(p);
  // Only a link as the last entry is refused or followed.
  if (entry && entry->kind == Node::kLink) {
    if (links == Links::kRefuse) return ELOOP;
    p = Resolve(p);
  }
  auto it = nodes_.find(p);
  std::shared_ptr<Node> node = it == nodes_.end() ? nullptr : it->second;
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateExclusive ||
                       mode == OpenMode::kTruncate || mode == OpenMode::kAppend;
  // Checked before the kind, so an existing directory also gives EEXIST here.
  if (node && mode == OpenMode::kCreateExclusive) return EEXIST;
  // A missing entry, or a dangling link's target, is created only by kCreate, kCreateExclusive,
  // kTruncate and kAppend, and only inside an existing directory.
  if (!node) {
    if (!creates) return ENOENT;
    const Node* parent = Find(Parent(p));
    if (!parent) return ENOENT;
    if (parent->kind != Node::kDir) return ENOTDIR;
    node = std::make_shared<Node>();
    node->ino = next_ino_++;
    nodes_[p] = node;
  }
  if (node->kind == Node::kDir) return EISDIR;
  // Specials, and a link still left after the hops run out, give ENODEV.
  if (node->kind != Node::kFile) return ENODEV;
  if (mode == OpenMode::kTruncate) node->data.clear();
  // kTruncate and kAppend open write-only.
  const bool readable = mode == OpenMode::kRead || mode == OpenMode::kReadWrite ||
                        mode == OpenMode::kCreate || mode == OpenMode::kCreateExclusive;
  const bool writable = mode != OpenMode::kRead;
  *out = std::make_unique<MemFile>(this, node, p, readable, writable,
                                   mode == OpenMode::kAppend);
  return 0;
}

int MemoryFileSystem::CreateTemp(const std::string& dir, std::unique_ptr<File>* out,
                                 std::string* path) {
  std::string d = Normal(dir);
  // Names are .molvex-tmp-N with a counter that never resets. A taken name moves on to the next
  // number; any other error ends the call.
  for (;;) {
    std::string name = (d == "." ? std::string() : d + "/") + ".molvex-tmp-" +
                       std::to_string(++temp_counter_);
    int err = Open(name, OpenMode::kCreateExclusive, out);
    if (err == EEXIST) continue;
    if (!err) {
      // Held while written, as on the host.
      (*out)->Lock(0, 0);
      *path = name;
    }
    return err;
  }
}

int MemoryFileSystem::Stat(const std::string& path, FileStat* st) {
  // Follows links. Specials, and a link left unresolved, report the FIFO type bits 0010000. Size
  // is 0 for everything but files.
  std::string p = Resolve(Normal(path));
  const Node* n = Find(p);
  if (!n) return ENOENT;
  *st = FileStat();
  st->is_dir = n->kind == Node::kDir;
  st->is_regular = n->kind == Node::kFile;
  st->mode = (n->kind == Node::kDir ? 0040000 : n->kind == Node::kFile ? 0100000 : 0010000) |
             n->mode;
  st->size = static_cast<int64_t>(n->kind == Node::kFile ? n->data.size() : 0);
  st->mtime = n->mtime;
  st->atime = n->atime;
  st->ino = n->ino;
  return 0;
}

int MemoryFileSystem::LinkStat(const std::string& path, FileStat* st) {
  // The last entry is not followed. A link reports mode 0120777 and its inode, nothing more.
  std::string p = Normal(path);
  const Node* n = Find(p);
  if (!n) return ENOENT;
  if (n->kind != Node::kLink) return Stat(path, st);
  *st = FileStat();
  st->is_symlink = true;
  st->mode = 0120777;
  st->ino = n->ino;
  return 0;
}

int MemoryFileSystem::Access(const std::string& path, bool, bool) {
  // The read and write flags are ignored. Any entry reached through links passes, and a dangling
  // link gives ENOENT.
  return Find(Resolve(Normal(path))) ? 0 : ENOENT;
}

int MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  // Neither path follows links, so a link itself is renamed.
  std::string f = Normal(from), t = Normal(to);
  auto it = nodes_.find(f);
  if (it == nodes_.end()) return ENOENT;
  // Renaming onto itself succeeds once the source exists.
  if (f == t) return 0;
  const Node* parent = Find(Parent(t));
  if (!parent || parent->kind != Node::kDir) return ENOENT;
  const Node* target = Find(t);
  // A directory target is refused even when the source is a directory. A file target is replaced
  // by the assignment below.
  if (target && target->kind == Node::kDir) return EISDIR;
  std::shared_ptr<Node> node = it->second;
  if (node->kind == Node::kDir) {
    // Move the whole subtree.
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
    const std::string prefix = f + "/";
    // Children are collected and erased first, then reinserted, because inserting during the walk
    // could meet moved keys again. When "a" becomes "b", "a/x" moves to "b/x". Open files and
    // their locks follow, since they hold the node.
    for (auto i = nodes_.begin(); i != nodes_.end();) {
      if (i->first.compare(0, prefix.size(), prefix) == 0) {
        moved.emplace_back(t + "/" + i->first.substr(prefix.size()), i->second);
        i = nodes_.erase(i);
      } else {
        ++i;
      }
    }
    for (auto& m : moved) nodes_[m.first] = m.second;
  }
  nodes_.erase(f);
  nodes_[t] = node;
  return 0;
}

int MemoryFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  // Any entry at the target refuses, a dangling link included.
  if (Find(Normal(to))) return EEXIST;
  return Rename(from, to);
}

int MemoryFileSystem::Remove(const std::string& path) {
  std::string p = Normal(path);
  const Node* n = Find(p);
  if (!n) return ENOENT;
  if (n->kind == Node::kDir) return EISDIR;
  // A link is removed itself, not its target, and open files keep the node.
  nodes_.erase(p);
  return 0;
}

int MemoryFileSystem::MakeDirectory(const std::string& path) {
  std::string p = Normal(path);
  // Fails with EEXIST whatever kind of entry is there. New directories get mode 0777.
  if (Find(p)) return EEXIST;
  const Node* parent = Find(Parent(p));
  if (!parent) return ENOENT;
  if (parent->kind != Node::kDir) return ENOTDIR;
  auto n = std::make_shared<Node>();
  n->kind = Node::kDir;
  n->ino = next_ino_++;
  n->mode = 0777;
  nodes_[p] = n;
  return 0;
}

int MemoryFileSystem::RemoveDirectory(const std::string& path) {
  std::string p = Normal(path);
  const Node* n = Find(p);
  if (!n) return ENOENT;
  if (n->kind != Node::kDir) return ENOTDIR;
  const std::string prefix = p + "/";
  // All keys starting with "d/" sort together at or after "d/", so the first key not below it
  // tells whether a child exists. "d-x" sorts before "d/" ('-' is below '/') and does not count.
  auto it = nodes_.lower_bound(prefix);
  if (it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0)
    return ENOTEMPTY;
  nodes_.erase(p);
  return 0;
}

int MemoryFileSystem::ForEachName(const std::string& dir,
                                  const std::function<void(const char*)>& fn) {
  std::string d = Resolve(Normal(dir));
  const Node* n = Find(d);
  if (!n) return ENOENT;
  if (n->kind != Node::kDir) return ENOTDIR;
  // Names are collected first, so `fn` may change the directory.
  std::vector<std::string> names = Names(d);
  for (const std::string& name : names) fn(name.c_str());
  return 0;
}

int MemoryFileSystem::SyncDirectory(const std::string& dir) {
  std::string d = Normal(dir);
  if (!Find(d)) return ENOENT;
  // Every call is recorded in order, duplicates included, without following links.
  dir_syncs_.push_back(d);
  return 0;
}

int MemoryFileSystem::SetTimes(const std::string& path, int64_t atime, int64_t mtime) {
  // Follows links, so a link's target gets the times.
  Node* n = Find(Resolve(Normal(path)));
  if (!n) return ENOENT;
  n->atime = atime;
  n->mtime = mtime;
  return 0;
}

void MemoryFileSystem::AddDirectory(const std::string& path) {
  std::string p = Normal(path);
  // Recurses up to an existing ancestor. Errors from MakeDirectory are dropped, so a file in the
  // way leaves the levels below it missing.
  if (Find(p)) return;
  AddDirectory(Parent(p));
  MakeDirectory(p);
}

void MemoryFileSystem::AddFile(const std::string& path, const std::string& content,
                               int64_t mtime) {
  std::string p = Normal(path);
  AddDirectory(Parent(p));
  // Always a new node: a MemFile already open on the old entry keeps the old content and no longer
  // sees this path.
  auto n = std::make_shared<Node>();
  n->data = content;
  n->mtime = n->atime = mtime;
  n->ino = next_ino_++;
  nodes_[p] = n;
}

void MemoryFileSystem::AddSpecial(const std::string& path) {
  std::string p = Normal(path);
  AddDirectory(Parent(p));
  auto n = std::make_shared<Node>();
  // Open refuses it with ENODEV, and Stat reports it as a FIFO.
  n->kind = Node::kSpecial;
  n->ino = next_ino_++;
  nodes_[p] = n;
}

void MemoryFileSystem::AddLink(const std::string& path, const std::string& target) {
  std::string p = Normal(path);
  AddDirectory(Parent(p));
  auto n = std::make_shared<Node>();
  n->kind = Node::kLink;
  // Stored as given; Resolve normalises it on each use.
  n->data = target;
  n->ino = next_ino_++;
  nodes_[p] = n;
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  // Links are not followed, so a dangling link still exists.
  return Find(Normal(path)) != nullptr;
}

std::string MemoryFileSystem::Content(const std::string& path) const {
  const Node* n = Find(Resolve(Normal(path)));
  // Follows links. Directories and specials give "", just as a missing file does.
  return n && n->kind == Node::kFile ? n->data : std::string();
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& dir) const {
  std::string d = Normal(dir);
  std::vector<std::string> out;
  // For "." the prefix is empty and only names without "/" match. For "/" only entries right under
  // the root match. With "/a", "/a/b" and "x", Names("/") is {a}, Names(".") is {x} and
  // Names("/a") is {b}. Map order keeps the result sorted.
  const std::string prefix = d == "." ? std::string() : d == "/" ? "/" : d + "/";
  for (const auto& [path, node] : nodes_) {
    if (path == "/" || path == ".") continue;
    if (prefix.empty()) {
      if (path[0] != '/' && path.find('/') == std::string::npos) out.push_back(path);
      continue;
    }
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
      continue;
    std::string rest = path.substr(prefix.size());
    if (rest.find('/') == std::string::npos) out.push_back(rest);
  }
  return out;
}

void MemoryFileSystem::FailWritesAfter(size_t bytes, int err) {
  // The budget counts from this call. 0 bytes clears the fault, and writes are then unlimited.
  write_fault_ = bytes != 0;
  write_budget_ = bytes;
  write_errno_ = err;
}

void MemoryFileSystem::FailOpen(const std::string& name, int err) {
  // An empty name never matches, because Open skips the check for it.
  open_fault_name_ = name;
  open_fault_errno_ = err;
}

void MemoryFileSystem::HoldLock(const std::string& path) {
  // Normalised but not resolved, while MemFile compares against the path it opened after resolving
  // links. Hold a link's target, not the link.
  held_locks_.insert(Normal(path));
}

}  // namespace platform
