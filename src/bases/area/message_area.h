// Molvex: netmail tracker and router for FidoNet-technology networks.
// MessageArea: the operations a Squish or JAM area offers the base that
// scans and fills it. Messages are numbered 1..HighestNumber() in stored
// order; deleting one moves every later message down by one number.
#ifndef MOLVEX_BASES_AREA_MESSAGE_AREA_H_
#define MOLVEX_BASES_AREA_MESSAGE_AREA_H_

#include <cstdint>
#include <memory>
#include <string>

#include "bases/area/area_header.h"
#include "bases/area/area_status.h"
#include "platform/file_system.h"

enum class AreaKind : uint8_t { kSquish, kJam };

struct AreaOptions {
  /// Create the area when its files do not exist yet.
  bool create = false;
  /// When the area is created: its creation date (JAM keeps one); no date
  /// means the clock's.
  WallClock created;
};

/// An open area. Reading takes no lock; every change takes the area's
/// lock, rereads what it depends on, and answers kLocked at once when
/// another process holds the lock. A change to a message by number (Write
/// with a number, Kill) is refused with kChanged unless the area is as it
/// was when that number was last read with Locate, Read or ReadHeader.
class MessageArea {
 public:
  virtual ~MessageArea() = default;

  virtual AreaKind kind() const = 0;
  virtual const std::string& path() const = 0;
  /// The number of the last message, read afresh; 0 when the area is
  /// empty or cannot be read.
  virtual uint32_t HighestNumber() = 0;
  /// Ok when `number` holds a message; kNoEntry when none. Locate and
  /// ReadHeader serve a walk: they may answer from bytes an earlier call
  /// read, while the area's header read the same when they were read
  /// (another program's change is seen at the next large read), and turn
  /// to the files afresh for anything but a sound message. Read always
  /// reads afresh.
  virtual AreaStatus Locate(uint32_t number) = 0;
  virtual AreaStatus Read(uint32_t number, AreaMessage* out) = 0;
  /// What Read gives in out->header, without reading the control lines
  /// and the text; it answers as Read would, checking where the text lies
  /// and how long it is, but not its bytes.
  virtual AreaStatus ReadHeader(uint32_t number, AreaHeader* out) = 0;
  /// The highest number as the last look at the area's header (by any
  /// call) found it, without reading; 0 when that look failed.
  virtual uint32_t KnownHighest() const = 0;
  /// Stores the message as a new last message (`number` 0) or in place of
  /// message `number`; *written, when given, gets its number.
  virtual AreaStatus Write(uint32_t number, const AreaMessage& msg,
                           uint32_t* written = nullptr) = 0;
  virtual AreaStatus Kill(uint32_t number) = 0;
  /// Ok when no other process holds the area's lock at this moment;
  /// kLocked when one does (it is changing the area). Takes nothing, so
  /// nothing waits and no other program finds the lock taken.
  virtual AreaStatus CheckLock() = 0;
  /// Checks the area's structure as far as it can without reading every
  /// message: counts, index and the chains, each walk bounded.
  virtual AreaStatus Validate() = 0;
  /// Closes the files; later calls answer kBadHandle.
  virtual AreaStatus Close() = 0;
};

#endif  // MOLVEX_BASES_AREA_MESSAGE_AREA_H_
