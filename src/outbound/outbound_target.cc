// Molvex: netmail tracker and router for FidoNet-technology networks.
// Order of work for a message: the busy flag; the packet found and checked
// (a message for an empty or damaged packet stays where it is, before any
// file changes); the attached files listed or copied; the packet written
// last, as the step that makes the message routed. Every file that holds
// mail is written so that a crash leaves it whole.
#include "outbound/outbound_target.h"

#include <cerrno>

#include "bases/deferred_removals.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_message.h"
#include "bases/pkt/pkt_password.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "outbound/attach_list.h"
#include "outbound/busy_flag.h"
#include "outbound/outbound_names.h"
#include "outbound/packet_append.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "process/attached_files.h"

namespace {

// The closing word is where this run left it.
bool EndsWithClosingWord(platform::File& f, int64_t size) {
  // The caller guarantees at least a header and closing word, so size - 2 is in range; `last`
  // starts non-zero so that a failed or short read can never look like the two zero bytes.
  char last[2] = {1, 1};
  size_t got = 0;
  return f.ReadAt(static_cast<uint64_t>(size) - 2, last, 2, &got) == 0 && got == 2 &&
         last[0] == 0 && last[1] == 0;
}

}  // namespace

// Release comes first, so a flag held for the previous link is dropped even when the new address
// is refused, and the target then has no link.
bool OutboundTarget::SetAddress(const FtnAddress& address) {
  Release();
  FtnAddress a = address;
  if (a.point & AF_UNDEF) a.point = 0;
  // Any part carrying AF_MASKBITS or AF_UNDEF is refused; the point was already turned to 0 above,
  // so only zone, net or node can fail here.
  if (((a.zone | a.net | a.node | a.point) & (AF_MASKBITS | AF_UNDEF)) != 0) return false;
  address_ = a;
  base_ = OutboundBase(a, opts());
  return true;
}

LockResult OutboundTarget::Lock() {
  CrashCheckpoint = 17110;
  if (!HasAddress()) return LockResult::kFailed;
  // The flag is already ours: creating it a second time would fail on its own existence.
  if (!bsyPath_.empty()) return LockResult::kHeld;
  if (opts().outbound.empty()) {
    // Names would be made from the root of the file system.
    TheLog.SetMsgLevel(100) << "Outbound directory not specified.\n";
    return LockResult::kFailed;
  }
  const std::string& base = base_;
  // Before our own flag is there: the first look at the directory takes
  // each link's flag in turn for what a killed run left in its packets.
  out_.SeeDirectoryOf(base);
  // Under IgnoreBSY bsyPath_ stays empty, so every call makes the directories again and answers
  // kHeld, and Unlock has no flag to remove.
  if (opts().ignoreBsy) {
    // No flag to make, but the link's directory must be there all the same.
    int err = platform::MakeDirectories(fs(), platform::DirectoryOf(base));
    if (err == 0) return LockResult::kHeld;
    TheLog.SetMsgLevel(100) << "Unable to create directory '"
                            << platform::DirectoryOf(base) << "', Errno: " << err << "\n";
    lastError_ = err;
    return LockResult::kFailed;
  }
  const std::string bsy = base + ".bsy";
  int err = 0;
  const LockResult r = TakeBusyFlag(fs(), bsy, &err);
  if (r == LockResult::kFailed) {
    TheLog.SetMsgLevel(100) << "Unable to create busy flag '" << bsy << "', Errno: " << err
                            << "\n";
    lastError_ = err;
  }
  // Only a flag we made is recorded; on kBusy the other program's flag is left alone by Unlock.
  if (r == LockResult::kHeld) bsyPath_ = bsy;
  return r;
}

bool OutboundTarget::FlagPresent() {
  // A flag this target holds itself does not count as another program's.
  if (!HasAddress() || opts().ignoreBsy || !bsyPath_.empty()) return false;
  const std::string bsy = base_ + ".bsy";
  return BusyFlagPresent(fs(), bsy, out_.MayHaveCapitalFlag(bsy));
}

