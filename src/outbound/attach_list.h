// Molvex: netmail tracker and router for FidoNet-technology networks.
// Attach lists ("?lo"): the text files in which the outbound names the
// files the mailer is to send to a link, one path a line, optionally led by
// "^" (delete the file once sent), "#" (truncate it once sent) or "~" (done,
// skipped). Reading, changing and writing them, and the entries a message's
// attached files make.
#ifndef MOLVEX_OUTBOUND_ATTACH_LIST_H_
#define MOLVEX_OUTBOUND_ATTACH_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "message/attach_names.h"
#include "platform/file_system.h"

struct Message;

/// One attach list in memory: its lines in order, without line ends, no
/// two alike. A line whose first character is "~" is done (sent, or removed
/// here) and is not written back.
class AttachList {
 public:
  const std::vector<std::string>& lines() const { return lines_; }
  bool empty() const { return lines_.empty(); }
  void Clear() {
    lines_.clear();
    present_.clear();
  }
  /// Appends the line unless the list has it already; false when it had.
  bool Add(const std::string& text);
  /// Marks done every line not done yet that names `name` after one
  /// leading "^" or "#".
  void Remove(std::string_view name);

 private:
  std::vector<std::string> lines_;
  /// The lines again, so that a long list is read in linear time.
  std::unordered_set<std::string> present_;
};

/// The largest attach list read; a bigger file is damage, not a list.
constexpr size_t kMaxAttachListSize = 16u << 20;

/// Splits the bytes into lines at each line feed, dropping the carriage
/// returns before it and empty lines, and appends each with AddAttachLine.
/// Any bytes are a list: a line is kept whole, however long.
void ParseAttachList(std::string_view bytes, AttachList* list);
/// The bytes of the list as written: every line not starting with "~",
/// each followed by a line feed.
std::string AttachListText(const AttachList& list);

/// Replaces *list by the file's lines. A missing file is an empty list.
/// False (logged at level 100) when the file cannot be read or is larger
/// than kMaxAttachListSize.
bool LoadAttachList(platform::FileSystem& fs, const std::string& path, AttachList* list);
/// Writes the list's lines in place of the file, crash-safely (a temporary
/// file renamed over it), then empties the list. A list without lines
/// leaves the file as it is; one whose lines are all done removes it.
/// False (logged at level 100, the errno in *error when given) when the
/// file cannot be written.
bool SaveAttachList(platform::FileSystem& fs, const std::string& path, AttachList* list,
                    int* error = nullptr);
/// Appends the line unless the list has it already. Compared exactly:
/// file names on this system differ by case.
void AddAttachLine(AttachList* list, const std::string& text);
/// Marks done every line that names `name`, with or without a leading "^"
/// or "#".
void RemoveAttachFile(AttachList* list, const std::string& name);

/// The attach list that goes with a mail packet's path: ".cut" gives
/// ".clo", ".hut" ".hlo", ".dut" ".dlo", ".out" ".flo" (in the packet
/// path's case); any other path gets its last two characters replaced by
/// "lo".
std::string AttachListPathOf(const std::string& packetPath);

/// `path` with "/" separators, made absolute against `workDir` when
/// relative (a leading "./" dropped).
std::string AbsolutePath(const std::string& path, const std::string& workDir);
/// The path an attach list gives for an attached file: the file as the
/// attached-file rules resolve it (AttachPath, found case-blind), made
/// absolute against `workDir` when relative, with "/" separators. Empty for
/// a refused name, and for a name holding a control character, which could
/// break the list into lines of a sender's choosing.
std::string AttachLinePath(const char* name, bool local, const AttachScope& scope,
                           const std::string& workDir);
/// Adds a line for every file the message names: its AttachLinePath, led by
/// "^" with KFS, else "#" with TFS. Refused names are logged and left out.
void AddAttachedFiles(AttachList* list, const Message& msg, const AttachScope& scope,
                      const std::string& workDir);
/// RemoveAttachFile for every file the message names. Always true.
bool RemoveAttachedFiles(AttachList* list, const Message& msg, const AttachScope& scope,
                         const std::string& workDir);

#endif  // MOLVEX_OUTBOUND_ATTACH_LIST_H_
