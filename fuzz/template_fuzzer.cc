// Molvex: netmail tracker and router for FidoNet-technology networks.
// Fuzzes template expansion over a fuzzed message and template. Input: four
// flag bytes, then NUL-separated parts: stored message text, subject, sender
// name, recipient name, template text, target directory (NULs in it read as
// blanks). The template is expanded as text, as a command line, without a
// message and from a file (in a file system in memory); the subject is
// re-pathed. Property checked: a message value (one of five, by the flags)
// expanded for the shell at the top level reads back, quote by quote, as
// exactly its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/run_config.h"
#include "core/ftn_address.h"
#include "core/log.h"
#include "message/message.h"
#include "message/message_text.h"
#include "platform/memory_file_system.h"
#include "process/attached_files.h"
#include "process/template.h"
#include "quiet_log.h"

namespace {

// Undoes the top-level quoting of one shell word made of '...' runs and
// backslash-escaped characters; false for anything else.
bool Unquote(const std::string& s, std::string* out) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '\'') {
      size_t end = s.find('\'', i + 1);
      if (end == std::string::npos) return false;
      out->append(s, i + 1, end - i - 1);
      i = end + 1;
    } else if (s[i] == '\\' && i + 1 < s.size()) {
      *out += s[i + 1];
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

std::string Field(const char* f, size_t n) {
  size_t len = 0;
  while (len < n && f[len]) ++len;
  return std::string(f, len);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t flags = data[0] | (data[1] << 8) | (data[2] << 16) |
                   (static_cast<uint32_t>(data[3]) << 24);
  std::vector<std::string> parts;
  const char* p = reinterpret_cast<const char*>(data) + 4;
  const char* end = reinterpret_cast<const char*>(data) + size;
  for (;;) {
    const char* nul = parts.size() < 5 ? std::find(p, end, '\0') : end;
    parts.emplace_back(p, nul);
    if (nul == end) break;
    p = nul + 1;
  }
  std::replace(parts.back().begin(), parts.back().end(), '\0', ' ');
  parts.resize(6);

  platform::MemoryFileSystem fs;
  fs.AddDirectory("/in");
  RunConfig config(fs);
  config.own.SetMain(FtnAddress(2, 5020, 1, 0));
  config.own.AddAka(FtnAddress(1, 100, 1, 0), FtnAddress(AF_ANY, 100, AF_ANY, AF_ANY));
  config.settings.UseOwnZone = flags & 1;
  config.settings.origin = (flags & 16) ? "Fuzz origin" : "";
  config.globalLimits.maxAge = (flags >> 1) & 3;
  config.globalLimits.loopStr = (flags & 8) ? "5020" : "";
  config.globalLimits.fileInbound = "/in/";
  config.Finish();
  RunContext ctx = config.Context();
  BlockLimits own;
  own.maxAge = (flags >> 5) & 1;
  own.loopStr = (flags & 64) ? "Via" : "";
  BlockLimits block = BlockLimits::Resolve(own, config.globalLimits);

  Message m;
  SetText(m, parts[0].c_str(), config.message);
  m.SetSubject(parts[1]);
  m.SetFromName(parts[2]);
  m.SetToName(parts[3]);
  m.flags |= flags & 0x03fffffcu;
  m.date = static_cast<int64_t>(flags) * 97;
  if (flags & 0x80) m.SetRoutedVia("2:5020/9999");

  const BlockLimits* b = (flags & 0x100) ? &block : nullptr;
  // Expanding the whole template is most of the work, and the file below
  // expands it as text again; two flag bits pick which of the other ways
  // (as text, for the shell, without a message) run, or all three.
  const uint32_t ways = (flags >> 26) & 3;
  if (ways == 0 || ways == 3) ExpandText(parts[4].c_str(), &m, ctx, ExpandMode::kText, b);
  if (ways == 1 || ways == 3) ExpandText(parts[4].c_str(), &m, ctx, ExpandMode::kShell, b);
  if (ways == 2 || ways == 3) ExpandText(parts[4].c_str(), nullptr, ctx);

  // The quoting property on one value, which three more flag bits pick.
  const std::string subject = Field(m.subject, sizeof m.subject);
  const char* word = nullptr;
  std::string expected;
  switch ((flags >> 28) % 5) {
    case 0:
      word = "@Subject";
      expected = subject;
      break;
    case 1:
      word = "@FromName";
      expected = Field(m.fromName, sizeof m.fromName);
      break;
    case 2:
      word = "@ToName";
      expected = Field(m.toName, sizeof m.toName);
      break;
    case 3:
      word = "@MsgBody";
      expected = ExpandText("[@MsgBody", &m, ctx).substr(1);
      break;
    default:
      word = "@MsgKludges";
      expected = ExpandText("@MsgKludges", &m, ctx);
      break;
  }
  std::string back;
  if (!Unquote(ExpandText(word, &m, ctx, ExpandMode::kShell), &back) || back != expected)
    abort();

  fs.AddFile("/t.tpl", parts[4]);
  Template t;
  if (!t.SetFile("/t.tpl", fs)) abort();
  t.msg = &m;
  t.newMsg = &m;
  t.limits = b;
  if (!t.Process(ctx)) abort();
  std::string out;
  t.ToText(&out);
  if (out.size() != t.out.size()) abort();
  if (!t.WriteToFile("/out.txt", 1, fs) || fs.Content("/out.txt") != t.out) abort();

  std::string oldSubject = subject;
  if (ChangeAttachPath(m, parts[5].c_str())) {
    if (Field(m.subject, sizeof m.subject).size() >= Message::kSubjectSize) abort();
  } else if (Field(m.subject, sizeof m.subject) != oldSubject) {
    abort();
  }
  AllAttachesExist(m, AttachScope{&fs, block.fileInbound, false});
  return 0;
}
