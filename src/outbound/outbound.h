// Molvex: netmail tracker and router for FidoNet-technology networks.
// Outbound: the mailer's outbound as one run sees it — its options, what
// the run knows of the mail packets it wrote itself (so that a packet it
// left a moment ago is not read through again before the next message is
// added to it), and the names other programs wrote in capitals.
#ifndef MOLVEX_OUTBOUND_OUTBOUND_H_
#define MOLVEX_OUTBOUND_OUTBOUND_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "outbound/outbound_options.h"
#include "platform/file_system.h"

class Outbound {
 public:
  /// `options` outlives the object (both belong to the run configuration).
  explicit Outbound(const OutboundOptions* options) : options_(options) {}
  Outbound(const Outbound&) = delete;
  Outbound& operator=(const Outbound&) = delete;

  const OutboundOptions& options() const { return *options_; }
  platform::FileSystem& fs() const { return *options_->fs; }

  /// Whether the packet at `path`, as `st` describes it now, is exactly as
  /// this run left it (same file, same size); *header, when given, becomes
  /// the header this run last wrote into it then.
  bool LeftAsIs(const std::string& path, const platform::FileStat& st,
                std::string* header = nullptr) const;
  /// Records the packet as this run leaves it, with `header` at its start.
  void NoteLeft(const std::string& path, const platform::FileStat& st,
                std::string_view header = {});
  /// Forgets what was recorded for the packet.
  void Forget(const std::string& path) { left_.erase(path); }
  /// The file was taken out of the outbound (unpacked): forgets what was
  /// recorded for it and the names seen in its directory, which may have
  /// been the file's own spelling.
  void Removed(const std::string& path);

  /// The name under which the file that `path` (lower case) names exists
  /// in capitals, as a program from another system writes it; `path`
  /// itself otherwise, whether or not it exists. Each directory is listed
  /// once a run, when it is first asked about: the mailer and this program
  /// make only lower-case names, so capitals are there from the start or
  /// not at all.
  /// The first look also removes the temporary files a killed run left in
  /// the directory.
  std::string Spelling(const std::string& path);
  /// Takes the first look at the directory of `path` now, if this run has
  /// not yet: besides what Spelling notes and removes, it cuts the bytes a
  /// killed append left behind the closing word of each mail packet there
  /// whose link is not busy (under the link's flag), so that no packet
  /// goes out with them, whether or not this run adds to it.
  void SeeDirectoryOf(const std::string& path);
  /// Whether the directory's listing of the run's first look held the busy
  /// flag `bsy` in capitals (".BSY", as programs from other systems write
  /// it). For the look at a link's flag before each message routed; the
  /// flag taken at the commit looks for capitals every time.
  bool MayHaveCapitalFlag(const std::string& bsy);

 private:
  using Names = std::unordered_map<std::string, std::string>;
  /// The directory's names that hold capitals, listed (with the work of
  /// the first look) when the directory is first asked about.
  const Names& Sight(std::string_view dir);
  /// Cuts what follows the closing word of the mail packet, under its
  /// link's busy flag.
  void CutAfterEnd(const std::string& dir, const std::string& name);

  struct Mark {
    uint64_t dev;
    uint64_t ino;
    int64_t size;
    std::string header;
  };

  const OutboundOptions* options_;
  /// One entry per packet written this run: about a hundred bytes per link.
  std::unordered_map<std::string, Mark> left_;
  /// Looked up by a piece of a path, without copying it.
  struct PieceHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  /// Per directory: its names that hold capitals, by their lower-case form.
  std::unordered_map<std::string, Names, PieceHash, std::equal_to<>> capitals_;
};

#endif  // MOLVEX_OUTBOUND_OUTBOUND_H_
