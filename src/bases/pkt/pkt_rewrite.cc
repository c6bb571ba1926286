// Molvex: netmail tracker and router for FidoNet-technology networks.
// The old packet is never deleted before its replacement is complete: the
// copy is renamed over it, which POSIX makes atomic, and a temporary file
// with a fresh name cannot collide with one a crash left behind.
#include "bases/pkt/pkt_rewrite.h"

#include <cerrno>
#include <memory>

#include "bases/pkt/pkt_format.h"
#include "core/checkpoint.h"
#include "core/coding.h"
#include "platform/file_ops.h"

namespace {

constexpr size_t kCopyBlock = 64u << 10;

bool Fail(RewriteError* error, RewriteStep step, int err) {
  error->step = step;
  error->err = err;
  return false;
}

bool Fits(const std::vector<MessageSpan>& read) {
  uint64_t last = pktfmt::kHeaderSize;
  for (const MessageSpan& s : read) {
    if (s.begin < last || s.end <= s.begin) return false;
    last = s.end;
  }
  return true;
}

// Copies bytes [from, to) of the packet into the new file; `to` 0 means
// up to the end of the file. Short reads of a bounded range mean the
// packet shrank under the scan.
class Copier {
 public:
  Copier(platform::File& in, platform::File& out)
      : in_(in), out_(out), buf_(new uint8_t[kCopyBlock]) {}

  bool Range(uint64_t from, uint64_t to, RewriteStep readStep,
             RewriteStep writeStep, RewriteError* error) {
    bool toEnd = to == 0;
    while (toEnd || from < to) {
      size_t want = kCopyBlock;
      if (!toEnd && to - from < want) want = static_cast<size_t>(to - from);
      size_t got = 0;
      int err = in_.ReadAt(from, buf_.get(), want, &got);
      if (err) return Fail(error, readStep, err);
      if (got == 0) {
        if (toEnd) return true;
        return Fail(error, readStep, 0);
      }
      if ((err = out_.Write(buf_.get(), got)) != 0)
        return Fail(error, writeStep, err);
      from += got;
    }
    return true;
  }

  /// Whether a packed message still begins at `at`.
  bool IsMessage(uint64_t at) {
    uint8_t w[2];
    size_t got = 0;
    return in_.ReadAt(at, w, 2, &got) == 0 && got == 2 &&
           DecodeFixed16(w) == pktfmt::kMessageType;
  }

 private:
  platform::File& in_;
  platform::File& out_;
  std::unique_ptr<uint8_t[]> buf_;
};

bool CopyInto(platform::File& packet, platform::File& out,
              const std::vector<MessageSpan>& read, RewriteError* error) {
  Copier copy(packet, out);
  if (!copy.Range(0, pktfmt::kHeaderSize, RewriteStep::kReadHeader,
                  RewriteStep::kWriteHeader, error))
    return false;
  CrashCheckpoint = 621;
  // Neighbouring kept messages go out as one range.
  size_t i = 0;
  while (i < read.size()) {
    if (!read[i].keep) {
      ++i;
      continue;
    }
    if (!copy.IsMessage(read[i].begin))
      return Fail(error, RewriteStep::kReadMessage, 0);
    uint64_t from = read[i].begin, to = read[i].end;
    while (++i < read.size() && read[i].keep && read[i].begin == to) {
      if (!copy.IsMessage(read[i].begin))
        return Fail(error, RewriteStep::kReadMessage, 0);
      to = read[i].end;
    }
    if (!copy.Range(from, to, RewriteStep::kReadMessage,
                    RewriteStep::kWriteMessage, error))
      return false;
  }
  CrashCheckpoint = 622;
  uint64_t tail = read.empty() ? pktfmt::kHeaderSize : read.back().end;
  return copy.Range(tail, 0, RewriteStep::kReadTail, RewriteStep::kWriteTail,
                    error);
}

// Adds a closing word unless the new packet ends in two zero bytes.
bool CloseEnd(platform::File& out, RewriteError* error) {
  platform::FileStat st;
  int err = out.Stat(&st);
  if (err) return Fail(error, RewriteStep::kWriteTail, err);
  uint8_t last[2] = {1, 1};
  size_t got = 0;
  if (st.size >= 2 && (err = out.ReadAt(static_cast<uint64_t>(st.size) - 2, last, 2, &got)) != 0)
    return Fail(error, RewriteStep::kWriteTail, err);
  if (got == 2 && last[0] == 0 && last[1] == 0) return true;
  const uint8_t end[pktfmt::kEndSize] = {0, 0};
  if ((err = out.Write(end, sizeof end)) != 0) return Fail(error, RewriteStep::kWriteTail, err);
  return true;
}

}  // namespace

PacketFate FateOf(const std::vector<MessageSpan>& read, bool endReached) {
  size_t deleted = 0;
  for (const MessageSpan& s : read)
    if (!s.keep) ++deleted;
  if (deleted == 0) return PacketFate::kLeave;
  if (deleted == read.size() && endReached) return PacketFate::kRemove;
  return PacketFate::kRewrite;
}

bool RewritePacket(platform::FileSystem& fs, const std::string& path,
                   platform::File& packet, const std::vector<MessageSpan>& read,
                   RewriteError* error, bool closeEnd) {
  CrashCheckpoint = 620;
  *error = RewriteError();
  if (!Fits(read)) return Fail(error, RewriteStep::kReadMessage, EINVAL);
  const std::string dir = platform::DirectoryOf(path);
  std::unique_ptr<platform::File> out;
  std::string tmp;
  int err = fs.CreateTemp(dir, &out, &tmp);
  if (err) return Fail(error, RewriteStep::kCreateTemp, err);
  platform::FileStat st;
  if (packet.Stat(&st) == 0) out->SetMode(st.mode & 07777);

  bool ok = CopyInto(packet, *out, read, error);
  if (ok && closeEnd) ok = CloseEnd(*out, error);
  CrashCheckpoint = 623;
  if (ok && (err = out->Sync()) != 0) ok = Fail(error, RewriteStep::kSync, err);
  int closed = out->Close();
  if (ok && closed) ok = Fail(error, RewriteStep::kSync, closed);
  if (ok && (err = fs.Rename(tmp, path)) != 0)
    ok = Fail(error, RewriteStep::kRename, err);
  if (!ok) {
    fs.Remove(tmp);
    return false;
  }
  // The rename is made durable too; the new packet is in place either
  // way, so a failure here changes nothing the caller could act on.
  fs.SyncDirectory(dir);
  return true;
}

bool FinishPacket(platform::FileSystem& fs, const std::string& path,
                  platform::File& packet, const std::vector<MessageSpan>& read,
                  bool endReached, PacketFate* fate, RewriteError* error,
                  bool closeEnd) {
  *error = RewriteError();
  *fate = FateOf(read, endReached);
  switch (*fate) {
    case PacketFate::kLeave:
      return true;
    case PacketFate::kRemove: {
      int err = fs.Remove(path);
      if (err) return Fail(error, RewriteStep::kRemove, err);
      fs.SyncDirectory(platform::DirectoryOf(path));
      return true;
    }
    case PacketFate::kRewrite:
      return RewritePacket(fs, path, packet, read, error, closeEnd);
  }
  return true;
}
