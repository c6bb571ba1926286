// Molvex: netmail tracker and router for FidoNet-technology networks.
// PKTBASE: the packets of a directory, or one packet file, scanned as a
// message base. Read only: messages are read and deleted, never written.
// A deleted message leaves its packet when the packet is finished: the
// packet is then rewritten without it, or removed when nothing is left.
#ifndef MOLVEX_BASES_PKT_PKT_BASE_H_
#define MOLVEX_BASES_PKT_PKT_BASE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bases/msg_base.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "bases/pkt/pkt_rewrite.h"
#include "core/ftn_address.h"
#include "message/message_options.h"
#include "platform/file_system.h"

class PasswordList;
struct BadPacketsPolicy;

/// Named "#path", "##path" (no password check) or either with "!mask" (the
/// sender of a packet must match the address mask, else the packet is
/// passed over untouched). Packets are the files whose names end in ".pkt"
/// in any case, taken in the order of their names. A packet whose header,
/// sender's password or structure between messages is wrong is a bad
/// packet for `BadPackets:`; a message that cannot be read is a bad message
/// for the scan. Before a bad packet is handed over, the messages deleted
/// from it so far are cut out of it, so that none of them is delivered
/// twice; the rest of it, damage included, stays byte for byte.
class DeferredRemovals;

class PKTBASE : public MsgBase {
 public:
  explicit PKTBASE(const BaseOptions& opts = BaseOptions());
  ~PKTBASE() override { Release(); }

  bool Rewind() override;
  /// The name with its "#" ("##"), the path of a directory or of a packet
  /// file, and the mask after the last "!" ("*" when none), each of whose
  /// parts must be a number or "*". Attaching for storing is refused.
  bool Set(const char* name, BaseUse use) override;
  /// True when a message is ready for ReadMsg; goes on to the next packet
  /// of the directory at the end of one and past a bad one.
  bool Next() override;
  /// Fails when the message is damaged (ReadError::kDamaged; the line that
  /// says where is logged), or when no message was announced (kMissing).
  bool ReadMsg(Message* message) override;
  /// The whole packed message is read (and its damage found) here, but
  /// only its names and subject are put into the message; ReadRest makes
  /// the whole message.
  bool ReadHeader(Message* message) override;
  /// The names and the subject as they lie in the reader's buffer, each
  /// followed there by its NUL; the message is left alone unless the read
  /// fails (it is then cleared).
  bool ReadHeaderFields(Message* message, HeaderFields* fields) override;
  /// From the packed header's nets and nodes, its attribute word and the
  /// text's leading control lines, all in the reader's buffer.
  bool ReadHeaderAddresses(Message* message, HeaderFields* fields) override;
  /// False (kMissing) when no ReadHeader is waiting for it.
  bool ReadRest(Message* message) override;
  bool RewriteMsg(Message*) override { return false; }
  /// Marks the current message deleted when it was read; always true.
  bool DeleteMsg() override;
  bool WriteNewMsg(Message*) override { return false; }
  void Release() override;
  std::unique_ptr<RawMessage> GetRaw() override { return nullptr; }
  bool PutRaw(const RawMessage&) override { return false; }
  /// "#" + packet path + ":" + the message's index in it, from 1.
  std::string MsgName() override;
  /// "#" (twice without the password check), the directory or packet, "!"
  /// and the mask.
  std::string BaseName() override;
  bool Renumber() override { return true; }
  /// "You can't save to or rewrite in *.PKT base."
  Status CanWrite() override;
  Status CanRead() override { return Status(); }
  int Open() override { return 1; }
  /// Finishes the current packet; false when rewriting or removing it
  /// failed (it then stays as it was).
  bool Close() override { return PktClose(); }

  uint32_t msgNum() const { return MsgNum; }
  uint32_t maxMsgNum() const { return MaxMsgNum; }

  /// What a packet's deletions may take in memory, in runs of neighbouring
  /// messages that stay or go. When a packet needs more, the deletions
  /// made so far are carried out at once (the packet written anew as when
  /// it is finished) and the reading goes on in the new packet, so that
  /// memory stays bounded however many messages a packet holds.
  static constexpr size_t kMaxRuns = 4096;

 private:
  /// Opens PktName and checks its header, sender and password. False only
  /// when the scan must stop: a bad packet under `BadPackets: Exit`, or a
  /// packet that could not be finished.
  bool PktOpen();
  /// Finishes the current packet: left as it is, rewritten without the
  /// deleted messages, or removed; an empty packet, or one with data after
  /// its end, goes to the bad packets. False when finishing failed or the
  /// scan must stop.
  bool PktClose();
  /// The current packet is bad: the deletions made are carried out, the
  /// file closed and handed to BadPacket. False under `BadPackets: Exit`
  /// (after which GaveUp() is true) or when the deletions failed.
  // Messages taken out of the packet were stored elsewhere first; before
  // the packet loses them, the directories holding the copies are synced.
  // False (logged) when that failed: the packet then keeps them.
  bool SyncCopies();
  bool HandBadPacket();
  /// Closes the packet and forgets its messages.
  void ClosePacket();
  /// Next beyond its common step: passing over a message not asked for,
  /// carrying out deletions on the way, and going on to the next packet.
  bool NextWalk();
  /// Reads the message announced and not asked for, to keep its place.
  void PassOver();
  /// Notes the message just read, kept, at the end of `keep`.
  void Record();
  /// Carries out the deletions made so far and goes on reading the new
  /// packet where the old one was left. False when that failed (the
  /// packet is then closed, unchanged).
  bool CarryOutDeletions();
  /// Reads the message announced into packed_, for ReadRest; on failure
  /// clears *message and sets the read error.
  bool ReadPacked(Message* message);
  /// Logs why the reader stopped inside a message.
  void LogReadFailure() const;
  void LogFinishFailure(const RewriteError& error);
  /// Whatever follows the closing word is padding (NULs, ^Z) only.
  bool OnlyPaddingAfterEnd();
  bool AnyDeleted() const;

  platform::FileSystem& fs_;
  const MessageOptions* message_;
  const PasswordList* passwords_;
  const BadPacketsPolicy* badPackets_;
  DeferredRemovals* removals_;

  /// The sender of a packet must match it.
  FtnAddress addrMask;
  /// The directory of packets, without a trailing separator; empty for a
  /// one-packet base.
  std::string DirName;
  /// The current packet (a one-packet base's packet).
  std::string PktName;
  /// The messages read from the current packet, from the end of its
  /// header on, in runs of neighbours that all stay or all go.
  std::vector<MessageSpan> keep;
  /// The current message's index in the packet, from 1.
  uint32_t MsgNum = 0;
  /// How many messages have been read from the current packet.
  uint32_t MaxMsgNum = 0;
  /// Where the last message read lies, and whether it was deleted.
  MessageSpan current_;
  bool noPassword = false;

  std::unique_ptr<platform::File> file_;
  std::unique_ptr<PacketReader> reader_;
  /// Next answered true and ReadMsg has not taken the message yet.
  bool announced_ = false;
  /// The directory's names, sorted, read at Rewind, and how many of them
  /// Next has gone through; listingOpen_ until they are used up.
  std::vector<std::string> listing_;
  size_t listed_ = 0;
  bool listingOpen_ = false;
  /// The message read last, viewing the reader's buffer; restPending_
  /// while its text waits for ReadRest.
  PackedView packed_;
  bool restPending_ = false;
};

#endif  // MOLVEX_BASES_PKT_PKT_BASE_H_
