// Molvex: netmail tracker and router for FidoNet-technology networks.
// SquishArea: a Squish area (.sqd data, .sqi index) read and changed in
// place, as other Squish software shares it.
#ifndef MOLVEX_BASES_AREA_SQUISH_AREA_H_
#define MOLVEX_BASES_AREA_SQUISH_AREA_H_

#include <cstdint>
#include <memory>
#include <string>

#include "bases/area/message_area.h"
#include "bases/area/read_window.h"
#include "bases/area/squish_format.h"

class SquishArea : public MessageArea {
 public:
  /// Opens the area at `path` (+ ".sqd", ".sqi"), creating it first when
  /// asked and missing.
  static AreaStatus Open(platform::FileSystem& fs, const std::string& path,
                         const AreaOptions& options, std::unique_ptr<MessageArea>* out);
  ~SquishArea() override;

  AreaKind kind() const override { return AreaKind::kSquish; }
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

  /// The base header as last read, for tests and tools.
  const SquishBaseHeader& base_header() const { return state_.h; }

 private:
  /// What one operation works from: the base header and the file sizes.
  struct State {
    SquishBaseHeader h;
    uint64_t sqd_size = 0;
    uint64_t sqi_size = 0;
  };

  explicit SquishArea(std::string path);

  AreaStatus Load(State* st);
  AreaStatus ReadIndex(const State& st, uint32_t number, SquishIndexRecord* rec);
  AreaStatus ReadFrame(const State& st, uint32_t ofs, SquishFrameHeader* fh);
  /// The checks a message's frame passes, on the `got` bytes read at its
  /// offset (the frame header first).
  AreaStatus CheckFrame(const State& st, uint32_t number, const SquishIndexRecord& rec,
                        const uint8_t* bytes, size_t got, SquishFrameHeader* fh) const;
  /// Locate and ReadHeader for a walk over the area: the index records
  /// and frames come through read windows, and the base header is read
  /// again only when a window is refilled. True only for a sound message
  /// of the view; everything else is answered afresh by the caller.
  bool ViewFrame(uint32_t number, SquishIndexRecord* rec, SquishFrameHeader* fh,
                 const uint8_t** xmsg);
  bool TakeView();
  /// Whether the area still is as the view found it; drops it if not.
  bool StillViewed();
  void DropView();
  AreaStatus CheckMessageFrame(const State& st, uint32_t number, SquishIndexRecord* rec,
                               SquishFrameHeader* fh);
  /// CheckMessageFrame reading, in the same read as the frame header, up
  /// to `ahead` bytes of the message into frame_ (after sz_sqhdr bytes of
  /// frame header); frame_ ends where the read did.
  AreaStatus ReadMessageFrame(const State& st, uint32_t number, size_t ahead,
                              SquishIndexRecord* rec, SquishFrameHeader* fh);
  /// Load for a read by number: the state taken as current and as the
  /// reference for a change by number.
  AreaStatus LoadForRead(State* st);
  AreaStatus WriteHeader(State* st);
  AreaStatus WriteField(uint32_t frame, size_t field, uint32_t value);
  AreaStatus WriteFrame(uint32_t ofs, const SquishFrameHeader& fh, const std::string& body);
  AreaStatus Sync();
  /// Finds room for `needed` bytes: a free frame taken out of the free
  /// list (its neighbours updated, the header's ends only in st->h), or
  /// a new frame at end_frame (*fresh; st->h.end_frame moved on).
  AreaStatus Allocate(State* st, uint32_t needed, uint32_t* ofs, uint32_t* frame_length,
                      bool* fresh);
  AreaStatus DeleteLocked(State* st, uint32_t number);
  AreaStatus AppendLocked(State* st, const AreaHeader& h, const std::string& tail,
                          uint32_t clen, uint32_t hash, uint32_t* written);
  AreaStatus ReplaceLocked(State* st, uint32_t number, const AreaHeader& h,
                           const std::string& tail, uint32_t clen, uint32_t hash);
  AreaStatus FreeFrame(State* st, uint32_t ofs, const SquishFrameHeader& fh);
  AreaStatus FinishInterruptedDelete(State* st);
  AreaStatus BeginChange(State* st);

  std::string path_;
  std::unique_ptr<platform::File> sqd_;
  std::unique_ptr<platform::File> sqi_;
  bool writable_ = false;
  State state_;
  /// The base header when a message was last read by number.
  SquishBaseHeader seen_;
  bool have_seen_ = false;
  /// num_msg as the last Load found it; 0 when it failed.
  uint32_t known_high_ = 0;
  /// Reused by every read of a frame.
  std::string frame_;
  /// The base header's bytes as last read, and as last loaded whole
  /// (loaded_valid_) with what Load found then.
  std::string raw_;
  std::string loaded_raw_;
  State loaded_;
  bool loaded_valid_ = false;
  /// The state the windows were read under, and whether it stands.
  State view_;
  bool view_valid_ = false;
  ReadWindow index_window_{4096, 64 * 1024};
  ReadWindow data_window_{4096, 128 * 1024};
};

#endif  // MOLVEX_BASES_AREA_SQUISH_AREA_H_
