// Molvex: netmail tracker and router for FidoNet-technology networks.
// Unpacking the outbound: the netmail that earlier runs packed for the
// mailer is taken back out of the mail packets and attach packets and
// stored in a message base, so that a later scan routes it afresh; the
// attach lists lose the lines that served only those messages. Each
// bundle is worked on under the link's busy flag.
#ifndef MOLVEX_OUTBOUND_UNPACK_H_
#define MOLVEX_OUTBOUND_UNPACK_H_

#include <cstddef>
#include <string>
#include <vector>

#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "bases/pkt/pkt_rewrite.h"
#include "match/block_limits.h"
#include "message/attach_names.h"
#include "outbound/attach_list.h"
#include "outbound/outbound.h"
#include "process/run_context.h"

class MsgBase;
struct Message;

/// An attach list as unpacking works on it: read once, changed, and
/// written back after each packet whose messages it named, so that its
/// old text can be put back when the packet cannot be changed after all.
struct BundleList {
  std::string path;
  AttachList list;
  /// The text on disk and whether the file exists.
  std::string text;
  bool existed = false;
  bool loaded = false;
};

/// What unpacking one packet file came to.
struct PacketUnpack {
  /// The spans of the messages stored in the target, in packet order.
  std::vector<MessageSpan> stored;
  /// The attach-list names of the files those messages carry.
  std::vector<std::string> attachNames;
  /// Every message was stored and the closing word was reached.
  bool complete = false;
  /// Where the reader stopped; kNone when a message could not be stored.
  PktStop stop = PktStop::kNone;
};

class Unpacker {
 public:
  /// `target` receives the messages; `scope` resolves their attached files
  /// as routing did. All of them outlive the object.
  Unpacker(Outbound& outbound, MsgBase& target, RunContext& ctx, const AttachScope& scope);
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  /// The whole outbound: its own directory, then every zone directory
  /// beside it ("out.003"), each with its point directories. Every problem
  /// is logged and the walk goes on; always true.
  bool DoRepack();
  /// One outbound, zone or point directory (ending in "/"): its point
  /// directories unless it is one, then its mail packets, then (with
  /// `APktDir:`) its attach lists. A found directory whose extension is
  /// neither hexadecimal nor "pnt" is no outbound directory and is passed
  /// over; the configured outbound is taken whatever its name.
  void DoRepackDir(const std::string& dir, bool configured = false);
  /// One mail packet ("?ut") or attach list ("?lo") of the flavours f, c,
  /// d, o and h, under the link's busy flag, which is taken even with
  /// `IgnoreBSY`; a link whose flag exists is left for a later run.
  void DoRepackBundle(const std::string& path);
  /// Stores the messages of one packet in the target, makes them durable,
  /// drops their attached files (and, with `ownLine`, the packet itself
  /// once it is gone) from `list`, then removes the packet, or rewrites it
  /// without the stored messages, and with a closing word, when damage
  /// kept it from being unpacked to its end. A packet that ends before its
  /// closing word holds nothing more after its last whole message and is
  /// removed as well; one another program is still writing is passed
  /// over. True when the packet is gone.
  bool UnpackPacketFile(const std::string& path, BundleList* list, bool ownLine);
  /// Stores one packed message in the target, without our own Via line;
  /// false (logged) when it cannot be written. `list` is the attach list
  /// of the packet at `path`, read when one of our messages names files.
  bool UnpackMessage(const PackedMessage& packed, BundleList* list, const std::string& path,
                     PacketUnpack* out);
  /// The attach packets that the attach list of `path` names (without
  /// `APktDir:`, none): each is unpacked and its line dropped.
  void UnpackAttachPackets(const std::string& path);

  /// Messages stored so far.
  size_t messages() const { return messages_; }

 private:
  platform::FileSystem& fs() const { return out_.fs(); }
  /// The attach list that belongs to a mail packet or is the file itself,
  /// as it is spelled on disk.
  std::string ListPathOf(const std::string& bundle) const;
  /// Reads the list when it was not yet; false (logged) when it cannot be.
  bool Load(BundleList* list, const std::string& bundle);
  /// Writes the list's lines back; false (logged) when it cannot be.
  bool Save(BundleList* list);
  /// Puts the text that was on disk before the last Save back.
  void PutBack(BundleList* list, const std::string& text, bool existed);
  /// Reads and stores the messages of the open packet.
  void StoreMessages(platform::File& file, const std::string& path, BundleList* list,
                     PacketUnpack* out);
  /// The attach-list paths of the files an unpacked message names, as
  /// routing listed them. Packing left only the names: for one of our own
  /// messages, a name that the list holds in another directory than the
  /// file inbound gets that path back, in the subject as well (when it
  /// fits).
  std::vector<std::string> ListedFiles(Message& msg, BundleList* list,
                                       const std::string& path);
  /// Makes the stored messages durable in the target.
  bool SyncTarget(const std::string& path);

  Outbound& out_;
  MsgBase& target_;
  RunContext& ctx_;
  AttachScope scope_;
  /// `APktDir:` as attach lists name it: absolute, no trailing "/".
  std::string apktDir_;
  size_t messages_ = 0;
};

/// Whether an attach-list entry (without its leading mark) names a packet
/// that routing made in the attach-packet directory: its directory is
/// `apktDir` (absolute, no trailing "/") and its extension ".pkt" in any
/// case.
bool FileInAPKT(const std::string& name, const std::string& apktDir);

/// Unpacks the context's outbound into `target` with the attached files
/// resolved by `limits` (the global ones when null). False (logged) when
/// there is no outbound or the target cannot receive messages; the
/// unpacking itself always succeeds, its problems logged.
bool UnpackOutbound(RunContext& ctx, MsgBase* target, const BlockLimits* limits);

#endif  // MOLVEX_OUTBOUND_UNPACK_H_
