// Molvex: netmail tracker and router for FidoNet-technology networks.
// MsgBase: the one interface through which stored messages are read,
// rewritten, added and deleted, whatever the kind of base; and the factory
// that picks the kind by the first character of the configured name and
// attaches it for scanning or for storing.
#ifndef MOLVEX_BASES_MSG_BASE_H_
#define MOLVEX_BASES_MSG_BASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/status.h"
#include "message/message_options.h"
#include "platform/file_system.h"

struct Message;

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
};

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
  virtual bool RewriteMsg(Message* message) = 0;
  virtual bool DeleteMsg() = 0;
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
  /// 1 when the base is ready for a scan or a store.
  virtual int Open() = 0;
  virtual bool Close() = 0;

  ReadError LastReadError() const { return read_error_; }

 protected:
  ReadError read_error_ = ReadError::kNone;
};

/// One kind of base, chosen by the first character of a base name.
struct BaseKind {
  /// "$", "@", "#", or 0 for the names that begin with none of them.
  char prefix;
  /// Whether the kind gives and takes raw copies, so may receive bad mail.
  bool takesRawCopies;
  /// Makes an unattached base; null while the kind is not available.
  std::unique_ptr<MsgBase> (*make)(const BaseOptions& opts);
  /// Why the configuration refuses the kind while `make` is null.
  const char* unavailable;
};

/// The kind of base a name selects ("$" Squish, "@" JAM, "#" packets, else
/// a *.MSG directory).
const BaseKind& BaseKindOf(const char* name);

/// Makes the base a name selects and attaches it for the use. For a scan
/// the base must answer CanRead ("Unable to open message base." when it
/// cannot be attached); for storing it must answer CanWrite ("Invalid
/// message base name." when it cannot be attached) and is rewound, so that
/// the writer knows the numbers in use. The error carries the text the
/// configuration reports.
Status OpenBase(const std::string& name, BaseUse use, const BaseOptions& opts,
                std::unique_ptr<MsgBase>* out);

#endif  // MOLVEX_BASES_MSG_BASE_H_
