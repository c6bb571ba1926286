// Molvex: netmail tracker and router for FidoNet-technology networks.
// OutboundTarget: one link's files in the outbound for the length of one
// operation — its busy flag, its mail packet, its attach list — and the
// operations Route and Poll carry out on them: adding a message, making a
// poll. The busy flag lives exactly as long as the operation, and goes on
// every way out.
#ifndef MOLVEX_OUTBOUND_OUTBOUND_TARGET_H_
#define MOLVEX_OUTBOUND_OUTBOUND_TARGET_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/flavour.h"
#include "core/ftn_address.h"
#include "message/attach_names.h"
#include "outbound/busy_flag.h"
#include "outbound/outbound.h"
#include "platform/file_system.h"

struct Message;

/// What OpenPacket, AddMessage and Poll answer.
enum OutboundResult {
  /// The link's busy flag is held by another program: nothing was written.
  kOutboundBusy = 0,
  /// The link's mail packet exists and is empty, and `AddToNullPkt` is off.
  kOutboundNullPacket = 1,
  /// A file could not be made, read or written (logged).
  kOutboundFileError = 2,
  /// Listing or copying the attached files failed (logged).
  kOutboundAttachError = 3,
  /// Done; for OpenPacket: an existing packet is open.
  kOutboundDone = 4,
  /// OpenPacket only: the packet does not exist yet.
  kOutboundNewPacket = 5,
  /// The link's mail packet is too short or damaged to take a message.
  kOutboundBadPacket = 6,
};

/// A link's messages written into the outbound but not yet part of its
/// packet: behind the packet's closing word, or whole in a temporary file
/// beside a packet that does not exist yet. Readers see none of them.
struct StagedPacket {
  /// The packet.
  std::string path;
  /// A new packet: the temporary file that holds it whole; empty when the
  /// messages were added to an existing one.
  std::string temp;
  /// The new packet replaces an empty one (`AddToNullPkt`).
  bool replace = false;
  /// Adding: where the old closing word ends, and the file with the
  /// messages behind it.
  uint64_t end = 0;
  uint64_t size = 0;
  uint64_t dev = 0;
  uint64_t ino = 0;
  /// The header to put in place, and the one the packet has.
  std::string header;
  std::string oldHeader;
  /// The first byte of the first message's type word.
  char typeByte = 2;
};

class OutboundTarget {
 public:
  explicit OutboundTarget(Outbound& outbound) : out_(outbound) {}
  ~OutboundTarget() { Release(); }
  OutboundTarget(const OutboundTarget&) = delete;
  OutboundTarget& operator=(const OutboundTarget&) = delete;

  /// Releases, then takes `address` as the link; false (and no link) when
  /// it is not a plain address with zone, net and node defined. An
  /// undefined point counts as 0.
  bool SetAddress(const FtnAddress& address);
  /// Takes the link's busy flag: its ".bsy" file is created exclusively
  /// (with the directories it lies in), and a flag that another program
  /// wrote in capitals counts as well. Held at once when the flag is
  /// already ours or `IgnoreBSY` is set. kFailed (logged) when the flag
  /// cannot be made for another reason than its existence.
  LockResult Lock();
  /// Another program holds the link's busy flag now (BusyFlagPresent; one
  /// in capitals only when the directory's first listing held it: Lock
  /// looks for it every time); false under `IgnoreBSY`. Takes nothing.
  bool FlagPresent();
  /// Closes the packet, removes the busy flag this target made, forgets
  /// the link. Safe to call any time.
  void Release();

