// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes unpacking an outbound. Input: a byte whose bit 0 places the bytes
// as an attach packet (named by the link's attach list) rather than as the
// link's mail packet, and whose other bits, when not 0, are how many
// messages the target stores before its writes fail; a byte that, when not
// 0, fills the disk after 13 times that many bytes written; then the
// packet. Whatever it holds: the unpacking ends, no busy flag and no
// temporary file stays, every message a reader finds in the bytes is
// afterwards stored or still in the packet, and a packet that is gone had
// every message stored.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bases/msg_base.h"
#include "bases/pkt/pkt_format.h"
#include "bases/pkt/pkt_reader.h"
#include "core/own_addresses.h"
#include "match/block_limits.h"
#include "message/message.h"
#include "outbound/outbound.h"
#include "outbound/unpack.h"
#include "platform/file_ops.h"
#include "platform/memory_file_system.h"
#include "quiet_log.h"

namespace {

const char kMail[] = "/node/out/01c20001.cut";
const char kList[] = "/node/out/01c20001.clo";
const char kApkt[] = "/node/apkt/0a1b2c3d.pkt";

// A target that stores nothing and fails on demand: only the count of
// what it took matters here.
class CountingBase : public MsgBase {
 public:
  size_t stored = 0;
  int failAfter = -1;

  bool Rewind() override { return false; }
  bool Set(const char*, BaseUse) override { return true; }
  bool Next() override { return false; }
  bool ReadMsg(Message*) override { return false; }
  bool RewriteMsg(Message*) override { return false; }
  bool DeleteMsg() override { return false; }
  bool WriteNewMsg(Message*) override {
    if (failAfter >= 0 && stored >= static_cast<size_t>(failAfter)) {
      write_error_ = ENOSPC;
      return false;
    }
    ++stored;
    return true;
  }
  void Release() override {}
  std::unique_ptr<RawMessage> GetRaw() override { return nullptr; }
  bool PutRaw(const RawMessage&) override { return false; }
  std::string MsgName() override { return "target"; }
  std::string BaseName() override { return "target"; }
  bool Renumber() override { return true; }
  Status CanWrite() override { return Status(); }
  Status CanRead() override { return Status(); }
  int Open() override { return 1; }
  bool Close() override { return true; }
};

size_t MessagesIn(const std::string& bytes) {
  platform::MemoryFileSystem fs;
  fs.AddFile("p.pkt", bytes);
  std::unique_ptr<platform::File> f;
  if (fs.Open("p.pkt", platform::OpenMode::kRead, &f) != 0) abort();
  PacketReader reader(*f);
  PackedMessage m;
  size_t n = 0;
  while (reader.Read(&m)) ++n;
  return n;
}

void NoLeftovers(platform::MemoryFileSystem& fs, const std::string& dir) {
  for (const std::string& n : fs.Names(dir)) {
    if (n.rfind(platform::kTempPrefix, 0) == 0) abort();
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".bsy") == 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  TheLog.SetLevel(5);  // every line is built, none is shown
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool attachPacket = data[0] & 1;
  const int failAfter = (data[0] >> 1) ? (data[0] >> 1) - 1 : -1;
  const size_t budget = size_t{data[1]} * 13;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string path = attachPacket ? kApkt : kMail;

  platform::MemoryFileSystem fs;
  fs.AddDirectory("/node/in");
  fs.AddDirectory("/node/apkt");
  fs.AddFile(path, bytes);
  fs.AddFile(kList, std::string(attachPacket ? "^" : "") + kApkt +
                        "\n/node/in/a.zip\n^/node/in/b.zip\n");
  OwnAddresses own;
  own.SetMain(FtnAddress(2, 5020, 9999, 0));
  MessageOptions mo;
  mo.own = &own;
  OutboundOptions opts;
  opts.fs = &fs;
  opts.outbound = "/node/out/";
  opts.apktDir = "/node/apkt";
  opts.workDir = "/node";
  opts.own = &own;
  opts.message = &mo;
  Outbound outbound(&opts);
  BlockLimits limits;
  limits.fileInbound = "/node/in/";
  RunContext ctx;
  ctx.message = &mo;
  ctx.fs = &fs;
  ctx.outbound = &outbound;
  ctx.globalLimits = &limits;
  CountingBase target;
  target.failAfter = failAfter;
  if (budget) fs.FailWritesAfter(budget, ENOSPC);
  if (!UnpackOutbound(ctx, &target, nullptr)) abort();
  fs.FailWritesAfter(0, 0);

  NoLeftovers(fs, "/node/out");
  NoLeftovers(fs, "/node/apkt");
  const size_t before = MessagesIn(bytes);
  if (!fs.Exists(path)) {
    // Gone only once everything in it was stored.
    if (target.stored != before) abort();
  } else {
    const size_t left = MessagesIn(fs.Content(path));
    if (target.stored + left < before) abort();
    if (fs.Content(path).compare(0, pktfmt::kHeaderSize,
                                 bytes.substr(0, pktfmt::kHeaderSize)) != 0)
      abort();
  }
  return 0;
}
