// Molvex: netmail tracker and router for FidoNet-technology networks.
// The traffic log: one entry appended for every message routed into the
// outbound, in a fixed layout or as `TrafficLogTemplate:` makes it, for
// the sysop's statistics and tracing.
#ifndef MOLVEX_OUTBOUND_TRAFFIC_LOG_H_
#define MOLVEX_OUTBOUND_TRAFFIC_LOG_H_

#include <cstdint>
#include <string>

#include "core/ftn_address.h"
#include "outbound/outbound_options.h"
#include "process/run_context.h"

struct Message;

/// The fixed entry for a message routed via `via` at `now`: the "Packed
/// on" line, sender, recipient, subject, date, body size and link, then a
/// line of dashes. Months in English whatever the locale.
std::string TrafficLogEntry(const Message& message, const FtnAddress& via, int64_t now);

/// Appends the entry for a message just routed via `via` to `TrafficLog:`:
/// the fixed one, or the template's output (the template read anew each
/// time). Nothing without `TrafficLog:`. Failures are logged at level 100
/// and change nothing else: the message stays routed; one the system
/// caused counts among the run's write failures.
void WriteTrafficLog(Message& message, const FtnAddress& via, const OutboundOptions& opts,
                     RunContext& ctx);
/// WriteTrafficLog in two steps, for a message whose packet is written
/// later: the entry made now into *text (false, and nothing to append,
/// without `TrafficLog:` or when the template fails, logged), and appended
/// once the message is in its packet.
bool TrafficLogText(Message& message, const FtnAddress& via, const OutboundOptions& opts,
                    RunContext& ctx, std::string* text);
void AppendTrafficLog(const std::string& text, const OutboundOptions& opts, RunContext& ctx);

#endif  // MOLVEX_OUTBOUND_TRAFFIC_LOG_H_