  /// Locks, then finds the link's mail packet of the flavour, or, for the
  /// attach packet, picks a fresh name in `APktDir:`. kOutboundDone: an
  /// existing sound packet is open (bytes an interrupted append left after
  /// its end are cut off); kOutboundNewPacket: there is none yet (or an
  /// empty one with `AddToNullPkt`); kOutboundNullPacket, kOutboundBadPacket
  /// (shorter than a header and closing word, or damaged), kOutboundBusy,
  /// kOutboundFileError otherwise, the flag released.
  OutboundResult OpenPacket(Flavour flavour);
  /// Adds the message to the link's packet of the flavour (a message with
  /// files goes into a new attach packet when `APktDir:` is set) and lists
  /// or copies its attached files, resolved in `scope`. The attached files
  /// are dealt with first and the packet written last, so that a failure
  /// of either leaves no message without its files; the attach list is put
  /// back when the packet cannot be written. kOutboundDone on success; the
  /// busy flag is released before it returns.
  OutboundResult AddMessage(Message& message, Flavour flavour, const AttachScope& scope);
  /// After OpenPacket answered kOutboundDone or kOutboundNewPacket: writes
  /// `messages` (packed messages one after another, type words first)
  /// behind the packet's closing word, or a whole new packet into a
  /// temporary file beside it, unsynced, and releases the flag: the packet
  /// is as it was. No file stays open, so that a group of any number of
  /// links needs few. kOutboundDone or kOutboundFileError (logged, nothing
  /// left behind).
  OutboundResult StageMessages(const std::string& messages, StagedPacket* staged);
  /// Once the staged bytes are synced: under the link's flag, makes them
  /// part of the packet (the old closing word turned, or the temporary file
  /// named), unsynced, and releases the flag. kOutboundDone; kOutboundBusy
  /// when another program holds the flag or made the packet meanwhile, and
  /// kOutboundBadPacket when the packet changed meanwhile (the staged bytes
  /// stay behind its closing word, where readers pass over them);
  /// kOutboundFileError (logged, the packet as it was). The temporary file
  /// is gone unless kOutboundDone.
  OutboundResult FinishStaged(const StagedPacket& staged);

  /// Makes sure the link's attach list of the flavour exists (an empty one
  /// asks the mailer to call); its lines stay. kOutboundDone, kOutboundBusy
  /// or kOutboundFileError.
  OutboundResult Poll(Flavour flavour);

  const FtnAddress& address() const { return address_; }
  /// The system's error behind the last kOutboundFileError or
  /// kOutboundAttachError; 0 when there was none (a refusal of our own).
  int lastError() const { return lastError_; }
  /// The packet OpenPacket chose; empty before.
  const std::string& packetPath() const { return packetPath_; }

 private:
  const OutboundOptions& opts() const { return out_.options(); }
  platform::FileSystem& fs() const { return out_.fs(); }
  bool HasAddress() const { return (address_.zone & AF_UNDEF) == 0; }
  /// Closes the packet and removes the busy flag this target made; the
  /// link stays.
  void Unlock();
  /// The link's file of that extension: in the spelling another program
  /// gave it, else in lower case.
  std::string LinkFile(const char* extension) const;
  /// The 58 header bytes for a packet to the link now.
  std::string Header() const;
  /// Writes the packed message into the packet OpenPacket chose.
  OutboundResult WritePacket(const std::string& message);
  /// Writes a new mail packet at `path`; its directory is synced now, or
  /// noted to be synced before any original goes. *made (when given)
  /// describes the file.
  int MakePacket(const std::string& path, const std::string& header,
                 const std::string& message, bool replace, platform::FileStat* made);
  /// Writes the message into a new attach packet in `dir`; its path goes to
  /// *path.
  OutboundResult WriteNewPacket(const std::string& dir, const std::string& message,
                                std::string* path);
  /// Lists the attached files in the link's attach list of the flavour,
  /// keeping its old text in *oldText (*existed tells whether there was a
  /// file) for PutBackList.
  OutboundResult ListFiles(const Message& message, const AttachScope& scope,
                           const std::string& extraLine, std::string* listPath,
                           std::string* oldText, bool* existed);
  void PutBackList(const std::string& listPath, const std::string& oldText, bool existed);
  /// Copies the attached files into the link's filebox, made when missing;
  /// the box directory goes to *box.
  OutboundResult CopyToFileBox(const Message& message, const AttachScope& scope,
                               std::string* box);
  OutboundResult FileError(const char* what, const std::string& path, int err);

  Outbound& out_;
  /// The busy flag this target made; empty when none.
  std::string bsyPath_;
  FtnAddress address_;
  /// The link's files without extension (OutboundBase).
  std::string base_;
  Flavour flavour_ = Flavour::kNormal;
  /// The packet OpenPacket opened (null for a new one) and where its
  /// closing word ends.
  std::unique_ptr<platform::File> file_;
  std::string packetPath_;
  uint64_t end_ = 0;
  /// The open packet as it was opened, and its header when this run wrote
  /// it last (empty when unknown).
  platform::FileStat opened_;
  std::string knownHeader_;
  int lastError_ = 0;
  /// OpenPacket found no packet, or an empty one to be replaced.
  bool newPacket_ = false;
  bool replaceEmpty_ = false;
};

#endif  // MOLVEX_OUTBOUND_OUTBOUND_TARGET_H_
