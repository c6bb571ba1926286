// Molvex: netmail tracker and router for FidoNet-technology networks.
// MsgDirBase: a directory of stored messages, one *.MSG file per message
// named by its decimal number. The only kind that gives and takes raw
// copies, so also the only kind the bad-mail base may be.
#ifndef MOLVEX_BASES_MSG_DIR_BASE_H_
#define MOLVEX_BASES_MSG_DIR_BASE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bases/msg_base.h"
#include "message/message_options.h"
#include "platform/file_system.h"

/// File names are matched without regard to case ("17.MSG", "17.msg" and
/// "017.Msg" are all message 17), and every number remembers the name it
/// was found under: reading, rewriting, deleting, copying and renumbering
/// act on that file, never on a second one beside it. New files are named
/// "N.msg", as FTN software on Unix writes them, with a number that is free
/// in every spelling. Messages are stored crash-safely: a rewrite replaces
/// the file in one rename, a new message appears whole or not at all.
class MsgDirBase : public MsgBase {
 public:
  /// A stored message larger than this is damaged, not read.
  static constexpr size_t kMaxMessageSize = 16u << 20;

  explicit MsgDirBase(const BaseOptions& opts = BaseOptions());
  ~MsgDirBase() override { Release(); }

  bool Rewind() override;
  /// The directory (a separator is appended when it lacks one). A missing
  /// directory is created, every level, when CreateMissingBase is on (and
  /// logged); else false. The use makes no difference.
  bool Set(const char* name, BaseUse use) override;
  bool Next() override;
  bool ReadMsg(Message* message) override;
  /// The file is read whole (and its failures found) here; its text is
  /// decoded by ReadRest.
  bool ReadHeader(Message* message) override;
  /// From the header ReadHeader put into the message and the text's
  /// leading control lines; the message is left as it is.
  bool ReadHeaderAddresses(Message* message, HeaderFields* fields) override;
  /// False (kMissing) when no ReadHeader is waiting for it.
  bool ReadRest(Message* message) override;
  bool RewriteMsg(Message* message) override;
  bool DeleteMsg() override;
  bool DefersDeletion() const override { return removals_ != nullptr; }
  bool WriteNewMsg(Message* message) override;
  void Release() override;
  std::unique_ptr<RawMessage> GetRaw() override;
  bool PutRaw(const RawMessage& raw) override;
  /// The directory and the file name of the current message as found.
  std::string MsgName() override;
  std::string BaseName() override { return DirName; }
  bool Renumber() override;
  int Sync() override;
  Status CanWrite() override { return Status(); }
  Status CanRead() override { return Status(); }
  int Open() override { return 1; }
  bool Close() override { return true; }

  /// The current message's number; 0 when there is none.
  uint32_t msgNum() const { return MsgNum; }
  /// The highest number known from the last Rewind or given out since.
  uint32_t maxMsgNum() const { return MaxMsgNum; }

 private:
  /// How a number's file is spelled.
  enum Spelling : uint8_t {
    kGone,   // deleted or renamed away since the listing
    kLower,  // "N.msg"
    kUpper,  // "N.MSG"
    kOther,  // anything else ("N.Msg", "0N.msg"): kept in oddNames_
  };
  struct Entry {
    uint32_t number;
    Spelling spelling;
  };

  /// The file name of an entry, without the directory.
  std::string FileName(const Entry& e) const;
  std::string PathOf(const Entry& e) const { return DirName + FileName(e); }
  Entry* Current();
  /// The lowest number above MaxMsgNum that no file uses in any spelling;
  /// 0 when the numbers are exhausted.
  uint32_t NextFreeNumber() const;
  /// Writes bytes as a new message with the next free number; false when
  /// no file could be made.
  bool StoreNew(const std::string& bytes);

  platform::FileSystem& fs_;
  const MessageOptions* message_;
  bool createMissingBase_;
  bool checkOnly_;
  DeferredRemovals* removals_;
  /// The directory, ending in a separator; empty when not attached.
  std::string DirName;
  uint32_t MsgNum = 0;
  /// A new file was made since the directory was last synced.
  bool unsynced_ = false;
  uint32_t MaxMsgNum = 0;
  /// The numbers found, ascending: the files that make up the base. Sized
  /// by the number of files, not by the highest number, so a stray
  /// "4000000000.msg" costs one entry.
  std::vector<Entry> present_;
  std::map<uint32_t, std::string> oddNames_;
  /// Index of the current message in present_.
  size_t pos_ = 0;
  /// Buffers reused from message to message.
  std::string path_;
  /// The file ReadHeader read; restPending_ while ReadRest has yet to
  /// decode its text.
  std::string bytes_;
  bool restPending_ = false;
};

#endif  // MOLVEX_BASES_MSG_DIR_BASE_H_
