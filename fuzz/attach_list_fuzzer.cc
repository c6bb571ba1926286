// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes the reading of attach lists: any bytes are a list, written back
// it reads as the same list, and the files of a message whose subject
// comes from the same bytes go in and out of it without a line that
// breaks the list apart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "message/message.h"
#include "outbound/attach_list.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  AttachList list;
  ParseAttachList(bytes, &list);
  const std::string text = AttachListText(list);
  for (const std::string& line : list.lines())
    if (line.empty() || line.find('\n') != std::string::npos) abort();

  // What is written reads back as the lines that were not done.
  AttachList again;
  ParseAttachList(text, &again);
  if (AttachListText(again) != text) abort();

  // The first 71 bytes as a subject of attached files.
  platform::MemoryFileSystem fs;
  AttachScope scope{&fs, "in/", false};
  Message m;
  m.Set(Message::kAtt);
  m.Set(Message::kLoc, size > 0 && (data[0] & 1));
  m.SetSubject(bytes.substr(0, 71));
  const size_t before = list.lines().size();
  AddAttachedFiles(&list, m, scope, "/node");
  for (size_t i = before; i < list.lines().size(); ++i) {
    const std::string& line = list.lines()[i];
    for (unsigned char c : line)
      if (c < 0x20) abort();
    const size_t start = line[0] == '^' || line[0] == '#' ? 1 : 0;
    if (line.size() <= start || line[start] != '/') abort();
  }
  RemoveAttachedFiles(&list, m, scope, "/node");
  AttachList written;
  ParseAttachList(AttachListText(list), &written);
  for (const std::string& line : written.lines())
    if (line[0] == '~') abort();
  return 0;
}
