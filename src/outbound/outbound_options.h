// Molvex: netmail tracker and router for FidoNet-technology networks.
// OutboundOptions: what the outbound is handed from the configuration —
// where the mailer's outbound, the attach-packet directory and the
// fileboxes lie, how names are made, whether busy flags count — and the
// run's shared values it reads (our addresses, the packet passwords).
#ifndef MOLVEX_OUTBOUND_OUTBOUND_OPTIONS_H_
#define MOLVEX_OUTBOUND_OUTBOUND_OPTIONS_H_

#include <string>

#include "message/message_options.h"
#include "platform/file_system.h"

class DeferredRemovals;
class OwnAddresses;
class PasswordList;

/// `FileBoxType:`.
enum class FileBoxStyle { kLong = 0, kTmlong = 1, kTmshort = 2 };
/// `KillRoutedMessage:`.
enum class KillRouted { kNever = 0, kAlways = 1, kFlag = 2 };
/// What is in force when the configuration does not say.
constexpr FileBoxStyle kDefaultFileBoxStyle = FileBoxStyle::kLong;
constexpr KillRouted kDefaultKillRouted = KillRouted::kAlways;

struct OutboundOptions {
  platform::FileSystem* fs = &platform::HostFileSystem();
  /// `Outbound:` with "/" separators, ending in "/"; empty when not given.
  std::string outbound;
  /// `UseASO`: one directory, names "zone.net.node.point".
  bool useAso = false;
  /// `AddToNullPkt`: an empty mail packet is filled rather than left.
  bool addToNullPkt = false;
  /// `IgnoreBSY`: busy flags are neither made nor honoured.
  bool ignoreBsy = false;
  /// `APktDir:` with "/" separators, no trailing one; empty when not given.
  std::string apktDir;
  /// `FileBoxDir:` with "/" separators, ending in "/"; empty when none.
  std::string fileBoxDir;
  FileBoxStyle fileBoxType = kDefaultFileBoxStyle;
  /// `UseFileBoxes`.
  bool useFileBoxes = false;
  KillRouted killRoutedMessage = kDefaultKillRouted;
  /// `TrafficLog:` and `TrafficLogTemplate:`; empty when not given.
  std::string trafficLog;
  std::string trafficLogTemplate;
  /// The working directory at start-up ("/" separators, no trailing one):
  /// attach lists name files by absolute paths, since the mailer resolves a
  /// relative one against its own working directory.
  std::string workDir;
  /// Our addresses (the main zone names the outbound's own directory; the
  /// packet header names our address towards the link).
  const OwnAddresses* own = nullptr;
  /// `Password:` entries, written into the packets for each link.
  const PasswordList* passwords = nullptr;
  /// How the messages are packed.
  const MessageOptions* message = nullptr;
  /// Where the run defers the removal of originals: the directories of new
  /// packets are noted there, to be synced before the first removal. Null:
  /// each is synced as soon as its packet has its name.
  DeferredRemovals* removals = nullptr;
};

#endif  // MOLVEX_OUTBOUND_OUTBOUND_OPTIONS_H_
