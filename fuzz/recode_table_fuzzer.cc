// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the reader of Recode character tables, then recodes a message
// through whatever table it built.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/recode_table.h"
#include "message/message_text.h"
#include "message/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RecodeTable table{};
  std::string error = ParseRecodeTable("fuzz.tbl", text, &table);
  if (error.empty()) {
    Message m;
    SetText(m, "\x01MSGID: 2:5020/1 1\rHello, world\r", MessageOptions());
    m.SetSubject("Subject");
    m.Recode(table);
  }
  return 0;
}
