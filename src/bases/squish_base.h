// Molvex: netmail tracker and router for FidoNet-technology networks.
// SQUISH: a Squish ("$path") or JAM ("@path") area as a message base. The
// area is walked by number, 1 to its highest; a deleted message takes its
// number away, so the walk stays on that number once. Messages go through
// the area kit as a header, control lines and text, and are converted to
// and from Message here.
#ifndef MOLVEX_BASES_SQUISH_BASE_H_
#define MOLVEX_BASES_SQUISH_BASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "bases/area/message_area.h"
#include "bases/msg_base.h"
#include "core/ftn_address.h"
#include "message/message_options.h"
#include "platform/file_system.h"

class DeferredRemovals;

/// Reading takes no lock. A message whose area another program holds
/// locked at that moment is not read (ReadError::kLocked): that program is
/// changing the area, and none of our changes could go in before it is
/// done. Changes by number (RewriteMsg, DeleteMsg) go in only while the
/// message is still the one read: when the area changed since, the
/// message is read again and the change made only if it is the same
/// message, unchanged.
class SQUISH : public MsgBase {
 public:
  /// `kind` is the prefix that selected the kind: '$' Squish, else JAM.
  SQUISH(char kind, const BaseOptions& opts = BaseOptions());
  ~SQUISH() override { Release(); }

  bool Rewind() override;
  /// The name with its prefix; the rest is the area's path without
  /// extension ("\" taken as "/"). The area is opened (created first when
  /// CreateMissingBase is on, with the directories it lacks, and logged)
  /// and closed again: its files must be there and its header sound. Its
  /// messages are checked as they are read. The use makes no difference.
  bool Set(const char* name, BaseUse use) override;
  bool Next() override;
  bool ReadMsg(Message* message) override;
  /// The lock checked and the stored header alone read, as ReadMsg checks
  /// and reads (a damaged message fails here); fills the names and the
  /// subject. A change by number after it goes in while the area is as it
  /// was read.
  bool ReadHeader(Message* message) override;
  /// Reads the message whole (as the header alone, without asking about
  /// the lock) and finds its addresses and flags from the header, the
  /// control information and the text's leading control lines. False,
  /// with nothing logged, when the read fails: ReadRest reads again and
  /// reports.
  bool ReadHeaderAddresses(Message* message, HeaderFields* fields) override;
  /// Reads the message whole again and fills it as ReadMsg does; false
  /// (kMissing) when no ReadHeader is waiting for it.
  bool ReadRest(Message* message) override;
  /// Stores the message in place of the one last read; false once that
  /// one was deleted (its number now names another message).
  bool RewriteMsg(Message* message) override;
  /// Deleting the message just deleted is done already: true.
  bool DeleteMsg() override;
  bool WriteNewMsg(Message* message) override;
  void Release() override;
  std::unique_ptr<RawMessage> GetRaw() override { return nullptr; }
  bool PutRaw(const RawMessage&) override { return false; }
  /// name + "#" + number + "(" + how many Next calls + ")".
  std::string MsgName() override;
  std::string BaseName() override { return name; }
  bool Renumber() override { return true; }
  Status CanWrite() override { return Status(); }
  Status CanRead() override { return Status(); }
  /// Every write of the area is synced by the kit; an area created by this
  /// run also needs its directory synced once.
  int Sync() override;
  int Open() override;
  bool Close() override;

  /// The current message's number; 0 before the first.
  uint32_t currentNumber() const { return msgNum; }
  /// The area's path as the kit was given it.
  const std::string& areaPath() const { return path_; }

 private:
  AreaKind kitKind() const { return areaKind == '$' ? AreaKind::kSquish : AreaKind::kJam; }
  /// Logs "<what> '<name>', code: N, errno: E" at the level.
  void LogAreaError(uint32_t level, const char* what, const std::string& whose,
                    const AreaStatus& s) const;
  /// The stored form of the message, for a write.
  void ToArea(Message& msg, AreaMessage* out) const;
  /// Fills the message from the stored form (the kit's header, control
  /// lines and text).
  void FromArea(AreaMessage& stored, Message* msg);
  /// The sender and recipient as FromArea puts them into the message
  /// before its control lines are parsed: the stored ones corrected by
  /// the INTL, FMPT and TOPT of the control information, which is left in
  /// reduced_ without the lines taken for that.
  void AreaAddresses(const AreaMessage& stored, FtnAddress* from, FtnAddress* to);
  /// A read of the current message failed: logged, LastReadError set;
  /// false.
  bool ReadFailed(const AreaStatus& s);
  bool WriteOneMsg(uint32_t number, Message* message);
  /// The message at msgNum is the one ReadMsg returned, unchanged, so a
  /// change refused because the area changed elsewhere may go in after
  /// all. Reads it again, which makes the kit take the area as it now is.
  bool StillAsRead();

  platform::FileSystem& fs_;
  const MessageOptions* message_;
  bool createMissingBase_;
  bool checkOnly_;
  DeferredRemovals* removals_;

  std::unique_ptr<MessageArea> area;
  /// The base name with its prefix, once Set succeeded.
  std::string name;
  /// The area's path: the name without prefix, "/" for "\".
  std::string path_;
  /// The current message's number, from 1; 0 before the first.
  uint32_t msgNum = 0;
  /// Next calls since the last Rewind.
  uint32_t seen = 0;
  /// The current message was just deleted: the next Next stays.
  bool deleted = false;
  /// Next answered false; it keeps doing so until Rewind.
  bool ended_ = false;
  /// ReadHeader read the current message and ReadRest has yet to.
  bool restPending_ = false;
  /// '$' for Squish, '@' for JAM.
  const char areaKind;
  /// The area's files were made by this run and their directory is not
  /// yet known to be durable.
  bool created_ = false;

  /// The stored form of the message last read (valid_ while it is the
  /// current one), kept to tell whether it is still there unchanged.
  AreaMessage current_;
  bool currentValid_ = false;
  /// Reused from message to message.
  AreaMessage scratch_;
  AreaMessage written_;
  std::string reduced_;
  std::string line_;
  std::string text_;
};

#endif  // MOLVEX_BASES_SQUISH_BASE_H_
