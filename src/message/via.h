// Molvex: netmail tracker and router for FidoNet-technology networks.
// Via lines: the control line each handling system appends to a netmail,
// naming itself, the program and the time. Ours is added when routing (and
// on copy, move and rewrite with SetViaAlways); counting them finds loops.
#ifndef MOLVEX_MESSAGE_VIA_H_
#define MOLVEX_MESSAGE_VIA_H_

#include <cstdint>
#include <string>

#include "message/message_options.h"

struct Message;

/// Removes our own Via line when it is the message's last kludge, then
/// appends a new one for the current time.
void AddVia(Message& msg, const MessageOptions& opts);
/// AddVia for the given time (seconds since 1970).
void AddViaAt(Message& msg, int64_t now, const MessageOptions& opts);
/// Our Via line for the given time, control character first: the old form
/// "Via <addr> Molvex <ver> 05 Mar 2004 09:07:02 UTC+0300", or with
/// UseNewVia "Via <addr> @20040305.060702.UTC Molvex <ver>". The address is
/// our AKA towards the message's recipient.
std::string OwnViaLine(const Message& msg, int64_t now, const MessageOptions& opts);
/// Removes the last kludge when it is our own Via line (our AKA towards the
/// recipient, then " Molvex "); any other last line keeps it.
void DeleteOwnVia(Message& msg, const MessageOptions& opts);
/// Via lines (name compared without case) whose value contains `text`;
/// 0 when text is null.
int CountVias(const Message& msg, const char* text);
/// The UTC offset in hours for Via lines: `UTC:` when given (-12..12),
/// else the system's offset now.
int32_t ViaUtcOffset(int32_t configured);

#endif  // MOLVEX_MESSAGE_VIA_H_
