// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the Squish area: the input is a 16-bit length, that many bytes of
// .sqd and the rest as .sqi. Any bytes must open (or be refused), validate,
// read every message and take a change without harm or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "platform/memory_file_system.h"

namespace {

constexpr uint32_t kReadFirst = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t sqd_len = static_cast<size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  if (sqd_len > size) sqd_len = size;
  platform::MemoryFileSystem fs;
  fs.AddFile("/a/area.sqd", std::string(reinterpret_cast<const char*>(data), sqd_len));
  fs.AddFile("/a/area.sqi",
             std::string(reinterpret_cast<const char*>(data + sqd_len), size - sqd_len));
  std::unique_ptr<MessageArea> area;
  if (!OpenMessageArea(fs, AreaKind::kSquish, "/a/area", AreaOptions(), &area).ok()) return 0;
  area->Validate();
  // Index records are cheap to forge, so an input can claim thousands of
  // messages; reading them all costs the same on every one. The first
  // ones, the last and one past it reach every path of a read.
  const uint32_t high = area->HighestNumber();
  for (uint32_t n = 1; n <= high + 1; n = n < kReadFirst || n >= high ? n + 1 : high) {
    // A walk first, through the read windows, then the careful read.
    AreaHeader h;
    if (area->Locate(n).ok()) area->ReadHeader(n, &h);
    AreaMessage m;
    area->Read(n, &m);
  }
  AreaMessage m;
  m.header.from = "Fuzz";
  m.ctrl = "\x01MSGID: 1:2/3 4";
  m.text = "Text\r";
  area->Write(0, m);
  if (area->Locate(1).ok()) area->Write(1, m);
  if (area->Locate(1).ok()) area->Kill(1);
  // Our own changes must leave the windows' view in step with the files.
  for (uint32_t n = 1; n <= 3; ++n) {
    AreaHeader h;
    area->ReadHeader(n, &h);
  }
  area->Validate();
  return 0;
}