void OutboundTarget::Unlock() {
  // The packet is closed before the flag goes, so no handle of ours is still open once another
  // program may take the link.
  file_.reset();
  if (!bsyPath_.empty()) {
    DropBusyFlag(fs(), bsyPath_);
    bsyPath_.clear();
  }
}

void OutboundTarget::Release() {
  Unlock();
  // base_ keeps the old link's path; it is replaced only by the next successful SetAddress.
  address_ = FtnAddress();
}

std::string OutboundTarget::LinkFile(const char* extension) const {
  return out_.Spelling(base_ + extension);
}

std::string OutboundTarget::Header() const {
  // Without our addresses or a password list the header gets a default address or an empty
  // password; the date is taken at each call.
  const FtnAddress ours = opts().own ? opts().own->OurAkaFor(address_) : FtnAddress();
  const std::string* password =
      opts().passwords ? opts().passwords->FindPassword(address_) : nullptr;
  std::string out;
  MakePacketHeader(ours, address_, password ? *password : std::string(), platform::Now())
      .EncodeTo(&out);
  return out;
}

OutboundResult OutboundTarget::FileError(const char* what, const std::string& path,
                                         int err) {
  // Every file error is logged, kept for lastError() and releases the flag, so callers can return
  // its result at once.
  TheLog.SetMsgLevel(100) << what << " '" << path << "', Errno: " << err << "\n";
  lastError_ = err;
  Unlock();
  return kOutboundFileError;
}

OutboundResult OutboundTarget::OpenPacket(Flavour flavour) {
  CrashCheckpoint = 17111;
  lastError_ = 0;
  // All state of an earlier packet is cleared first, so a refusal below leaves nothing that
  // WritePacket or StageMessages could mistake for an open packet.
  file_.reset();
  packetPath_.clear();
  newPacket_ = replaceEmpty_ = false;
  end_ = 0;
  knownHeader_.clear();
  if (!HasAddress()) return kOutboundFileError;
  flavour_ = flavour;
  switch (Lock()) {
    case LockResult::kBusy: return kOutboundBusy;
    case LockResult::kFailed: return kOutboundFileError;
    case LockResult::kHeld: break;
  }
  if (flavour == Flavour::kAttachPacket) {
    // An attach packet is never looked for: a fresh name is picked and it is always new;
    // uniqueness is checked again when it is created.
    packetPath_ = NewPacketName(opts().apktDir, fs());
    newPacket_ = true;
    return kOutboundNewPacket;
  }
  packetPath_ = LinkFile(PacketExtension(flavour));
  std::unique_ptr<platform::File> f;
  int err = fs().Open(packetPath_, platform::OpenMode::kReadWrite, &f);
  // Only a missing file means a new packet; any other open error is a file error.
  if (err == ENOENT) {
    newPacket_ = true;
    return kOutboundNewPacket;
  }
  if (err) return FileError("Unable to open packet", packetPath_, err);
  platform::FileStat st;
  if ((err = f->Stat(&st)) != 0) return FileError("Unable to read packet", packetPath_, err);
  if (st.size == 0) {
    if (opts().addToNullPkt) {
      newPacket_ = replaceEmpty_ = true;
      return kOutboundNewPacket;
    }
    Unlock();
    return kOutboundNullPacket;
  }
  // Between 1 byte and a bare header plus closing word the packet cannot be a sound one, and no
  // message is added.
  if (st.size < static_cast<int64_t>(pktfmt::kEmptyPacketSize)) {
    Unlock();
    return kOutboundBadPacket;
  }
  opened_ = st;
  // The outbound remembers packets this run wrote; when the file still matches that record and
  // ends in the closing word, the full scan is skipped and the known header reused.
  if (out_.LeftAsIs(packetPath_, st, &knownHeader_) && EndsWithClosingWord(*f, st.size)) {
    end_ = static_cast<uint64_t>(st.size);
    file_ = std::move(f);
    return kOutboundDone;
  }
  // The record did not hold, so the header must be read from the file later.
  knownHeader_.clear();
  uint64_t end = 0, trailing = 0;
  switch (CheckPacket(*f, &end, &trailing, &err)) {
    case PacketCheck::kIoError:
      return FileError("Unable to read packet", packetPath_, err);
    case PacketCheck::kDamaged:
      TheLog.SetMsgLevel(100) << "Packet '" << packetPath_
                              << "' is damaged; no message is added to it.\n";
      Unlock();
      return kOutboundBadPacket;
    case PacketCheck::kSound:
      break;
  }
  // Example: CheckPacket finds the closing word ending at 1000 in a 1013-byte file, so trailing is
  // 13 and the file is cut back to 1000 and synced before anything is appended.
  if (trailing) {
    // What an append cut short left behind the closing word: readers pass
    // over it, but the next message must follow the closing word.
    if ((err = f->Truncate(end)) != 0 || (err = f->Sync()) != 0)
      return FileError("Unable to write packet", packetPath_, err);
    TheLog.SetMsgLevel(101) << "Packet '" << packetPath_ << "': " << trailing
                            << " bytes after its end cut off.\n";
  }
  end_ = end;
  file_ = std::move(f);
  return kOutboundDone;
}

