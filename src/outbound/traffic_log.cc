// Molvex: netmail tracker and router for FidoNet-technology networks.
// An entry goes out in one write, so that two runs appending at once do
// not interleave their lines.
#include "outbound/traffic_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/checkpoint.h"
#include "core/log.h"
#include "message/message.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "process/template.h"

namespace {

constexpr char kDashes20[] = "--------------------";
constexpr char kDashes72[] =
    "------------------------------------------------------------------------";

// Copies a fixed-size char field up to its first NUL, or all of it when none, so a field filled to
// its end is not read past.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// Builds the whole entry as one string, so that the caller can append it in a single write.
std::string TrafficLogEntry(const Message& m, const FtnAddress& via, int64_t now) {
  struct tm t {};
  platform::LocalTime(now, &t);
  char packed[128];
  // A month index outside 0..11 falls back to the first name instead of indexing past the table.
  snprintf(packed, sizeof packed, "%s Packed on %s %02d %d %02d:%02d:%02d %s\n", kDashes20,
           kMonthNames[t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0], t.tm_mday,
           t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, kDashes20);
  std::string e = packed;
  e += "From : " + Field(m.fromName, sizeof m.fromName) + ", " + m.fromAddr.ToStr().c_str() +
       "\n";
  e += "To   : " + Field(m.toName, sizeof m.toName) + ", " + m.toAddr.ToStr().c_str() + "\n";
  e += "Subj : " + Field(m.subject, sizeof m.subject) + "\n";
  e += std::string("Date : ") + DateToText(m.date) + "\n";
  e += "Size : " + std::to_string(m.BodyLength()) + "\n";
  e += std::string("Via  : ") + via.ToStr().c_str() + "\n";
  e += kDashes72;
  e += "\n";
  return e;
}

bool TrafficLogText(Message& message, const FtnAddress& via, const OutboundOptions& opts,
                    RunContext& ctx, std::string* text) {
  CrashCheckpoint = 17200;
  text->clear();
  // No `TrafficLog:` means no entry: false, with *text left empty, so that nothing is appended.
  if (opts.trafficLog.empty()) return false;
  if (opts.trafficLogTemplate.empty()) {
    *text = TrafficLogEntry(message, via, platform::Now());
    return true;
  }
  Template t;
  // The template file is opened anew on every call, so edits to it take effect without a restart.
  if (!t.SetFile(opts.trafficLogTemplate.c_str(), *opts.fs)) {
    TheLog.SetMsgLevel(100) << "Unable to open trafficlog template file '"
                            << opts.trafficLogTemplate << "'.\n";
    return false;
  }
  // The template sees the routed message as both the old and the new message.
  t.msg = &message;
  t.newMsg = &message;
  if (!t.Process(ctx)) return false;
  // Swapping hands over the template's output without copying it.
  text->swap(t.out);
  return true;
}

void AppendTrafficLog(const std::string& text, const OutboundOptions& opts, RunContext& ctx) {
  CrashCheckpoint = 17201;
  platform::FileSystem& fs = *opts.fs;
  std::unique_ptr<platform::File> f;
  int err = fs.Open(opts.trafficLog, platform::OpenMode::kAppend, &f);
  // Either way, a failed open counts as a system write error and the entry is dropped.
  if (err) {
    if (opts.trafficLogTemplate.empty())
      TheLog.SetMsgLevel(100) << "Unable to open file '" << opts.trafficLog << "'\n";
    else
      TheLog.SetMsgLevel(100) << "Unable to append to file '" << opts.trafficLog
                              << "': " << platform::SystemErrorText(err) << "\n";
    ++ctx.systemWriteErrors;
    return;
  }
  err = f->Write(text.data(), text.size());
  // Close runs even after a failed write; a write error is reported in preference to a close
  // error.
  const int closed = f->Close();
  if (!err) err = closed;
  if (err) {
    if (opts.trafficLogTemplate.empty())
      TheLog.SetMsgLevel(100) << "Unable to open file '" << opts.trafficLog << "'\n";
    else
      TheLog.SetMsgLevel(100) << "Unable to write to file '" << opts.trafficLog
                              << "': " << platform::SystemErrorText(err) << "\n";
    ++ctx.systemWriteErrors;
  }
}

void WriteTrafficLog(Message& message, const FtnAddress& via, const OutboundOptions& opts,
                     RunContext& ctx) {
  std::string text;
  // Appends only when an entry was made, so a missing log or a failed template writes nothing.
  if (TrafficLogText(message, via, opts, ctx, &text)) AppendTrafficLog(text, opts, ctx);
}
