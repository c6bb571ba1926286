// Molvex: netmail tracker and router for FidoNet-technology networks.
// MsgBase: the one interface through which stored messages are read,
// rewritten, added and deleted, whatever the kind of base, and what every
// base is handed when it is made.
#ifndef MOLVEX_BASES_MSG_BASE_H_
#define MOLVEX_BASES_MSG_BASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/status.h"
#include "message/message_options.h"
#include "platform/file_system.h"

class DeferredRemovals;
struct HeaderFields;
struct Message;
class PasswordList;
struct BadPacketsPolicy;

/// A stored message exactly as it lies in its base, for copying it unread.
struct RawMessage {
  std::string bytes;
};

/// Why the last ReadMsg failed, for the scan loop.
enum class ReadError {
  kNone,
  kLocked,   // another process holds the message: skip it
  kMissing,  // the base changed under the scan
  kDamaged,  // unreadable: bad-message handling decides
  kNotMessage,  // a link, directory or device under a message's name: passed over
};

/// What a base is attached for.
enum class BaseUse {
  kScan,   // a scan block walks it
  kStore,  // it receives messages (Move, Copy, NewMsg targets, bad mail)
};

/// What every base is handed when it is made.
struct BaseOptions {
  platform::FileSystem* fs = &platform::HostFileSystem();
  /// How texts are read and written. It belongs to the run and is complete
  /// by the time the first message is read (a base is made while the
  /// configuration is still being read), so the base keeps the pointer.
  const MessageOptions* message = nullptr;
  /// `CreateMissingBase`, as it stands when the base is attached.
  bool createMissingBase = false;
  /// Only look (`--check`): a base CreateMissingBase would create is
  /// reported and attached as it would be, without being made, and what
  /// an interrupted run left is not tidied away.
  bool checkOnly = false;
  /// Where the run defers deletions until the copies are durable; null:
  /// each Sync and deletion is done at once.
  DeferredRemovals* removals = nullptr;
  /// `Password:` and `BadPackets:`, for packet bases. Like the message
  /// options they belong to the run and are complete before a scan; null
  /// means no passwords and the default treatment.
  const PasswordList* passwords = nullptr;
  const BadPacketsPolicy* badPackets = nullptr;
};

/// The level-101 line for a base CreateMissingBase made (or, checking
/// only, would make): its configured name and its full path.
void LogCreatedBase(const std::string& name, const std::string& path, bool checkOnly);

class MsgBase {
 public:
  virtual ~MsgBase() = default;