OutboundResult OutboundTarget::WritePacket(const std::string& message) {
  CrashCheckpoint = 17112;
  const std::string header = Header();
  platform::FileStat st;
  if (newPacket_) {
    // A new packet (or one replacing an empty file) is made whole; its size and header are
    // recorded for the fast path of the next OpenPacket.
    int err = MakePacket(packetPath_, header, message, replaceEmpty_, &st);
    if (err) return FileError("Unable to write packet", packetPath_, err);
    out_.NoteLeft(packetPath_, st, header);
    return kOutboundDone;
  }
  int err = AppendToPacket(*file_, end_, header, message, knownHeader_);
  if (err) {
    // After a failed append the file's state is unknown, so the record is dropped and the next
    // open scans it in full.
    out_.Forget(packetPath_);
    return FileError("Unable to write packet", packetPath_, err);
  }
  // Its size is what this append made it; another writer's change shows
  // in the next look as a different one.
  st = opened_;
  // Example: a closing word ending at 1000 and a 200-byte packed message give a recorded size of
  // 1200.
  st.size = static_cast<int64_t>(end_ + message.size());
  out_.NoteLeft(packetPath_, st, header);
  file_.reset();
  return kOutboundDone;
}

OutboundResult OutboundTarget::StageMessages(const std::string& messages,
                                             StagedPacket* staged) {
  CrashCheckpoint = 17118;
  *staged = StagedPacket();
  staged->path = packetPath_;
  staged->header = Header();
  // Fewer bytes than a closing word cannot hold a message, and messages[0] below needs at least
  // one byte.
  if (messages.size() < pktfmt::kEndSize) return FileError("Unable to write packet", packetPath_, EINVAL);
  staged->typeByte = messages[0];
  int err = 0;
  if (newPacket_) {
    std::unique_ptr<platform::File> f;
    std::string temp;
    err = fs().CreateTemp(platform::DirectoryOf(packetPath_), &f, &temp);
    if (err) return FileError("Unable to write packet", packetPath_, err);
    std::string bytes;
    bytes.reserve(staged->header.size() + messages.size() + pktfmt::kEndSize);
    // The two zero bytes are the closing word, making the temporary file a complete packet.
    bytes.append(staged->header).append(messages).append(2, '\0');
    err = f->Write(bytes.data(), bytes.size());
    const int closed = f->Close();
    // A failed close counts as a failed write when the write itself succeeded.
    if (!err) err = closed;
    if (err) {
      fs().Remove(temp);
      return FileError("Unable to write packet", packetPath_, err);
    }
    staged->temp = temp;
    staged->replace = replaceEmpty_;
    // The temporary file is only named in FinishStaged, under the flag again.
    Unlock();
    return kOutboundDone;
  }
  staged->oldHeader = knownHeader_;
  // Without a remembered header the first kHeaderSize bytes are read from the packet; a short read
  // counts as EIO.
  if (staged->oldHeader.empty()) {
    staged->oldHeader.assign(pktfmt::kHeaderSize, '\0');
    size_t got = 0;
    err = file_->ReadAt(0, staged->oldHeader.data(), staged->oldHeader.size(), &got);
    if (!err && got != staged->oldHeader.size()) err = EIO;
    if (err) return FileError("Unable to read packet", packetPath_, err);
  }
  // The messages go behind end_, where readers do not look, until FinishStaged turns the old
  // closing word.
  err = WriteBehindEnd(*file_, end_, messages);
  if (err) return FileError("Unable to write packet", packetPath_, err);
  staged->end = end_;
  staged->size = end_ + messages.size();
  // Device, inode and size let FinishStaged tell whether the packet is still the file that was
  // staged into.
  staged->dev = opened_.dev;
  staged->ino = opened_.ino;
  Unlock();
  return kOutboundDone;
}

