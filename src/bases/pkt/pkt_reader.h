// Molvex: netmail tracker and router for FidoNet-technology networks.
// PacketReader: reads a packet file front to back through a buffer, the
// header first, then one packed message at a time, as views into the
// buffer or into a raw record, and says exactly where and why it stopped,
// so that a damaged packet yields every message before the damage and a
// precise report.
#ifndef MOLVEX_BASES_PKT_PKT_READER_H_
#define MOLVEX_BASES_PKT_PKT_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "bases/pkt/pkt_format.h"
#include "platform/file_system.h"

/// The part of a packet a reader was reading when it stopped.
enum class PktPart : uint8_t {
  kHeader,
  kType,      // the type word in front of a message or at the end
  kFixed,     // the words and the date text after the type word
  kToName,
  kFromName,
  kSubject,
  kText,
};

/// Why a reader stopped.
enum class PktStop : uint8_t {
  kNone,       // not stopped
  kEnd,        // the closing zero word: every message has been read
  kEndOfFile,  // the file ends inside the part (for kType: no closing word)
  kWrongType,  // a type word that is neither 2 nor 0
  kNoNul,      // a name or the subject fills its field without a NUL
  kTooLarge,   // the text runs on past kMaxTextSize bytes without a NUL
  kIoError,    // the file system failed; ioError() holds the errno
};

/// Reads from a platform::File that outlives it, by offset, never moving
/// the file's own position. Any bytes are safe: every read is bounded and
/// every loop consumes input, so reading takes time linear in the size of
/// the file and memory bounded by the largest message. Once stopped, a
/// reader stays stopped.
class PacketReader {
 public:
  /// A text longer than this is damage, not mail: the bound that keeps a
  /// hostile packet from taking all memory. As for stored messages.
  static constexpr size_t kMaxTextSize = 16u << 20;
  /// How much is read at a time, and the buffer's size until a message
  /// needs more. Large enough that most packets are one read (each read
  /// is a system call, and each block end moves the message being read),
  /// small enough that the block stays in the cache while its NULs are
  /// searched for.
  static constexpr size_t kBlockSize = 256u << 10;

  explicit PacketReader(platform::File& file);
  /// Goes on reading a packet whose header was read before, at `offset`,
  /// where a type word lies: the first call is NextMessage.
  PacketReader(platform::File& file, uint64_t offset);
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;

  /// Reads the 58-byte header. False when the file is shorter (kEndOfFile)
  /// or cannot be read (kIoError), and when the header was read before.
  bool ReadHeader(PacketHeader* header);
  /// Reads the next type word (the header first, when ReadHeader has not
  /// been called; the message announced before, when ReadMessage was not
  /// called for it). True when it is 2: a packed message follows, for
  /// ReadMessage. False when it is the closing word (kEnd) or when the
  /// packet is damaged here.
  bool NextMessage();
  /// Reads the packed message whose type word NextMessage has just read:
  /// its strings view the reader's buffer, valid until the next call that
  /// reads (ReadHeader, NextMessage, ReadMessage, Read), and each is
  /// followed there by its NUL, so that its data() is a C string. False
  /// when it is damaged: stop() and part() say why and where, and the
  /// fields read before the damage are in *msg. False without a stop when
  /// no message was announced.
  bool ReadMessage(PackedView* msg);
  /// The same into *msg's own strings (whose buffers are reused).
  bool ReadMessage(PackedMessage* msg);
  /// NextMessage, then ReadMessage.
  bool Read(PackedView* msg);
  bool Read(PackedMessage* msg);

  PktStop stop() const { return stop_; }
  /// Meaningful once stopped.
  PktPart part() const { return part_; }
  int ioError() const { return ioError_; }
  /// Bytes consumed so far. After a stop, the offset just past the last
  /// byte read (past the wrong type word for kWrongType).
  uint64_t offset() const { return base_ + pos_; }
  /// Where the last message read begins (its type word) and ends (after
  /// its text's NUL); valid after ReadMessage answered true.
  uint64_t messageBegin() const { return begin_; }
  uint64_t messageEnd() const { return end_; }
  /// After kEnd: how many bytes follow the closing word (0 for a clean
  /// packet, and when the file's size cannot be learnt).
  uint64_t trailingBytes() const { return trailing_; }
  /// Whether the buffer holds the end of the file, which is `size` bytes
  /// long: the last read came short there. Then the file's last two bytes
  /// go to last[0] and last[1], read without another call.
  bool HoldsEnd(uint64_t size, uint8_t last[2]) const;
  /// The last type word read (what a kWrongType stop found).
  uint16_t type() const { return type_; }
  /// The buffer's size: one block, or at most four times the largest
  /// message read.
  size_t bufferSize() const { return cap_; }

 private:
  /// Reads the next block into the buffer once the buffer is used up;
  /// false at the end of the file or on an error (ioError_ then).
  bool Fill();
  /// Copies n bytes; false when the file ends first or fails.
  bool Take(uint8_t* dst, size_t n);
  /// Reads more of the file after the bytes held, keeping those of the
  /// message being read (from rec_ on): they move to the front of the
  /// buffer, which grows when they fill most of it. False at the end of
  /// the file or on an error (ioError_ then).
  bool More();
  /// Looks for a NUL among the `cap` bytes of the message from `at` on,
  /// reading more as needed: 1 with *nul its offset in the message, 0 when
  /// the cap bytes hold none, -1 when the file ended (or failed) first.
  int FindNul(size_t at, size_t cap, size_t* nul) {
    // Most fields lie whole in the buffer: one memchr, no call.
    const size_t start = rec_ + at;
    const size_t look = len_ - start < cap ? len_ - start : cap;
    if (const void* found = memchr(buf_.get() + start, 0, look)) {
      *nul = at + static_cast<size_t>(static_cast<const uint8_t*>(found) - (buf_.get() + start));
      return 1;
    }
    return look == cap ? 0 : FindNulOnward(at, cap, look, nul);
  }
  /// FindNul once the first `seen` bytes held no NUL and the buffer
  /// ended: reads on.
  int FindNulOnward(size_t at, size_t cap, size_t seen, size_t* nul);
  bool Stop(PktStop why, PktPart part);
  /// kEndOfFile or kIoError, whichever ended the input.
  bool StopAtEnd(PktPart part);

  platform::File& file_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t cap_ = 0;
  size_t pos_ = 0;
  size_t len_ = 0;
  /// File offset of buf_[0].
  uint64_t base_ = 0;
  /// Where in buf_ the message being read begins (after its type word).
  size_t rec_ = 0;
  int ioError_ = 0;
  /// The last read came short: the file ended at base_ + len_.
  bool atEnd_ = false;
  PktStop stop_ = PktStop::kNone;
  PktPart part_ = PktPart::kHeader;
  bool headerRead_ = false;
  bool inMessage_ = false;
  uint64_t begin_ = 0;
  uint64_t end_ = 0;
  uint64_t trailing_ = 0;
  uint16_t type_ = 0;
};

#endif  // MOLVEX_BASES_PKT_PKT_READER_H_
