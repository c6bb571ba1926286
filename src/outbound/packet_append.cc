// Molvex: netmail tracker and router for FidoNet-technology networks.
// The usual way to add to a packet writes the new message over the closing
// word in place; a write that stops half-way then leaves a packet that ends
// inside a message, and a tosser drops every message queued in it. Here the
// closing word is the last thing to change.
#include "outbound/packet_append.h"

#include <cerrno>

#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "core/checkpoint.h"
#include "platform/file_ops.h"
#include "platform/whole_file.h"

namespace {

constexpr char kEnd[2] = {0, 0};

// Puts the old header and closing word back and cuts the file to its old
// length. Writes over existing bytes need no space, so they succeed on a
// full disk; the result is that of the cut.
int CutBack(platform::File& file, uint64_t end, const std::string& oldHeader) {
  file.WriteAt(end - pktfmt::kEndSize, kEnd, 1);
  if (!oldHeader.empty()) file.WriteAt(0, oldHeader.data(), oldHeader.size());
  int err = file.Truncate(end);
  file.Sync();
  return err;
}

}  // namespace

PacketCheck CheckPacket(platform::File& file, uint64_t* end, uint64_t* trailing,
                        int* err) {
  CrashCheckpoint = 17100;
  *end = 0;
  *trailing = 0;
  *err = 0;
  PacketReader reader(file);
  PacketHeader header;
  if (!reader.ReadHeader(&header)) {
    if (reader.stop() == PktStop::kIoError) {
      *err = reader.ioError();
      return PacketCheck::kIoError;
    }
    return PacketCheck::kDamaged;
  }
  if (header.version != pktfmt::kPacketVersion) return PacketCheck::kDamaged;
  PackedMessage msg;
  while (reader.Read(&msg)) {
  }
  switch (reader.stop()) {
    case PktStop::kEnd:
      *end = reader.offset();
      *trailing = reader.trailingBytes();
      return PacketCheck::kSound;
    case PktStop::kIoError:
      *err = reader.ioError();
      return PacketCheck::kIoError;
    default:
      return PacketCheck::kDamaged;
  }
}

int CreatePacket(platform::FileSystem& fs, const std::string& path,
                 std::string_view header, std::string_view message, NewPacketOptions how,
                 platform::FileStat* made) {
  CrashCheckpoint = 17101;
  std::string bytes;
  bytes.reserve(header.size() + message.size() + pktfmt::kEndSize);
  bytes.append(header);
  bytes.append(message);
  bytes.append(kEnd, sizeof kEnd);
  const std::string dir = platform::DirectoryOf(path);
  int err = 0;
  if (how.replace)
    err = platform::WriteViaTemporary(fs, path, bytes, true, made);
  else
    err = platform::CreateWholeFile(fs, path, bytes, made);
  if (err || !how.syncDirectory) return err;
  // The name must last as the content does before the message's original
  // may go.
  return fs.SyncDirectory(dir);
}

int AppendToPacket(platform::File& file, uint64_t end, std::string_view header,
                   std::string_view message, std::string_view knownHeader) {
  CrashCheckpoint = 17102;
  if (end < pktfmt::kEmptyPacketSize || message.size() < pktfmt::kEndSize ||
      message[1] != 0 || header.size() != pktfmt::kHeaderSize ||
      (!knownHeader.empty() && knownHeader.size() != pktfmt::kHeaderSize))
    return EINVAL;
  std::string oldHeader(knownHeader);
  if (oldHeader.empty()) {
    oldHeader.assign(pktfmt::kHeaderSize, '\0');
    size_t got = 0;
    if (int err = file.ReadAt(0, oldHeader.data(), oldHeader.size(), &got)) return err;
    if (got != oldHeader.size()) return EIO;
  }

  // Behind the closing word: the message without its type word, and a new
  // closing word. Readers stop at the old one until it changes.
  std::string tail;
  tail.reserve(message.size() + pktfmt::kEndSize);
  tail.append(message.substr(pktfmt::kEndSize));
  tail.append(kEnd, sizeof kEnd);
  int err = file.WriteAt(end, tail.data(), tail.size());
  if (!err) err = file.Sync();
  if (err) {
    CutBack(file, end, std::string());
    return err;
  }
  // The new type word is 02 00 where the closing word is 00 00: one byte
  // changes, so the switch is a single byte, never half done.
  // Messages routed within the same second to a link share their header.
  if (header != oldHeader) err = file.WriteAt(0, header.data(), header.size());
  if (!err) err = file.WriteAt(end - pktfmt::kEndSize, message.data(), 1);
  if (!err) err = file.Sync();
  if (err) CutBack(file, end, oldHeader);
  return err;
}

int WriteBehindEnd(platform::File& file, uint64_t end, std::string_view messages) {
  CrashCheckpoint = 17103;
  if (end < pktfmt::kEmptyPacketSize || messages.size() < pktfmt::kEndSize ||
      messages[1] != 0)
    return EINVAL;
  std::string tail;
  tail.reserve(messages.size());
  tail.append(messages.substr(pktfmt::kEndSize));
  tail.append(kEnd, sizeof kEnd);
  int err = file.WriteAt(end, tail.data(), tail.size());
  if (err) file.Truncate(end);
  return err;
}

int TurnClosingWord(platform::File& file, uint64_t end, std::string_view header,
                    std::string_view oldHeader, char typeByte) {
  CrashCheckpoint = 17104;
  if (end < pktfmt::kEmptyPacketSize || header.size() != pktfmt::kHeaderSize ||
      oldHeader.size() != pktfmt::kHeaderSize)
    return EINVAL;
  int err = 0;
  if (header != oldHeader) err = file.WriteAt(0, header.data(), header.size());
  if (!err) err = file.WriteAt(end - pktfmt::kEndSize, &typeByte, 1);
  if (err) CutBack(file, end, std::string(oldHeader));
  return err;
}