OutboundResult OutboundTarget::FinishStaged(const StagedPacket& staged) {
  CrashCheckpoint = 17119;
  lastError_ = 0;
  // On every way out but kOutboundDone the temporary file is removed.
  auto dropTemp = [&] {
    if (!staged.temp.empty()) fs().Remove(staged.temp);
  };
  switch (Lock()) {
    case LockResult::kBusy:
      dropTemp();
      return kOutboundBusy;
    case LockResult::kFailed:
      dropTemp();
      Unlock();
      return kOutboundFileError;
    case LockResult::kHeld: break;
  }
  platform::FileStat st;
  if (!staged.temp.empty()) {
    int err = staged.replace ? fs().Rename(staged.temp, staged.path)
                             : fs().RenameNoReplace(staged.temp, staged.path);
    if (err) {
      dropTemp();
      if (err == EEXIST) {
        Unlock();
        return kOutboundBusy;
      }
      return FileError("Unable to write packet", staged.path, err);
    }
    // A failed stat only skips the record; the packet is already in place.
    if (fs().LinkStat(staged.path, &st) == 0) out_.NoteLeft(staged.path, st, staged.header);
    Unlock();
    return kOutboundDone;
  }
  std::unique_ptr<platform::File> f;
  int err = fs().Open(staged.path, platform::OpenMode::kReadWrite, &f, platform::Links::kRefuse);
  if (!err) err = f->Stat(&st);
  // A different device, inode or size means the packet is no longer the file staged into, so the
  // staged bytes are left behind its closing word.
  if (err == ENOENT ||
      (!err && (st.dev != staged.dev || st.ino != staged.ino ||
                st.size != static_cast<int64_t>(staged.size)))) {
    // Sent, replaced or added to by another program while its flag was
    // free: what was staged is no part of the packet.
    out_.Forget(staged.path);
    Unlock();
    return kOutboundBadPacket;
  }
  if (err) return FileError("Unable to write packet", staged.path, err);
  // The old closing word is turned and the header put in place; a failed close counts as a failed
  // write.
  err = TurnClosingWord(*f, staged.end, staged.header, staged.oldHeader, staged.typeByte);
  if (!err) err = f->Close();
  if (err) {
    out_.Forget(staged.path);
    return FileError("Unable to write packet", staged.path, err);
  }
  out_.NoteLeft(staged.path, st, staged.header);
  Unlock();
  return kOutboundDone;
}

