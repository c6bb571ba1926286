// Molvex: netmail tracker and router for FidoNet-technology networks.
// Order of work for a packet, so that a message is in the outbound or in
// the target at every moment: its messages are stored and made durable in
// the target; then the attach list loses their files' lines (through a
// temporary file); then the packet goes, or is written anew without the
// stored messages when it could not be read to its end. A crash between
// two steps leaves a message twice (stored and still packed), never
// nowhere; a list that cannot be written holds nothing back, and one
// already written is put back when the packet cannot be changed.
#include "outbound/unpack.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bases/deferred_removals.h"
#include "bases/msg_base.h"
#include "bases/pkt/pkt_message.h"
#include "bases/pkt/pkt_reader.h"
#include "bases/pkt/pkt_transit.h"
#include "core/checkpoint.h"
#include "core/file_utils.h"
#include "core/log.h"
#include "core/oem.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "message/via.h"
#include "outbound/busy_flag.h"
#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/files.h"
#include "process/write_failure.h"

namespace {

std::string WithTrailingSlash(const std::string& dir) {
  return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

// The last component of a path, a trailing "/" ignored.
std::string LastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The text after the last "." of the last component; empty when none.
std::string ExtensionOf(const std::string& path) {
  const std::string name = LastComponent(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool AllHex(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

// "*.?xy" without regard to case: a flavour letter, then `type`.
bool IsBundleName(const std::string& name, const char* type) {
  const size_t n = name.size();
  return n >= 4 && name[n - 4] == '.' && AsciiLower(name[n - 2]) == type[0] &&
         AsciiLower(name[n - 1]) == type[1];
}

bool IsPointDirName(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".pnt") == 0;
}

std::vector<std::string> SortedNames(platform::FileSystem& fs, const std::string& dir,
                                     int* err) {
  std::vector<std::string> names;
  *err = platform::ListDirectory(fs, dir.empty() ? "." : dir, &names);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsDirectory(platform::FileSystem& fs, const std::string& path) {
  platform::FileStat st;
  return fs.Stat(path, &st) == 0 && st.is_dir;
}

bool IsRegularFile(platform::FileSystem& fs, const std::string& path) {
  platform::FileStat st;
  return fs.Stat(path, &st) == 0 && st.is_regular;
}

// The name an attach-list line stands for: without one leading "^" or "#".
std::string LineName(const std::string& line) {
  if (!line.empty() && (line[0] == '^' || line[0] == '#')) return line.substr(1);
  return line;
}

bool IsListed(const AttachList& list, const std::string& path) {
  for (const std::string& line : list.lines())
    if (!line.empty() && line[0] != '~' && LineName(line) == path) return true;
  return false;
}

// The first line not done that names a file called `name`, in whatever
// directory; empty when none does.
std::string ListedByName(const AttachList& list, const std::string& name) {
  for (const std::string& line : list.lines()) {
    if (line.empty() || line[0] == '~') continue;
    const std::string path = LineName(line);
    if (path.size() > name.size() && path[path.size() - name.size() - 1] == '/' &&
        path.compare(path.size() - name.size(), name.size(), name) == 0)
      return path;
  }
  return std::string();
}

}  // namespace

Unpacker::Unpacker(Outbound& outbound, MsgBase& target, RunContext& ctx,
                   const AttachScope& scope)
    : out_(outbound), target_(target), ctx_(ctx), scope_(scope) {
  const OutboundOptions& o = out_.options();
  if (!o.apktDir.empty()) apktDir_ = StripSlash(AbsolutePath(o.apktDir, o.workDir).c_str());
}

bool Unpacker::DoRepack() {
  CrashCheckpoint = 17300;
  const std::string& outbound = out_.options().outbound;
  TheLog.SetMsgLevel(105) << "--==( DoRepack )==--\n";
  TheLog.SetMsgLevel(105) << "DoRepack started. Outbound directory: '" << outbound << "'.\n";
  target_.Rewind();
  const std::string outDir = StripSlash(outbound.c_str());
  platform::FileStat st;
  const int rc = fs().Stat(outDir, &st);
  if (rc == 0 && st.is_dir) {
    DoRepackDir(WithTrailingSlash(outDir), true);
  } else {
    TheLog.SetMsgLevel(105) << "DoRepack: Outbound is not a directory???\n";
    TheLog.SetMsgLevel(105) << "          rc == " << rc << "\n";
    TheLog.SetMsgLevel(105) << "          statb.st_mode == " << st.mode << "\n";
  }

  // Zone directories lie beside the outbound: "out.003" for "out". An
  // outbound given without a directory part has them in the working
  // directory.
  CrashCheckpoint = 17301;
  const std::string parent = platform::DirectoryOf(outDir);
  const std::string prefix = LastComponent(outDir) + ".";
  int err = 0;
  const std::vector<std::string> names = SortedNames(fs(), parent, &err);
  if (err) {
    TheLog.SetMsgLevel(105) << "DoRepack: Unable to open '" << parent << "', exit.\n";
  } else {
    for (const std::string& name : names) {
      if (name.size() <= prefix.size() ||
          strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
        continue;
      const std::string path = WithTrailingSlash(parent) + name;
      if (IsDirectory(fs(), path)) DoRepackDir(path + "/");
    }
  }
  TheLog.SetMsgLevel(105) << "--==( End DoRepack )==--\n";
  TheLog.SetMsgLevel(102) << "Outbound unpacked: " << messages_ << " messages.\n";
  return true;
}

void Unpacker::DoRepackDir(const std::string& dir, bool configured) {
  CrashCheckpoint = 17302;
  TheLog.SetMsgLevel(105) << "DoRepackDir: " << dir << "\n";
  if (dir.empty()) return;
  const std::string ext = ExtensionOf(dir);
  const bool pointDir = !configured && strcasecmp(ext.c_str(), "pnt") == 0;
  if (!configured && !ext.empty() && !pointDir && !AllHex(ext)) return;

  int err = 0;
  std::vector<std::string> names = SortedNames(fs(), dir, &err);
  if (err) {
    TheLog.SetMsgLevel(100) << "Unable to open directory '" << dir << "', Errno: " << err
                            << "\n";
    return;
  }
  // Half-written lists or packets of a run that was killed: no writer
  // holds them, and the mailer must never take one for mail.
  platform::RemoveLeftoverTemps(fs(), StripSlash(dir.c_str()), nullptr);
  if (!pointDir) {
    for (const std::string& name : names)
      if (IsPointDirName(name) && IsDirectory(fs(), dir + name)) DoRepackDir(dir + name + "/");
  }

  TheLog.SetMsgLevel(105) << "Unpack dir " << dir << " by mask *.?ut\n";
  for (const std::string& name : names)
    if (IsBundleName(name, "ut") && IsRegularFile(fs(), dir + name))
      DoRepackBundle(dir + name);

  if (out_.options().apktDir.empty()) return;
  TheLog.SetMsgLevel(105) << "Unpack dir " << dir << " by mask *.?lo\n";
  for (const std::string& name : names)
    if (IsBundleName(name, "lo") && IsRegularFile(fs(), dir + name))
      DoRepackBundle(dir + name);
}

void Unpacker::DoRepackBundle(const std::string& path) {
  CrashCheckpoint = 17303;
  // Asked to stop: the bundle in hand was finished, the rest stay.
  if (ctx_.Stopping()) return;
  TheLog.SetMsgLevel(105) << "DoRepackBundle.Name == " << path << "\n";
  const std::string name = LastComponent(path);
  const size_t n = name.size();
  if (n < 4 || name[n - 4] != '.' || !strchr("fcdohFCDOH", name[n - 3])) return;

  // The flag goes by the link's name in lower case, as the mailer here
  // looks for it, whatever spelling the bundle has.
  std::string stem = name.substr(0, n - 4);
  for (char& c : stem) c = AsciiLower(c);
  const std::string bsy = WithTrailingSlash(platform::DirectoryOf(path)) + stem + ".bsy";
  int err = 0;
  switch (TakeBusyFlag(fs(), bsy, &err)) {
    case LockResult::kBusy:
      TheLog.SetMsgLevel(101) << "Packet " << path << " is locked.\n";
      return;
    case LockResult::kFailed:
      TheLog.SetMsgLevel(101) << "Unable to create temp file '" << path << "', Errno: " << err
                              << "\n";
      return;
    case LockResult::kHeld:
      break;
  }
  if (name[n - 1] == 't' || name[n - 1] == 'T') {
    BundleList list;
    list.path = ListPathOf(path);
    UnpackPacketFile(path, &list, false);
  }
  UnpackAttachPackets(path);
  DropBusyFlag(fs(), bsy);
}

std::string Unpacker::ListPathOf(const std::string& bundle) const {
  const std::string listPath = AttachListPathOf(bundle);
  const std::string dir = platform::DirectoryOf(listPath);
  const std::string found = platform::FindCaseBlind(fs(), dir, LastComponent(listPath));
  if (found.empty()) return listPath;
  return WithTrailingSlash(dir) + found;
}

bool Unpacker::Load(BundleList* list, const std::string& bundle) {
  if (list->loaded) return true;
  bool opened = false;
  int err = platform::ReadFileInto(fs(), list->path, &list->text, &opened, kMaxAttachListSize);
  if (err == ENOENT && !opened) {
    list->text.clear();
    err = 0;
  }
  if (err) {
    TheLog.SetMsgLevel(100) << "Unable to read ?lo file\n";
    TheLog.SetMsgLevel(100) << "Name == " << bundle << ", Errno: " << err << "\n";
    return false;
  }
  list->existed = opened;
  list->list.Clear();
  ParseAttachList(list->text, &list->list);
  list->loaded = true;
  return true;
}

bool Unpacker::Save(BundleList* list) {
  CrashCheckpoint = 17304;
  std::string text = AttachListText(list->list);
  int err = 0;
  if (text.empty()) {
    // Nothing left to send: the list goes, as the mailer removes a list
    // whose lines are all done.
    err = fs().Remove(list->path);
    if (err == ENOENT) err = 0;
  } else {
    err = platform::WriteFileAtomic(fs(), list->path, text.data(), text.size());
  }
  if (err) {
    ReportWriteFailure(ctx_, "Unable to save ?lo file", err);
    TheLog.SetMsgLevel(100) << "Name == " << list->path << "\n";
    return false;
  }
  list->existed = !text.empty();
  list->text = std::move(text);
  return true;
}

void Unpacker::PutBack(BundleList* list, const std::string& text, bool existed) {
  if (list->text == text && list->existed == existed) return;
  int err = existed ? platform::WriteFileAtomic(fs(), list->path, text.data(), text.size())
                    : fs().Remove(list->path);
  if (err && err != ENOENT) {
    ReportWriteFailure(ctx_, "Unable to put back attach list " + list->path, err);
    return;
  }
  list->text = text;
  list->existed = existed;
  list->list.Clear();
  ParseAttachList(text, &list->list);
}

std::vector<std::string> Unpacker::ListedFiles(Message& msg, BundleList* list,
                                               const std::string& path) {
  const bool local = WrittenHere(msg, scope_);
  const bool loaded = local && list && Load(list, path);
  const std::string& workDir = out_.options().workDir;
  std::vector<std::string> lines, found;
  std::string subject;
  bool restored = false;
  ForEachAttach(
      [&](const char* name) {
        std::string line = AttachLinePath(name, local, scope_, workDir);
        std::string elsewhere;
        if (loaded && !strpbrk(name, "\\/:") && !IsListed(list->list, line))
          elsewhere = ListedByName(list->list, name);
        restored = restored || !elsewhere.empty();
        subject += subject.empty() ? "" : " ";
        subject += elsewhere.empty() ? std::string(name) : elsewhere;
        found.push_back(elsewhere.empty() ? line : elsewhere);
        if (!line.empty()) lines.push_back(std::move(line));
        return true;
      },
      msg);
  // A subject that would not fit keeps the names as packed, and the list
  // the lines it cannot give back.
  if (!restored || subject.size() >= Message::kSubjectSize) return lines;
  msg.SetSubject(subject);
  found.erase(std::remove(found.begin(), found.end(), std::string()), found.end());
  return found;
}

bool Unpacker::UnpackMessage(const PackedMessage& packed, BundleList* list,
                             const std::string& path, PacketUnpack* out) {
  CrashCheckpoint = 17305;
  const MessageOptions plain;
  const MessageOptions& opts = ctx_.message ? *ctx_.message : plain;
  Message msg;
  MessageFromPacked(packed, opts, &msg);
  DeleteOwnVia(msg, opts);
  // The message goes back into a base of this system. Packing took the
  // Local bit off our own messages and the directories out of their
  // attach subjects; both come back, the paths from the attach list that
  // routing wrote.
  msg.Set(Message::kFromPacket, false);
  if (ctx_.own && ctx_.own->IsOurAddress(msg.fromAddr)) msg.Set(Message::kLoc);
  std::vector<std::string> files;
  if (msg.Has(Message::kAtt)) files = ListedFiles(msg, list, path);
  if (TheLog.Shows(105)) msg.Dump();
  if (!target_.WriteNewMsg(&msg)) {
    ReportWriteFailure(ctx_, "   Unable to write message to base " + target_.BaseName(),
                       target_.LastWriteError());
    return false;
  }
  ++messages_;
  for (std::string& file : files) out->attachNames.push_back(std::move(file));
  return true;
}

void Unpacker::StoreMessages(platform::File& file, const std::string& path,
                             BundleList* list, PacketUnpack* out) {
  CrashCheckpoint = 17306;
  PacketReader reader(file);
  PacketHeader header;
  if (!reader.ReadHeader(&header)) {
    TheLog.SetMsgLevel(100) << "Error reading " << path << ", Errno: " << reader.ioError()
                            << "\n";
    return;
  }
  PackedMessage packed;
  while (reader.Read(&packed)) {
    if (!UnpackMessage(packed, list, path, out)) return;
    out->stored.push_back({reader.messageBegin(), reader.messageEnd(), false});
  }
  out->stop = reader.stop();
  switch (reader.stop()) {
    case PktStop::kEnd:
      out->complete = true;
      return;
    case PktStop::kEndOfFile:
      return;  // the caller says what becomes of the packet
    case PktStop::kIoError:
      TheLog.SetMsgLevel(100) << "Error reading " << path << ", Errno: " << reader.ioError()
                              << "\n";
      return;
    default:
      TheLog.SetMsgLevel(100) << "   Error: Destroyed packet.\n";
      TheLog.SetMsgLevel(100) << "Packet " << path << " is damaged at offset "
                              << reader.offset() << "; what follows "
                              << out->stored.size()
                              << " unpacked messages stays in the outbound.\n";
      return;
  }
}

bool Unpacker::SyncTarget(const std::string& path) {
  CrashCheckpoint = 17307;
  int err = target_.Sync();
  if (err) {
    ReportWriteFailure(ctx_, "Unable to sync base " + target_.BaseName(), err);
  } else if (ctx_.removals && ctx_.removals->SyncDirectories() != 0) {
    err = EIO;  // logged with its reason
    ++ctx_.systemWriteErrors;
  }
  if (err == 0) return true;
  TheLog.SetMsgLevel(100) << "Packet " << path
                          << " is kept whole: its messages will be unpacked again.\n";
  return false;
}

bool Unpacker::UnpackPacketFile(const std::string& path, BundleList* list, bool ownLine) {
  CrashCheckpoint = 17308;
  std::unique_ptr<platform::File> file;
  int err = fs().Open(path, platform::OpenMode::kRead, &file);
  if (err) {
    TheLog.SetMsgLevel(100) << "Unable to open " << path << ", Errno: " << err << "\n";
    // A packet the list names but nobody has is nothing to keep a line for.
    if (err == ENOENT && ownLine && Load(list, path)) {
      const std::string before = AttachListText(list->list);
      RemoveAttachFile(&list->list, path);
      if (AttachListText(list->list) != before) Save(list);
    }
    return err == ENOENT;
  }
  platform::FileStat st;
  if ((err = file->Stat(&st)) != 0) {
    TheLog.SetMsgLevel(100) << "Error reading " << path << ", Errno: " << err << "\n";
    return false;
  }
  if (st.size == 0) {
    TheLog.SetMsgLevel(101) << "Packet " << path << " have null size. Skipped.\n";
    return false;
  }
  // Shorter than a header it is no packet at all; one of a header and a
  // byte or two is read, and goes as a packet that ends before its
  // closing word.
  if (st.size < static_cast<int64_t>(pktfmt::kHeaderSize)) {
    TheLog.SetMsgLevel(100) << "Packet " << path << " is wrong.\n";
    return false;
  }
  // A writer that takes no busy flag may be at work on it still.
  const PktTransit transit = PacketInTransit(*file, platform::Now());
  if (transit != PktTransit::kNone) {
    LogPassedOver(path, transit);
    return false;
  }
  TheLog.SetMsgLevel(102) << "Unpack " << path << "\n";

  PacketUnpack got;
  StoreMessages(*file, path, list, &got);
  // Cut short: nothing after its last whole message can be read by anyone,
  // and a packet left without its closing word takes no more mail. It goes
  // once what it holds is stored.
  const bool cutShort = got.stop == PktStop::kEndOfFile;
  const bool gone = got.complete || cutShort;
  if (got.stored.empty() && !gone) return false;
  if (!got.stored.empty() && !SyncTarget(path)) return false;

  // The stored messages' files, and the packet once it is gone, leave the
  // list; a list that cannot be read or written keeps its lines, which
  // the messages bring back when they are routed again.
  CrashCheckpoint = 17309;
  std::string oldText;
  bool oldExisted = false;
  bool listed = false;
  if ((!got.attachNames.empty() || (ownLine && gone)) && Load(list, path)) {
    oldText = list->text;
    oldExisted = list->existed;
    const AttachList before = list->list;
    for (const std::string& name : got.attachNames) RemoveAttachFile(&list->list, name);
    if (ownLine && gone) RemoveAttachFile(&list->list, path);
    if (AttachListText(list->list) != AttachListText(before)) {
      listed = Save(list);
      if (!listed) list->list = before;
    }
  }

  PacketFate fate = PacketFate::kLeave;
  RewriteError rewrite;
  bool ok;
  if (got.stored.empty() || cutShort) {
    // Nothing left that a tosser could read.
    fate = PacketFate::kRemove;
    err = fs().Remove(path);
    ok = err == 0 || err == ENOENT;
    rewrite = {RewriteStep::kRemove, err};
    if (ok && err == 0) fs().SyncDirectory(platform::DirectoryOf(path));
  } else {
    // The damage and what follows it stay for the sysop, in a packet that
    // has its closing word.
    ok = FinishPacket(fs(), path, *file, got.stored, got.complete, &fate, &rewrite,
                      /*closeEnd=*/true);
  }
  file.reset();
  out_.Removed(path);
  if (!ok) {
    ReportWriteFailure(ctx_,
                       std::string(rewrite.step == RewriteStep::kRemove
                                       ? "Unable to remove packet "
                                       : "Unable to rewrite packet ") +
                           path,
                       rewrite.err == EINVAL ? 0 : rewrite.err);
    TheLog.SetMsgLevel(100) << "Packet " << path
                            << " is kept whole: its messages will be unpacked again.\n";
    if (listed) PutBack(list, oldText, oldExisted);
    return false;
  }
  if (fate == PacketFate::kRewrite)
    TheLog.SetMsgLevel(100) << "Packet " << path << " is kept without its "
                            << got.stored.size() << " unpacked messages.\n";
  if (cutShort) {
    const uint64_t whole = got.stored.empty() ? pktfmt::kHeaderSize : got.stored.back().end;
    const uint64_t rest = static_cast<uint64_t>(st.size) - whole;
    Log& log = TheLog.SetMsgLevel(100);
    log << "Packet " << path << (rest ? " ends inside a message" : " ends without its closing word")
        << "; removed after its " << got.stored.size() << " unpacked messages";
    if (rest) log << ", with the " << rest << " bytes of the message cut short";
    log << ".\n";
  }
  return fate == PacketFate::kRemove;
}

void Unpacker::UnpackAttachPackets(const std::string& path) {
  CrashCheckpoint = 17310;
  TheLog.SetMsgLevel(105) << "Unpack APkt " << path << "\n";
  if (apktDir_.empty()) return;
  BundleList list;
  list.path = ListPathOf(path);
  if (!Load(&list, path)) return;
  // The lines as they were read: unpacking marks lines done as it goes.
  const std::vector<std::string> lines = list.list.lines();
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '~') continue;
    const std::string name = platform::NativePath(LineName(line));
    if (!FileInAPKT(name, apktDir_)) continue;
    UnpackPacketFile(name, &list, true);
  }
}

bool FileInAPKT(const std::string& name, const std::string& apktDir) {
  TheLog.SetMsgLevel(105) << "_FileInAPKT: Check '" << name << "' in APKT dir?\n";
  const std::string path = platform::NativePath(name);
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || apktDir.empty()) return false;
  // Compared as written: names differ by case on this system, and only
  // the packets routing made there are ours to take back.
  if (path.compare(0, slash, apktDir) != 0 || slash != apktDir.size()) return false;
  TheLog.SetMsgLevel(105) << "_FileInAPKT: Check '" << name << "' is a PKT?\n";
  const std::string ext = ExtensionOf(path);
  if (path.rfind('.') < slash || strcasecmp(ext.c_str(), "pkt") != 0) return false;
  TheLog.SetMsgLevel(105) << "_FileInAPKT: Ok. '" << name << "' is a PKT.\n";
  return true;
}

bool UnpackOutbound(RunContext& ctx, MsgBase* target, const BlockLimits* limits) {
  if (!ctx.outbound || ctx.outbound->options().outbound.empty()) {
    TheLog.SetMsgLevel(100) << "Outbound directory not specified.\n";
    return false;
  }
  if (!target) return false;
  if (Status s = target->CanWrite(); !s.ok()) {
    TheLog.SetMsgLevel(100) << "Unable to unpack the outbound into "
                            << target->BaseName() << ": it cannot receive messages.\n";
    return false;
  }
  if (!limits) limits = ctx.globalLimits;
  const AttachScope scope{ctx.outbound->options().fs,
                          limits ? std::string_view(limits->fileInbound) : "",
                          ctx.options && ctx.options->skipHiddenFiles, ctx.own};
  Unpacker unpacker(*ctx.outbound, *target, ctx, scope);
  return unpacker.DoRepack();
}
