// Molvex: netmail tracker and router for FidoNet-technology networks.
// Writing a message into a mail packet of the outbound so that the packet
// is whole at every moment: a new packet appears complete under its name or
// not at all, and a message is added to an existing one so that a failure
// or a crash at any byte leaves every message queued before it readable.
#ifndef MOLVEX_OUTBOUND_PACKET_APPEND_H_
#define MOLVEX_OUTBOUND_PACKET_APPEND_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

/// What an existing packet is, as far as adding to it goes.
enum class PacketCheck {
  /// Header, messages and the closing word, perhaps with bytes after it.
  kSound,
  /// It ends, or breaks off, before its closing word, or its header is not
  /// one of type 2: a message added to it would be lost with it.
  kDamaged,
  /// It could not be read.
  kIoError,
};

/// Reads the packet through: *end becomes the offset just past its closing
/// word, *trailing the number of bytes after that (what an append cut
/// short by a crash leaves). *err holds the errno for kIoError.
PacketCheck CheckPacket(platform::File& file, uint64_t* end, uint64_t* trailing,
                        int* err);

/// How CreatePacket goes about the new name.
struct NewPacketOptions {
  /// Over an existing file; else EEXIST when the name is taken.
  bool replace = false;
  /// The directory is synced once the name is there. Off only for a caller
  /// that syncs it itself before any original of the message goes.
  bool syncDirectory = true;
};

/// Writes `header`, `message` (a packed message, its type word first) and
/// the closing word as a new packet named `path`, which appears with its
/// whole content or not at all (platform::CreateWholeFile; a replacement
/// goes through a temporary file renamed over the old one), and the
/// directory synced. 0 or errno; nothing is left behind on failure. *made,
/// when given, describes the file written.
int CreatePacket(platform::FileSystem& fs, const std::string& path,
                 std::string_view header, std::string_view message,
                 NewPacketOptions how = {}, platform::FileStat* made = nullptr);

/// Adds `message` (type word first) to the packet open in `file`, whose
/// closing word ends at `end`, and puts `header` in place of its header.
/// The message's bytes after its type word go behind the closing word and
/// are synced first; only then do the header (one write inside the first
/// sector) and the old closing word change — into the new message's type
/// word, which differs from it in one byte — and the file is synced again. So
/// a crash leaves the old packet (perhaps with bytes after its end, which
/// readers pass over) or the new one. On failure the file is cut back to
/// `end` with its old header and closing word. `knownHeader`, when the caller
/// knows the header the file holds, spares reading it; a header equal to
/// it is not written again. 0 or errno.
int AppendToPacket(platform::File& file, uint64_t end, std::string_view header,
                   std::string_view message, std::string_view knownHeader = {});

/// AppendToPacket in steps, for many messages and many packets with one
/// sync for all of them in between. First: `messages` (packed messages one
/// after another, type words first) go behind the closing word that ends
/// at `end`, with a new closing word, unsynced; readers still stop at the
/// old one. On failure the file is cut back to `end`. 0 or errno.
int WriteBehindEnd(platform::File& file, uint64_t end, std::string_view messages);
/// Then, once those bytes are synced: `header` in place of `oldHeader`
/// (not written when equal) and the old closing word turned into the
/// first message's type word, whose first byte is `typeByte`; unsynced. On
/// failure the packet is cut back to `end` with its old header and
/// closing word. 0 or errno.
int TurnClosingWord(platform::File& file, uint64_t end, std::string_view header,
                    std::string_view oldHeader, char typeByte);

#endif  // MOLVEX_OUTBOUND_PACKET_APPEND_H_