int OutboundTarget::MakePacket(const std::string& path, const std::string& header,
                               const std::string& message, bool replace,
                               platform::FileStat* made) {
  // With the originals' removal deferred, the new names are made durable
  // together, once per directory, before the first original goes. An
  // attach packet is not made here: its name goes into an attach list at
  // once, and must not outlast a crash there without the packet.
  DeferredRemovals* later = opts().removals;
  NewPacketOptions how;
  how.replace = replace;
  // The directory is synced at once only when no DeferredRemovals is given; otherwise it is noted
  // and synced together with the others.
  how.syncDirectory = later == nullptr;
  int err = CreatePacket(fs(), path, header, message, how, made);
  if (err == 0 && later) later->NoteDirectory(platform::DirectoryOf(path));
  return err;
}

OutboundResult OutboundTarget::WriteNewPacket(const std::string& dir,
                                              const std::string& message,
                                              std::string* path) {
  CrashCheckpoint = 17113;
  const std::string header = Header();
  // Starting at EEXIST makes the loop run at least once; after 16 taken names the last EEXIST is
  // reported.
  int err = EEXIST;
  std::string p;
  // A fresh name may still be taken by another program in between.
  for (int tries = 0; tries < 16 && err == EEXIST; ++tries) {
    p = NewPacketName(dir, fs());
    // CreatePacket is called directly, not through MakePacket, so this directory sync is never
    // deferred.
    err = CreatePacket(fs(), p, header, message);
  }
  if (err) return FileError("Unable to write packet", p, err);
  *path = p;
  return kOutboundDone;
}

OutboundResult OutboundTarget::ListFiles(const Message& message, const AttachScope& scope,
                                         const std::string& extraLine,
                                         std::string* listPath, std::string* oldText,
                                         bool* existed) {
  CrashCheckpoint = 17114;
  *listPath = LinkFile(AttachListExtension(flavour_));
  bool opened = false;
  // The read is capped at kMaxAttachListSize; a list that does not exist yet is not an error.
  int err = platform::ReadFileInto(fs(), *listPath, oldText, &opened, kMaxAttachListSize);
  *existed = opened;
  if (err && !(err == ENOENT && !opened)) {
    TheLog.SetMsgLevel(100) << "Unable to read attach list '" << *listPath
                            << "', Errno: " << err << "\n";
    lastError_ = err;
    return kOutboundAttachError;
  }
  AttachList list;
  ParseAttachList(*oldText, &list);
  AddAttachedFiles(&list, message, scope, opts().workDir);
  if (!extraLine.empty()) AddAttachLine(&list, extraLine);
  // SaveAttachList sets lastError_ itself when it fails.
  return SaveAttachList(fs(), *listPath, &list, &lastError_) ? kOutboundDone
                                                              : kOutboundAttachError;
}

void OutboundTarget::PutBackList(const std::string& listPath, const std::string& oldText,
                                 bool existed) {
  // A list that existed gets its old text back atomically; one made by ListFiles is removed, and
  // an already missing file is not reported.
  int err = existed ? platform::WriteFileAtomic(fs(), listPath, oldText.data(),
                                                oldText.size())
                    : fs().Remove(listPath);
  if (err && err != ENOENT)
    TheLog.SetMsgLevel(100) << "Unable to put back attach list '" << listPath
                            << "', Errno: " << err << "\n";
}

OutboundResult OutboundTarget::CopyToFileBox(const Message& message,
                                             const AttachScope& scope, std::string* box) {
  CrashCheckpoint = 17115;
  *box = FileBoxPath(address_, flavour_, opts());
  // A failed copy below leaves lastError_ as it was, since CopyAttachedFiles returns only a bool.
  if (int err = platform::MakeDirectories(fs(), *box)) {
    TheLog.SetMsgLevel(100) << "Unable to create filebox '" << *box << "', Errno: " << err
                            << "\n";
    lastError_ = err;
    return kOutboundAttachError;
  }
  return CopyAttachedFiles(message, box->c_str(), scope) ? kOutboundDone
                                                         : kOutboundAttachError;
}

