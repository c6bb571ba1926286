// Molvex: netmail tracker and router for FidoNet-technology networks.
// Between a packed message and the in-memory Message: the fixed fields
// and strings one to one, the text through the kludge layer. The only
// place where the packet code touches Message.
#ifndef MOLVEX_BASES_PKT_PKT_MESSAGE_H_
#define MOLVEX_BASES_PKT_PKT_MESSAGE_H_

#include <string>

#include "bases/pkt/pkt_format.h"
#include "message/message_options.h"

struct Message;

/// Clears the message and fills it from the packed message: node and net
/// of both addresses, the attributes, cost and date from the fixed part,
/// the names and subject (cut to 35 and 71 bytes), then the text through
/// SetText. Zones and points stay undefined for the kludges (INTL, FMPT,
/// TOPT, MSGID, the origin line) to fill. The message is marked
/// kFromPacket.
void MessageFromPacked(const PackedView& packed, const MessageOptions& opts,
                       Message* msg);
void MessageFromPacked(const PackedMessage& packed, const MessageOptions& opts,
                       Message* msg);
/// Only the names and subject, cut as MessageFromPacked cuts them; the
/// rest of the message is left as it was. What a scan needs to pass a
/// message over.
void NamesFromPacked(const PackedView& packed, Message* msg);
/// The packed form of the message: net and node of its addresses, its
/// attribute word, cost and date text, names and subject, and as text
/// what WriteText gives (it first brings the control lines in line with
/// the header), without the closing NUL.
void PackedFromMessage(Message& msg, const MessageOptions& opts, PackedMessage* packed);
/// Appends the packed bytes of the message as it travels to another
/// system: what the outbound writes into a packet. As PackedFromMessage
/// followed by EncodeTo would, without copying the text twice, but the
/// attribute word keeps only pktfmt::kTransitAttributes, and the subject
/// of a file-attach message names the files without their directories
/// (the receiver looks for them where they arrive). The message itself is
/// not changed there.
void AppendPackedMessage(Message& msg, const MessageOptions& opts, std::string* out);

#endif  // MOLVEX_BASES_PKT_PKT_MESSAGE_H_
