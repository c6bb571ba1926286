// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the stored-message (*.MSG) reader: any bytes decode without harm,
// and the header settles after one store: storing what was read, reading
// that and storing it again gives the same 190 header bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bases/msg_format.h"
#include "message/message.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One zone without summer time, so every date text names one moment.
  setenv("TZ", "UTC0", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Message m;
  if (!DecodeMsgFile(bytes, MessageOptions(), &m)) return 0;
  std::string once;
  EncodeMsgFile(m, MessageOptions(), &once);
  Message again;
  if (!DecodeMsgFile(once, MessageOptions(), &again)) abort();
  std::string twice;
  EncodeMsgFile(again, MessageOptions(), &twice);
  if (once.compare(0, msgfmt::kHeaderSize, twice, 0, msgfmt::kHeaderSize) != 0) abort();
  return 0;
}
