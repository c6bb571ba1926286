// Molvex: netmail tracker and router for FidoNet-technology networks.
// JamArea: a JAM area (.jhr headers, .jdt texts, .jdx index) read and
// changed in place, shared with other JAM software. Messages are numbered
// 1..n over the live index records in index order, skipping empty records
// and deleted headers, so deleting one renumbers the later ones as on a
// Squish area; the JAM message number is handed out as the unique id.
#ifndef MOLVEX_BASES_AREA_JAM_AREA_H_
#define MOLVEX_BASES_AREA_JAM_AREA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/area/jam_format.h"
#include "bases/area/message_area.h"
#include "bases/area/read_window.h"

class JamArea : public MessageArea {
 public:
  /// Opens the area at `path` (+ ".jhr", ".jdt", ".jdx"), creating it
  /// first when asked and missing.
  static AreaStatus Open(platform::FileSystem& fs, const std::string& path,
                         const AreaOptions& options, std::unique_ptr<MessageArea>* out);
  ~JamArea() override;

  AreaKind kind() const override { return AreaKind::kJam; }
  const std::string& path() const override { return path_; }
  uint32_t HighestNumber() override;
  AreaStatus Locate(uint32_t number) override;
  AreaStatus Read(uint32_t number, AreaMessage* out) override;
  AreaStatus ReadHeader(uint32_t number, AreaHeader* out) override;
  uint32_t KnownHighest() const override { return known_high_; }
  AreaStatus Write(uint32_t number, const AreaMessage& msg,
                   uint32_t* written = nullptr) override;
  AreaStatus Kill(uint32_t number) override;
  AreaStatus CheckLock() override;
  AreaStatus Validate() override;
  AreaStatus Close() override;

  /// The header-info block as last read, for tests and tools.
  const JamHeaderInfo& header_info() const { return state_.info; }

 private:
  /// A live message: its index record's position and header offset.
  struct Entry {
    uint32_t index = 0;
    uint32_t hdr_offset = 0;
  };
  struct State {
    JamHeaderInfo info;
    uint64_t jhr_size = 0;
    uint64_t jdt_size = 0;
    uint64_t jdx_size = 0;
    std::vector<Entry> live;
    bool loaded = false;
  };

  explicit JamArea(std::string path);

  /// Rereads the header-info block and the sizes; the list of live
  /// messages only when ModCounter or a size moved (and `list` asks for
  /// it; otherwise it is left to be made by the next Load). The .jdt is
  /// measured again only then or with `exact_sizes`.
  AreaStatus Load(bool exact_sizes = false, bool list = true);
  /// Load, telling whether the list and the sizes stayed as they were.
  bool LoadKeeping(bool* same);
  /// Locate and ReadHeader (into header_) for a walk over the area: the
  /// headers come through a read window, and the header info is read again
  /// only when the window is refilled. True only for a sound message of
  /// the view; everything else is answered afresh by the caller.
  bool ViewHeader(uint32_t number, bool subfields);
  bool TakeView();
  /// Whether the area still is as the view found it; drops it if not.
  bool StillViewed();
  void DropView();
  AreaStatus ReadStoredHeader(uint32_t offset, JamMessageHeader* h, bool subfields);
  /// A read by number up to its header (into header_), answering as Read
  /// does: the text's place and length checked, not its bytes.
  AreaStatus ReadMessageHeader(uint32_t number);
  /// The classic header fields of header_.
  void FillHeader(AreaHeader* a) const;
  AreaStatus EntryFor(uint32_t number, Entry* e);
  AreaStatus BeginChange(uint32_t number);
  AreaStatus Commit(int active_delta);
  AreaStatus Sync();
  void BuildHeader(const AreaMessage& msg, JamMessageHeader* h, std::string* body) const;

  std::string path_;
  std::unique_ptr<platform::File> jhr_;
  std::unique_ptr<platform::File> jdt_;
  std::unique_ptr<platform::File> jdx_;
  bool writable_ = false;
  State state_;
  /// ModCounter when a message was last read by number.
  uint32_t seen_mod_ = 0;
  /// The number of live messages as the last Load found it; 0 when it
  /// failed.
  uint32_t known_high_ = 0;
  /// Reused by every read of a message: its header and its bytes.
  JamMessageHeader header_;
  std::string buf_;
  /// Whether state_ is the one the window was read under.
  bool view_valid_ = false;
  ReadWindow header_window_{4096, 64 * 1024};
};

#endif  // MOLVEX_BASES_AREA_JAM_AREA_H_
