// Molvex: netmail tracker and router for FidoNet-technology networks.
// Lines are written with a line feed only; the mailer reads both ends.
// Only none, "^", "#" and "~" are written in front of a path: the mailer
// here takes any other mark for part of the name.
#include "outbound/attach_list.h"

#include <cerrno>

#include "core/log.h"
#include "message/message.h"
#include "platform/file_ops.h"
#include "platform/files.h"

namespace {

bool HasControl(const std::string& s) {
  // Each byte is read as unsigned, so bytes above 0x7f pass and only bytes below a space, and DEL,
  // count as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The name a line stands for: without one leading "^" or "#".
std::string_view Named(const std::string& line) {
  std::string_view v(line);
  // Only one mark is taken off: "^/o/a.zip" and "#/o/a.zip" both give "/o/a.zip", while "^^x"
  // gives "^x". A "~" stays, so a done line never names a file.
  if (!v.empty() && (v[0] == '^' || v[0] == '#')) v.remove_prefix(1);
  return v;
}

}  // namespace

bool AttachList::Add(const std::string& text) {
  // The set decides first, so a line already present leaves lines_ and its order untouched.
  if (!present_.insert(text).second) return false;
  lines_.push_back(text);
  return true;
}

void AttachList::Remove(std::string_view name) {
  for (std::string& line : lines_) {
    // Lines already led by "~" are passed over, so a line is never marked twice as "~~".
    if (line.empty() || line[0] == '~' || Named(line) != name) continue;
    // The set must follow the change: the old text is dropped so that a later Add of the same line
    // appends it again as a pending entry, and the marked text takes its place.
    present_.erase(line);
    line.insert(0, 1, '~');
    present_.insert(line);
  }
}

void ParseAttachList(std::string_view bytes, AttachList* list) {
  size_t i = 0;
  while (i < bytes.size()) {
    // A last line without a line feed runs to the end of the bytes. The step past it then leaves
    // the loop: "a\r\n\nb" gives "a" and "b".
    size_t end = bytes.find('\n', i);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(i, end - i);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) AddAttachLine(list, std::string(line));
    i = end + 1;
  }
}

std::string AttachListText(const AttachList& list) {
  std::string out;
  for (const std::string& line : list.lines()) {
    // Done lines are left out here, so a list saved and read back holds only pending lines.
    if (!line.empty() && line[0] == '~') continue;
    out += line;
    out += '\n';
  }
  return out;
}

bool LoadAttachList(platform::FileSystem& fs, const std::string& path, AttachList* list) {
  list->Clear();
  std::string bytes;
  bool opened = false;
  int err = platform::ReadFileInto(fs, path, &bytes, &opened, kMaxAttachListSize);
  // Only a file that could not be opened at all counts as an empty list. An ENOENT after opening
  // is logged as a failure.
  if (err == ENOENT && !opened) return true;
  if (err) {
    TheLog.SetMsgLevel(100) << "Unable to read attach list '" << path << "', Errno: "
                            << err << "\n";
    return false;
  }
  ParseAttachList(bytes, list);
  return true;
}

bool SaveAttachList(platform::FileSystem& fs, const std::string& path, AttachList* list,
                    int* error) {
  if (list->empty()) return true;
  const std::string text = AttachListText(*list);
  // The list is emptied before the write, so it is empty afterwards even when the save fails.
  list->Clear();
  int err;
  if (text.empty()) {
    err = fs.Remove(path);
    // A file already gone is as good as removed.
    if (err == ENOENT) err = 0;
  } else {
    err = platform::WriteFileAtomic(fs, path, text.data(), text.size());
  }
  if (error) *error = err;
  if (err) {
    TheLog.SetMsgLevel(100) << "Unable to write attach list '" << path << "', Errno: "
                            << err << "\n";
    return false;
  }
  return true;
}

void AddAttachLine(AttachList* list, const std::string& text) { list->Add(text); }

void RemoveAttachFile(AttachList* list, const std::string& name) {
  // The level is asked once, so both lines are logged or neither.
  const bool detail = TheLog.Shows(105);
  if (detail) TheLog.SetMsgLevel(105) << "Delete " << name << " from ?lo\n";
  list->Remove(name);
  if (detail) TheLog.SetMsgLevel(105) << "Done\n";
}

std::string AttachListPathOf(const std::string& packetPath) {
  std::string p = packetPath;
  // A path shorter than two characters gets "lo" appended: "a" gives "alo".
  if (p.size() < 2) return p + "lo";
  const size_t n = p.size();
  // The last character sets the case: "1.CUT" gives "1.CLO", while "1.out" gives "1.olo" and then
  // "1.flo".
  const bool upper = p[n - 1] >= 'A' && p[n - 1] <= 'Z';
  p.replace(n - 2, 2, upper ? "LO" : "lo");
  // The normal flavour's list is ".flo", not ".olo".
  if (n >= 4 && p[n - 4] == '.' && (p[n - 3] == 'o' || p[n - 3] == 'O'))
    p[n - 3] = upper ? 'F' : 'f';
  return p;
}

std::string AbsolutePath(const std::string& path, const std::string& workDir) {
  std::string p = platform::NativePath(path);
  if (!p.empty() && p[0] == '/') return p;
  // With workDir "/w", "./x.zip" gives "/w/x.zip". An empty workDir leaves the path relative.
  if (p.compare(0, 2, "./") == 0) p.erase(0, 2);
  return (workDir.empty() || workDir.back() == '/' ? workDir : workDir + "/") + p;
}

std::string AttachLinePath(const char* name, bool local, const AttachScope& scope,
                           const std::string& workDir) {
  std::string path = FindAttachPath(name, local, scope);
  if (path.empty() || HasControl(path)) return std::string();
  return AbsolutePath(path, workDir);
}

void AddAttachedFiles(AttachList* list, const Message& msg, const AttachScope& scope,
                      const std::string& workDir) {
  // KFS wins when both KFS and TFS are set.
  const char* prefix = msg.Has(Message::kKFS) ? "^" : msg.Has(Message::kTFS) ? "#" : "";
  const bool local = WrittenHere(msg, scope);
  ForEachAttach(
      [&](const char* name) {
        std::string path = AttachLinePath(name, local, scope, workDir);
        if (path.empty()) {
          TheLog.SetMsgLevel(101) << "   Refused file name: '" << name << "'\n";
          return true;
        }
        AddAttachLine(list, prefix + path);
        return true;
      },
      msg);
}

bool RemoveAttachedFiles(AttachList* list, const Message& msg, const AttachScope& scope,
                         const std::string& workDir) {
  const bool local = WrittenHere(msg, scope);
  ForEachAttach(
      [&](const char* name) {
        std::string path = AttachLinePath(name, local, scope, workDir);
        // Lines are matched on the bare path, so a line made with "^", "#" or no mark is marked
        // done, whatever flags the message holds now.
        if (!path.empty()) RemoveAttachFile(list, path);
        return true;
      },
      msg);
  return true;
}