  /// Rescans the base and positions on its first message; true when there
  /// is one.
  virtual bool Rewind() = 0;
  /// Attaches to the named base (prefix character included) for the use.
  virtual bool Set(const char* name, BaseUse use) = 0;
  /// Positions on the next message; false at the end (and until Rewind).
  virtual bool Next() = 0;
  /// Clears the message and fills it from the current stored message. On
  /// failure LastReadError() tells why.
  virtual bool ReadMsg(Message* message) = 0;
  /// ReadMsg in two steps, so that a scan can pass a message over on what
  /// its stored header says without decoding its text. ReadHeader fails as
  /// ReadMsg would, and on success fills at least the names and the
  /// subject as ReadMsg would, which the text never changes; everything
  /// else may still be missing or stale (the date, the addresses' zones
  /// and points, the flags FLAGS adds, body and kludges). ReadRest, before
  /// the base moves on, completes the message into what ReadMsg gives.
  /// The base may read the whole message in the first step (a damaged one
  /// fails there); a base that cannot split does it all in ReadHeader.
  virtual bool ReadHeader(Message* message) { return ReadMsg(message); }
  virtual bool ReadRest(Message*) { return true; }
  /// ReadHeader for a scan that looks at the names and the subject first:
  /// on success *fields holds them as ReadHeader would put them into the
  /// message, valid until the base reads on or ReadRest, and the message
  /// may be left as it was; ReadRest completes it as after ReadHeader. A
  /// base holding the fields in place spares copying them for the
  /// messages a scan passes over; by default ReadHeader fills the message
  /// and *fields views it.
  virtual bool ReadHeaderFields(Message* message, HeaderFields* fields);
  /// After ReadHeaderFields, before ReadRest: puts into *fields the
  /// addresses and flags ReadRest will leave in the message and sets
  /// fields->addressed, when the base finds them without splitting the
  /// text (the stored header and the control lines before the body; see
  /// HeaderFromText). False when it cannot: ReadRest must then decode the
  /// message whole, which it still does as after ReadHeaderFields. Writes
  /// no log line.
  virtual bool ReadHeaderAddresses(Message* /*message*/, HeaderFields* /*fields*/) {
    return false;
  }
  virtual bool RewriteMsg(Message* message) = 0;
  virtual bool DeleteMsg() = 0;
  /// DeleteMsg only hands the original to the run's deferred removals
  /// (DeferredRemovals::Defer), so its going can wait for a copy.
  virtual bool DefersDeletion() const { return false; }
  virtual bool WriteNewMsg(Message* message) = 0;
  /// Closes everything and forgets the base name and all positions.
  virtual void Release() = 0;
  virtual void Spare() {}
  /// The current stored message as bytes; null when the kind cannot.
  virtual std::unique_ptr<RawMessage> GetRaw() = 0;
  virtual bool PutRaw(const RawMessage& raw) = 0;
  /// Printable name of the current message, for the log.
  virtual std::string MsgName() = 0;
  /// Printable name of the base, for the log.
  virtual std::string BaseName() = 0;
  /// Closes gaps in the numbering.
  virtual bool Renumber() = 0;
  /// May the base receive messages; the error the configuration reports
  /// when not (empty when the base logged its reason itself).
  virtual Status CanWrite() = 0;
  /// May the base be scanned.
  virtual Status CanRead() = 0;
  /// Makes the messages written so far durable (for a directory: its
  /// entries), so that an original may be deleted after its copy; 0 or the
  /// system's error.
  virtual int Sync() { return 0; }
  /// 1 when the base is ready for a scan or a store.
  virtual int Open() = 0;
  virtual bool Close() = 0;

  ReadError LastReadError() const { return read_error_; }
  /// The system's error (errno) behind the last RewriteMsg, DeleteMsg,
  /// WriteNewMsg or PutRaw that failed; 0 when it did not fail or failed
  /// for a reason of the base's own (a refusal the configuration causes).
  int LastWriteError() const { return write_error_; }
  /// Whether the base gave its scan up for a reason that must end the run
  /// with a failure (a bad packet under `BadPackets: Exit`); the next
  /// Rewind clears it.
  bool GaveUp() const { return gave_up_; }
  /// Writes the base made on its own (a packet rewritten after deletions)
  /// that failed with a system error since the last call.
  int TakeSystemWriteFailures() {
    int n = system_write_failures_;
    system_write_failures_ = 0;
    return n;
  }

 protected:
  ReadError read_error_ = ReadError::kNone;
  int write_error_ = 0;
  bool gave_up_ = false;
  int system_write_failures_ = 0;
};

/// Opens a base for one use and closes it on every way out. Close() closes
/// it early, where the close must come before what follows (its log lines
/// before the caller's).
class OpenedBase {
 public:
  explicit OpenedBase(MsgBase* base) : base_(base->Open() == 1 ? base : nullptr) {}
  ~OpenedBase() { Close(); }
  OpenedBase(const OpenedBase&) = delete;
  OpenedBase& operator=(const OpenedBase&) = delete;

  /// Whether the base opened.
  explicit operator bool() const { return base_ != nullptr; }
  void Close() {
    if (base_) base_->Close();
    base_ = nullptr;
  }

 private:
  MsgBase* base_;
};

#endif  // MOLVEX_BASES_MSG_BASE_H_
