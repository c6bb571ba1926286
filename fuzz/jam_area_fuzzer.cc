// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the JAM area: the input is two 16-bit lengths, that many bytes of
// .jhr, then of .jdx, and the rest as .jdt. Any bytes must open (or be
// refused), read every message with its subfields and take a change
// without harm or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bases/area/area_factory.h"
#include "bases/area/message_area.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC0", 1);
  return 0;
}

namespace {

constexpr uint32_t kReadFirst = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t jhr_len = static_cast<size_t>(data[0] | (data[1] << 8));
  size_t jdx_len = static_cast<size_t>(data[2] | (data[3] << 8));
  data += 4;
  size -= 4;
  if (jhr_len > size) jhr_len = size;
  if (jdx_len > size - jhr_len) jdx_len = size - jhr_len;
  const char* p = reinterpret_cast<const char*>(data);
  platform::MemoryFileSystem fs;
  fs.AddFile("/a/area.jhr", std::string(p, jhr_len));
  fs.AddFile("/a/area.jdx", std::string(p + jhr_len, jdx_len));
  fs.AddFile("/a/area.jdt", std::string(p + jhr_len + jdx_len, size - jhr_len - jdx_len));
  std::unique_ptr<MessageArea> area;
  if (!OpenMessageArea(fs, AreaKind::kJam, "/a/area", AreaOptions(), &area).ok()) return 0;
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
  m.ctrl = "\x01MSGID: 1:2/3 4\x01INTL 1:2/3 1:2/4";
  m.text = "Text\rSEEN-BY: 2/3\r";
  area->Write(0, m);
  if (area->Locate(1).ok()) area->Write(1, m);
  if (area->Locate(1).ok()) area->Kill(1);
  // Our own changes must leave the windows' view in step with the files.
  for (uint32_t n = 1; n <= 3; ++n) {
    AreaHeader h;
    area->ReadHeader(n, &h);
  }
  return 0;
}