OutboundResult OutboundTarget::AddMessage(Message& message, Flavour flavour,
                                          const AttachScope& scope) {
  CrashCheckpoint = 17116;
  lastError_ = 0;
  if (!HasAddress()) return kOutboundFileError;
  flavour_ = flavour;
  const bool attached = message.Has(Message::kAtt);
  std::string packed;
  const MessageOptions plain;
  // The message is packed before any lock, so packing takes no time under the link's flag.
  AppendPackedMessage(message, opts().message ? *opts().message : plain, &packed);
  OutboundResult r;

  // With APktDir set a message with files never goes into the link's mail packet.
  if (attached && !opts().apktDir.empty()) {
    switch (Lock()) {
      case LockResult::kBusy: return kOutboundBusy;
      case LockResult::kFailed: return kOutboundFileError;
      case LockResult::kHeld: break;
    }
    std::string apkt;
    if (opts().useFileBoxes) {
      // The message travels in its own packet beside its files in the box,
      // which the mailer sends whole; a packet left in the attach-packet
      // directory would be named by nothing and never sent.
      std::string box;
      r = CopyToFileBox(message, scope, &box);
      // The packet is written only after every file was copied, so a failed copy leaves no message
      // in the box.
      if (r == kOutboundDone) r = WriteNewPacket(box, packed, &apkt);
      Release();
      return r;
    }
    r = WriteNewPacket(opts().apktDir, packed, &apkt);
    if (r != kOutboundDone) {
      Release();
      return r;
    }
    std::string listPath, oldText;
    bool existed = false;
    // The attach packet is listed by absolute path with a leading "^", behind the message's own
    // files.
    r = ListFiles(message, scope, "^" + AbsolutePath(apkt, opts().workDir), &listPath,
                  &oldText, &existed);
    // Unlisted, the packet would never be sent: the message is not routed.
    if (r != kOutboundDone) fs().Remove(apkt);
    Release();
    return r;
  }

  // Busy, null, bad and failed packets end here with nothing written and the link released.
  r = OpenPacket(flavour);
  if (r != kOutboundDone && r != kOutboundNewPacket) {
    Release();
    return r;
  }
  std::string listPath, oldText;
  bool existed = false, listed = false;
  // Files are dealt with before the packet is written, so a failure here leaves the message
  // unrouted; copies already made into a filebox are not removed.
  if (attached) {
    if (opts().useFileBoxes) {
      std::string box;
      r = CopyToFileBox(message, scope, &box);
    } else {
      r = ListFiles(message, scope, std::string(), &listPath, &oldText, &existed);
      listed = r == kOutboundDone;
    }
    if (r != kOutboundDone) {
      Release();
      return r;
    }
  }
  r = WritePacket(packed);
  // Only a list this call changed is put back; when the packet cannot be written the files stay
  // unlisted.
  if (r != kOutboundDone && listed) PutBackList(listPath, oldText, existed);
  Release();
  return r;
}

OutboundResult OutboundTarget::Poll(Flavour flavour) {
  CrashCheckpoint = 17117;
  lastError_ = 0;
  if (!HasAddress()) return kOutboundFileError;
  flavour_ = flavour;
  // The spelling is chosen before the lock, from what the outbound has seen of the directory.
  const std::string path = LinkFile(AttachListExtension(flavour));
  switch (Lock()) {
    case LockResult::kBusy: return kOutboundBusy;
    case LockResult::kFailed: return kOutboundFileError;
    case LockResult::kHeld: break;
  }
  std::unique_ptr<platform::File> f;
  // Opening for append creates a missing list and leaves the lines of an existing one.
  int err = fs().Open(path, platform::OpenMode::kAppend, &f);
  if (err) {
    lastError_ = err;
    Unlock();
    TheLog.SetMsgLevel(105) << "PKT.Poll: Unbale to create/open '" << path
                            << "', Errno: " << err << "\n";
    return kOutboundFileError;
  }
  // Nothing is written: the file's existence alone is the poll.
  f.reset();
  Unlock();
  return kOutboundDone;
}
