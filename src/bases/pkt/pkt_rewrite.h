// Molvex: netmail tracker and router for FidoNet-technology networks.
// Finishing a packet after a scan: left alone when nothing in it was
// deleted, removed when everything was, else written anew without the
// deleted messages. The new packet replaces the old one in one rename, so
// a crash at any moment leaves one of the two, whole.
#ifndef MOLVEX_BASES_PKT_PKT_REWRITE_H_
#define MOLVEX_BASES_PKT_PKT_REWRITE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

/// Where one packed message lies in its packet, and whether it stays.
struct MessageSpan {
  uint64_t begin = 0;  // its type word
  uint64_t end = 0;    // just past its text's NUL
  bool keep = true;
};

/// What finishing a packet does to it.
enum class PacketFate : uint8_t {
  kLeave,    // no message deleted (or none read): unchanged
  kRemove,   // every message read was deleted and the end was reached
  kRewrite,  // written anew without the deleted messages
};

/// The step at which finishing a packet failed; each has its own log line
/// in the packet base.
enum class RewriteStep : uint8_t {
  kNone,
  kCreateTemp,    // no temporary file could be made beside the packet
  kReadHeader,
  kWriteHeader,
  kReadMessage,   // short, unreadable, or no longer a message (the file
                  // changed under the scan)
  kWriteMessage,
  kReadTail,
  kWriteTail,
  kSync,          // the new packet could not be made durable
  kRename,        // it could not replace the old one
  kRemove,        // the emptied packet could not be removed
};

struct RewriteError {
  RewriteStep step = RewriteStep::kNone;
  int err = 0;  // errno; EINVAL for spans that cannot be a packet's
};

/// `read` holds the messages read from a packet, in packet order;
/// `endReached` tells whether its closing word was read.
PacketFate FateOf(const std::vector<MessageSpan>& read, bool endReached);

/// Writes the packet at `path` anew, `packet` being that file open for
/// reading: its 58-byte header, the kept spans of `read` byte for byte,
/// then everything from the end of the last span to the end of the file
/// (messages not read, the closing word, whatever follows it). The copy
/// goes into a fresh temporary file in the packet's directory, is synced,
/// takes the old file's permissions and is renamed over the packet. On
/// failure the packet is unchanged, no temporary file is left, *error
/// says where, and the answer is false. With `closeEnd`, a closing word
/// follows when the copy does not end in two zero bytes. REQUIRES: the
/// spans lie after the header in ascending order without overlapping
/// (else EINVAL).
bool RewritePacket(platform::FileSystem& fs, const std::string& path,
                   platform::File& packet, const std::vector<MessageSpan>& read,
                   RewriteError* error, bool closeEnd = false);

/// Does what FateOf says: nothing, removing the file, or RewritePacket
/// (with `closeEnd`). *fate gets the decision; false, with *error, when
/// carrying it out failed (the packet then stays as it was).
bool FinishPacket(platform::FileSystem& fs, const std::string& path,
                  platform::File& packet, const std::vector<MessageSpan>& read,
                  bool endReached, PacketFate* fate, RewriteError* error,
                  bool closeEnd = false);

#endif  // MOLVEX_BASES_PKT_PKT_REWRITE_H_
